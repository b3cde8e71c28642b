#!/usr/bin/env python3
"""Power cuts during the yearkeep command's save on Linux: the Debian kernel of tests/qemu/linux
boots with the state folder on an NVMe disk behind QEMU's blklogwrites driver, mounts it, runs
`yearkeep --state-dir /state /Q` over an existing record on a valid clock and unmounts it. Each
disk a cut can leave (write_log's prefix and subset models, the subsets between the kernel's
flushes) gets the file system's repair (`e2fsck -fy`, with its journal replay; `fsck.fat -a`;
for xfs and btrfs the kernel's own log recovery, when a guest mounts the cut disk) before
YEARKEEP.DAT is read back (debugfs, mtools, the guest). A cut that loses the record fails the test,
named with the writes it kept.

    linux_crash.py --kernel-dir DIR --yearkeep FILE --file-system NAME [--table FILE]

Exit status 77 (skipped) when the kernel cannot be had or a tool is missing."""
import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path[:0] = [HERE, os.path.join(HERE, "..", "linux")]
import cut_table  # noqa: E402
import linux_machine  # noqa: E402
import record_text  # noqa: E402
import write_log  # noqa: E402

SKIP = 77
BOOT_TIMEOUT = 120
OLD = (2003, 5, 1, 18, 3, 2)
RTC_BASE = "2005-06-07T10:02:03"
IMAGE_BYTES = 64 << 20
# The kernel's modules that a file system needs, in the order they load.
MODULES = {"vfat": ["fat", "vfat", "nls_cp437", "nls_ascii"], "xfs": ["libcrc32c", "xfs"],
           "btrfs": ["xor", "raid6_pq", "libcrc32c", "zstd_compress", "btrfs"]}
# xfs and btrfs are read back in guests (their repair is the kernel's log recovery at mount):
# disks of their smallest useful size, sparse, this many to a boot, and this many boots at once;
# their subset model takes stretches of up to GUEST_SUBSET_LIMIT writes whole, longer ones by a
# sample of GUEST_SUBSET_SAMPLES subsets.
GUEST_READ_IMAGE_BYTES = 320 << 20
GUEST_READ_DISKS = 16
GUEST_READ_BOOTS = 3
GUEST_SUBSET_LIMIT = 7
GUEST_SUBSET_SAMPLES = 64


def make_ext4(image, record):
    root = Path(tempfile.mkdtemp(dir=os.path.dirname(image)))
    (root / "YEARKEEP.DAT").write_bytes(record)
    subprocess.run(["mkfs.ext4", "-q", "-F", "-b", "4096", "-d", str(root), str(image),
                    str(IMAGE_BYTES >> 10) + "k"], check=True, capture_output=True)
    shutil.rmtree(root)


def make_vfat(image, record):
    with open(image, "wb") as out:
        out.truncate(IMAGE_BYTES)
    subprocess.run(["mkfs.fat", "-F", "16", str(image)], check=True, capture_output=True)
    staged = str(image) + ".record"
    Path(staged).write_bytes(record)
    subprocess.run(["mcopy", "-i", str(image), staged, "::YEARKEEP.DAT"], check=True,
                   capture_output=True)
    os.remove(staged)


def read_ext4(image, work):
    folder = tempfile.mkdtemp(dir=work)
    path = os.path.join(folder, "cut.img")
    Path(path).write_bytes(image)
    subprocess.run(["e2fsck", "-fy", path], capture_output=True)
    shown = subprocess.run(["debugfs", "-R", "cat /YEARKEEP.DAT", path], capture_output=True)
    listed = subprocess.run(["debugfs", "-R", "ls -l /", path], capture_output=True)
    shutil.rmtree(folder)
    if not re.search(rb"\sYEARKEEP\.DAT\s", listed.stdout):
        return None
    return shown.stdout


def read_vfat(image, work):
    folder = tempfile.mkdtemp(dir=work)
    path = os.path.join(folder, "cut.img")
    Path(path).write_bytes(image)
    subprocess.run(["fsck.fat", "-a", path], capture_output=True)
    copied = os.path.join(folder, "YEARKEEP.DAT")
    got = subprocess.run(["mcopy", "-n", "-i", path, "::YEARKEEP.DAT", copied],
                         capture_output=True)
    data = Path(copied).read_bytes() if got.returncode == 0 and os.path.isfile(copied) else None
    shutil.rmtree(folder)
    return data


def make_xfs(image, record):
    folder = tempfile.mkdtemp(dir=os.path.dirname(image))
    staged = os.path.join(folder, "YEARKEEP.DAT")
    Path(staged).write_bytes(record)
    # mkfs.xfs's prototype: no boot file, the root folder and the one file in it.
    prototype = os.path.join(folder, "prototype")
    Path(prototype).write_text(f"/dev/null\n0 0\nd--755 0 0\nYEARKEEP.DAT ---644 0 0 {staged}\n"
                               "$\n")
    with open(image, "wb") as out:
        out.truncate(GUEST_READ_IMAGE_BYTES)
    subprocess.run(["mkfs.xfs", "-q", "-f", "-p", prototype, str(image)], check=True,
                   capture_output=True)
    shutil.rmtree(folder)


def make_btrfs(image, record):
    folder = tempfile.mkdtemp(dir=os.path.dirname(image))
    Path(folder, "YEARKEEP.DAT").write_bytes(record)
    with open(image, "wb") as out:
        out.truncate(GUEST_READ_IMAGE_BYTES)
    subprocess.run(["mkfs.btrfs", "-q", "-f", "--rootdir", folder, str(image)], check=True,
                   capture_output=True)
    shutil.rmtree(folder)


def guest_reader(options, system, modules, before_path, work):
    """read_all for count_cuts where only the kernel can repair the file system (its log
    recovery at mount): each cut's disk a sparse copy of the image before with the kept writes,
    GUEST_READ_DISKS of them mounted and read in one boot, a few boots at once. The cuts' disks
    are virtio-blk: QEMU 7.2's NVMe controller now and then stops completing commands, and a
    guest with sixteen of them met that in about one test run in three."""
    loads = "".join(f"insmod {path} 2>/dev/null\n" for path in modules)
    modules = {**linux_machine.virtio_disk_modules(options.kernel_dir), **modules}
    script = (linux_machine.VIRTIO_DISK_LOADS + loads + "for block in /sys/block/vd*; do\n"
              "  serial=$(tr -d ' ' <$block/serial)\n"
              f"  if mount {system['mount']} /dev/${{block##*/}} /state 2>/dev/null; then\n"
              "    report cut-$serial \"$(hexof /state/YEARKEEP.DAT)\"; umount /state\n"
              "  else report cut-$serial absent; fi\n"
              "done\nreport end\npoweroff -f\n")

    def read_batch(batch):
        number, cuts = batch
        folder = work / f"read-{number}"
        folder.mkdir()
        arguments = []
        for index, kept in enumerate(cuts):
            disk = folder / f"cut-{index}.img"
            subprocess.run(["cp", "--sparse=always", str(before_path), str(disk)], check=True)
            with open(disk, "r+b") as out:
                for write in kept:
                    out.seek(write.sector * 512)
                    out.write(write.data)
            arguments += ["-drive", f"file={disk},format=raw,if=none,id=cut{index}",
                          "-device", f"virtio-blk-pci,serial=c{index},drive=cut{index}"]
        initrd = linux_machine.build_initramfs(folder, {}, script, modules)
        # A guest that a busy host holds up past the timeout is booted once more.
        try:
            console = linux_machine.boot(options.kernel_dir, initrd, RTC_BASE, BOOT_TIMEOUT,
                                         disk_arguments=arguments)
        except linux_machine.Failure:
            console = linux_machine.boot(options.kernel_dir, initrd, RTC_BASE, BOOT_TIMEOUT,
                                         disk_arguments=arguments)
        values = dict(linux_machine.reports(console))
        shutil.rmtree(folder)
        found = []
        for index in range(len(cuts)):
            shown = values.get(f"cut-c{index}", "absent").strip()
            found.append(None if shown == "absent" else bytes.fromhex(shown))
        return found

    def read_all(cuts):
        batches = [cuts[at:at + GUEST_READ_DISKS] for at in range(0, len(cuts), GUEST_READ_DISKS)]
        with concurrent.futures.ThreadPoolExecutor(max_workers=GUEST_READ_BOOTS) as pool:
            results = pool.map(read_batch, enumerate(batches))
        return [data for batch in results for data in batch]

    return read_all


# Each file system: how the disk is made, mounted and read back, and the tools it needs.
FILE_SYSTEMS = {
    "ext4-ordered": {"title": "Linux, ext4 data=ordered", "make": make_ext4, "read": read_ext4,
                     "mount": "-t ext4 -o data=ordered", "tools": ["mkfs.ext4", "e2fsck",
                                                                   "debugfs"]},
    "ext4-writeback": {"title": "Linux, ext4 data=writeback", "make": make_ext4,
                       "read": read_ext4, "mount": "-t ext4 -o data=writeback",
                       "tools": ["mkfs.ext4", "e2fsck", "debugfs"]},
    "vfat": {"title": "Linux, vfat state folder", "make": make_vfat, "read": read_vfat,
             "mount": "-t vfat", "tools": ["mkfs.fat", "fsck.fat", "mcopy"]},
    "xfs": {"title": "Linux, xfs", "make": make_xfs, "read": None, "mount": "-t xfs",
            "tools": ["mkfs.xfs"]},
    "btrfs": {"title": "Linux, btrfs", "make": make_btrfs, "read": None, "mount": "-t btrfs",
              "tools": ["mkfs.btrfs"]},
}


def logged_disk_arguments(data, log):
    return ["-blockdev", f"driver=file,node-name=state-data,filename={data}",
            "-blockdev", f"driver=file,node-name=state-log,filename={log}",
            "-blockdev", "driver=blklogwrites,node-name=state-logged,file=state-data,"
                         "log=state-log,log-append=off,log-super-update-interval=1",
            "-device", "nvme,serial=yearkeep,drive=state-logged"]


def guest_script(system, modules):
    loads = "".join(f"insmod {path} 2>/dev/null\n" for path in modules)
    return (f"{loads}mount {system['mount']} /dev/nvme0n1 /state || report mount-failed\n"
            "report phase\n"
            "/bin/yearkeep --state-dir /state /Q </dev/null >/tmp/out 2>/tmp/err\n"
            "results $?\numount /state\nreport end\npoweroff -f\n")


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--kernel-dir", required=True)
    p.add_argument("--yearkeep", required=True)
    p.add_argument("--file-system", required=True, choices=sorted(FILE_SYSTEMS))
    p.add_argument("--table", help="write the table row to this file")
    p.add_argument("--jobs", type=int, default=4)
    options = p.parse_args()
    system = FILE_SYSTEMS[options.file_system]
    for tool in ["qemu-system-x86_64", "busybox", "cpio"] + system["tools"]:
        if shutil.which(tool) is None:
            print(f"SKIP: {tool} is not installed")
            return SKIP
    try:
        linux_machine.fetch_kernel(options.kernel_dir)
        modules = linux_machine.module_files(options.kernel_dir,
                                             MODULES.get(options.file_system, []))
    except linux_machine.Skip as skip:
        print(f"SKIP: the Linux kernel could not be had: {skip}")
        return SKIP
    work = Path(tempfile.mkdtemp(prefix=f"yearkeep-crash-{options.file_system}-"))
    old_line = record_text.line_of(OLD)
    before_path, disk, log = work / "before.img", work / "state.img", work / "state.log"
    system["make"](before_path, old_line)
    initrd = linux_machine.build_initramfs(work, {"/bin/yearkeep": options.yearkeep},
                                           guest_script(system, modules), modules)
    # The recorded run stays on NVMe, where the write streams that the tables describe were
    # recorded. A guest that QEMU's NVMe controller leaves hanging past the timeout is run once
    # more, on a fresh disk and log.
    for attempt in (1, 2):
        shutil.copy(before_path, disk)
        log.write_bytes(b"")
        try:
            console = linux_machine.boot(options.kernel_dir, initrd, RTC_BASE, BOOT_TIMEOUT,
                                         disk_arguments=logged_disk_arguments(disk, log))
            break
        except linux_machine.Failure as failure:
            if attempt == 2:
                print(f"FAIL: {failure}")
                return 1
    values = dict(linux_machine.reports(console))
    found = []
    state = bytes.fromhex(values.get("state", "")) if values.get("state", "absent") != "absent" \
        else None
    new = record_text.read_values(state) if state else None
    if "mount-failed" in values or values.get("status") != "0" or new is None:
        print(console[-3000:])
        print(f"FAIL: the run did not save a record (status {values.get('status')}, "
              f"state {state!r})")
        return 1
    before, after = before_path.read_bytes(), disk.read_bytes()
    writes, stretches = write_log.read_log(log)
    if write_log.apply(before, writes) != after:
        found.append("the log's writes do not give the disk QEMU left")
    if system["read"] is None:
        read_all = guest_reader(options, system, modules, before_path, work)
        limits = (GUEST_SUBSET_LIMIT, GUEST_SUBSET_SAMPLES)
    else:
        read_all = cut_table.local_reader(before, lambda image: system["read"](image, work),
                                          options.jobs)
        limits = (write_log.SUBSET_LIMIT, write_log.SUBSET_SAMPLES)
    prefix, subset, sampled, _ = cut_table.count_cuts(writes, stretches, read_all, OLD, new,
                                                      *limits)
    found += cut_table.findings(system["title"], prefix)
    found += cut_table.findings(system["title"], subset)
    row = cut_table.row(system["title"], prefix, subset, sampled)
    print(f"{system['title']}: {len(writes)} writes in {len(stretches)} stretches between "
          f"flushes ({[len(s) for s in stretches]})")
    print(row)
    if options.table:
        Path(options.table).write_text(row + "\n")
    for finding in found:
        print("FAIL: " + finding)
    if not found:
        shutil.rmtree(work, ignore_errors=True)
    else:
        print(f"work folder: {work}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
