"""One boot of MS-DOS 4.00 under QEMU that runs `A:\\YEARKEEP.EXE /Q` from AUTOEXEC.BAT and is
read from its screen: the run is over when the shell's prompt follows it, or when it waits for
a key. C: must have 1 reserved sector and 2 FATs, as IO.SYS assumes (make_hard_disk)."""
import datetime
import os
import re
import subprocess
import time

import disk_images
import qemu_machine

RUN_TIMEOUT_SECONDS = 40
WAITS = ("Hit any key to return to system", "[Press ESC now]")
_CHANGE = re.compile(r"RTC date changed from .* to +\d+/ *\d+/(\d{4})")


def make_hard_disk(image, megabytes=16):
    with open(image, "wb") as out:
        out.truncate(megabytes << 20)
    subprocess.run(["sfdisk", "-q", image], input=b"start=63, type=06\n", check=True,
                   capture_output=True)
    kilobytes = ((megabytes << 20) - disk_images.PARTITION_OFFSET) // 1024
    subprocess.run(["mkfs.fat", "-a", "-F", "16", "-R", "1", "-f", "2", "-r", "512",
                    "--offset", "63", "-h", "63", "-g", "16/63", image, str(kilobytes)],
                   check=True, capture_output=True)


def _screen(machine):
    words = machine.read_words(0xB8000, 80 * 25)
    return ["".join(chr(w & 0xFF) for w in words[row * 80:(row + 1) * 80]).rstrip()
            for row in range(25)]


def run(work, floppy, programs, clock, disk, disk_arguments=None):
    """{"waiting", "status" (None: the screen does not tell), "year" (the repaired year, or
    None), "screen"} of one run on the clock (seven packed-BCD bytes, a real moment)."""
    image = os.path.join(work, "a.img")
    disk_images.copy_floppy(floppy, image)
    for name, path in programs.items():
        with open(path, "rb") as program:
            disk_images.put_file(image, name, program.read())
    disk_images.put_file(image, "AUTOEXEC.BAT", b"@ECHO OFF\r\nA:\\YEARKEEP.EXE /Q\r\n")
    century, year, month, day, hour, minute, second = [(b >> 4) * 10 + (b & 0xF)
                                                       for b in clock]
    moment = datetime.datetime(century * 100 + year, month, day, hour, minute, second)
    arguments = ["-display", "none", "-m", "16", "-net", "none", "-boot", "a", "-no-reboot",
                 "-drive", f"if=floppy,index=0,format=raw,file={image}",
                 "-rtc", f"base={moment:%Y-%m-%dT%H:%M:%S},clock=vm"]
    arguments += disk_arguments or ["-drive", f"if=virtio,format=raw,file={disk}"]
    with qemu_machine.Machine(arguments, work) as machine:
        deadline = time.monotonic() + RUN_TIMEOUT_SECONDS
        while True:
            rows = _screen(machine)
            text = "\n".join(rows)
            ran = [i for i, row in enumerate(rows) if row.startswith("YEARKEEP.EXE:")]
            if any(wait in text for wait in WAITS):
                time.sleep(0.5)
                return {"waiting": True, "status": None, "year": None, "screen": rows}
            if ran and any(row.startswith("A>") for row in rows[ran[-1] + 1:]):
                break
            if time.monotonic() > deadline:
                raise qemu_machine.MachineError("MS-DOS did not finish the run: " + text)
            time.sleep(0.2)
    found = [match.group(1) for match in map(_CHANGE.search, rows) if match]
    failed = any(" in module YEARKEEP" in row for row in rows)
    return {"waiting": False, "status": 255 if failed else 0,
            "year": int(found[-1]) if found else None, "screen": rows}
