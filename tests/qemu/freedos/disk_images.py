"""The disks of a DOS run: the boot floppy as drive A: with the run's programs and its
AUTOEXEC.BAT, and a hard disk image as drive C: (one primary FAT partition at sector 63), made
and read back with sfdisk, mkfs.fat and mtools.

The partition has 1 reserved sector, 2 FATs and 512 root entries, the layout that both FreeDOS
and MS-DOS 4.00 read: MS-DOS 4.00's IO.SYS takes only the sectors per cluster, the root entries
and the sectors per FAT from the partition's boot sector and assumes the rest, so with
mkfs.fat's default of 4 reserved sectors it looks for the root folder in the wrong place."""
import gzip
import os
import re
import shutil
import subprocess

PARTITION_SECTOR = 63
PARTITION_OFFSET = PARTITION_SECTOR * 512
FAT16_MEGABYTES = 16
FAT12_KILOBYTES = 512


def _tool(*command, stdin=None):
    completed = subprocess.run(command, input=stdin, capture_output=True)
    if completed.returncode != 0:
        raise RuntimeError(f"{command[0]} failed ({completed.returncode}): "
                           + completed.stderr.decode(errors="replace").strip())
    return completed.stdout.decode("latin-1")


def _drive(image, offset):
    return f"{image}@@{offset}" if offset else image


def copy_floppy(source, target):
    """The boot floppy, gzip-compressed or not, as a fresh image at target."""
    with open(source, "rb") as probe:
        compressed = probe.read(2) == b"\x1f\x8b"
    opener = gzip.open if compressed else open
    with opener(source, "rb") as image, open(target, "wb") as out:
        shutil.copyfileobj(image, out)


def put_file(image, name, data, offset=0):
    """Writes data as the file name (DOS path with backslashes) of the image's root or below."""
    staged = image + ".put"
    with open(staged, "wb") as out:
        out.write(data)
    try:
        _tool("mcopy", "-o", "-i", _drive(image, offset), staged, "::" + name.replace("\\", "/"))
    finally:
        os.remove(staged)


def make_folder(image, name, offset=0):
    _tool("mmd", "-i", _drive(image, offset), "::" + name.replace("\\", "/"))


def set_read_only(image, name, offset=PARTITION_OFFSET):
    _tool("mattrib", "+r", "-i", _drive(image, offset), "::" + name)


def make_hard_disk(image, fat_bits=16):
    """An empty hard disk with one primary partition: 16 MB of FAT16, or a small FAT12 one."""
    size = FAT16_MEGABYTES << 20 if fat_bits == 16 else FAT12_KILOBYTES << 10
    with open(image, "wb") as out:
        out.truncate(size)
    partition_type = "06" if fat_bits == 16 else "01"
    _tool("sfdisk", "-q", image, stdin=f"start={PARTITION_SECTOR}, type={partition_type}\n"
          .encode())
    _tool("mkfs.fat", "-a", "-F", str(fat_bits), "-R", "1", "-f", "2", "-r", "512", "--offset",
          str(PARTITION_SECTOR), "-h", str(PARTITION_SECTOR), "-g", "16/63", image)


def free_bytes(image, offset=PARTITION_OFFSET):
    listing = _tool("mdir", "-i", _drive(image, offset), "::")
    match = re.search(r"([\d ]+) bytes free", listing)
    if not match:
        raise RuntimeError(f"mdir shows no free space: {listing}")
    return int(match.group(1).replace(" ", ""))


def fill_hard_disk(image, offset=PARTITION_OFFSET):
    """Takes every free cluster with one file, FILL.BIN."""
    put_file(image, "FILL.BIN", bytes(free_bytes(image, offset)), offset)
    if free_bytes(image, offset) != 0:
        raise RuntimeError("the disk could not be filled to its last cluster")


def fill_drive(image, files, offset=PARTITION_OFFSET):
    """files: {name: text} for files (bytes as latin-1 text), {"NAME/": ""} for folders."""
    for name, content in files.items():
        if name.endswith("/"):
            make_folder(image, name[:-1], offset)
        else:
            put_file(image, name, content.encode("latin-1"), offset)


def read_file(image, name, work, offset=PARTITION_OFFSET):
    """The bytes of a file in the image's root, or None when there is no such file (a folder of
    that name included)."""
    target = os.path.join(work, "read-back")
    shutil.rmtree(target, ignore_errors=True)
    os.mkdir(target)
    completed = subprocess.run(["mcopy", "-n", "-s", "-i", _drive(image, offset), "::" + name,
                                target + "/"], capture_output=True)
    path = os.path.join(target, name)
    if completed.returncode != 0 or not os.path.isfile(path):
        return None
    with open(path, "rb") as copied:
        return copied.read()

