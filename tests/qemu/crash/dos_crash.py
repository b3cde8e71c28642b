#!/usr/bin/env python3
"""Power cuts during YEARKEEP.EXE's save on FreeDOS, and on MS-DOS 4.00 when its floppy is given:
QEMU's blklogwrites driver records every write to C: while the program runs, and each disk a
cut can leave (write_log's prefix and subset models) gets the file system's repair
(`fsck.fat -a`) before YEARKEEP.DAT is read back with mtools. A cut that loses the record fails
the test, named with the writes it kept, but for the kinds of loss that only a disk reordering
its own writes brings about (SUBSET_ONLY_LOSSES). For a save over an existing record the machine
then boots from every prefix cut's disk as it is, without a repair, as a DOS user would: the
next run, on a damaged clock, must repair the clock from the old or the new record, never end in
an error or wait for a key.

    dos_crash.py --exe YEARKEEP.EXE --host-link HOSTLINK.EXE --sim yearkeep-sim
                 [--image FLOPPY] [--msdos-image FLOPPY] [--table FILE]

Without a FreeDOS image (--image, else YEARKEEP_FREEDOS_IMAGE) or QEMU the test is skipped
(exit status 77)."""
import argparse
import concurrent.futures
import json
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path[:0] = [HERE, os.path.join(HERE, "..", "freedos"), os.path.join(HERE, "..")]
import cut_table  # noqa: E402
import disk_images  # noqa: E402
import freedos_machine  # noqa: E402
import msdos_run  # noqa: E402
import record_text  # noqa: E402
import write_log  # noqa: E402

SKIPPED = 77
# The damaged clock of the boot after a cut: 2094, in the month of both records' years.
NEXT_BOOT_CLOCK = [0x20, 0x94, 0x01, 0x02, 0x03, 0x04, 0x05]


def bcd(value):
    return (value // 10) << 4 | value % 10


def clock_bytes(year, month, day, hour, minute, second):
    return [bcd(year // 100), bcd(year % 100), bcd(month), bcd(day), bcd(hour), bcd(minute),
            bcd(second)]


# Each save: the record before it (None: no file), the clock of the run, and the record it
# writes. Most saves keep the line's length (the same number of digits); the lengths of two
# change on purpose, by the most that years of four digits allow, one growing the file and one
# shrinking it.
SAVES = [
    {"name": "valid run over a record", "old": (2003, 5, 1, 18, 3, 2),
     "clock": clock_bytes(2005, 6, 7, 10, 2, 3), "new": (2005, 6, 7, 10, 2, 3)},
    {"name": "valid run over a shorter record", "old": (2003, 5, 1, 8, 3, 2),
     "clock": clock_bytes(2005, 12, 25, 10, 20, 30), "new": (2005, 12, 25, 10, 20, 30)},
    {"name": "repair run over a longer record", "old": (2004, 11, 25, 10, 20, 30),
     "clock": clock_bytes(2094, 1, 2, 3, 4, 5), "new": (2005, 1, 2, 3, 4, 5)},
    {"name": "valid run, no record before", "old": None,
     "clock": clock_bytes(2005, 6, 15, 10, 20, 30), "new": (2005, 6, 15, 10, 20, 30)},
]
# The losses that only a disk that reorders its writes brings about (the subset model), and
# why: DOS hands its writes to the BIOS one at a time, each complete before the next, and sends
# no flush; the save commits the new line before it changes the file's length.
# - torn: the file's new length reached the disk without the line written before it, or the
#   line without the length written before it; only a change of length by five bytes (the most
#   that four-digit years allow) leaves fewer than six values;
# - unwritten: a new file's entry and length without its cluster's data (no record before).
SUBSET_ONLY_LOSSES = ("torn", "unwritten")


def logged_disk_arguments(data, log):
    return ["-blockdev", f"driver=file,node-name=c-data,filename={data}",
            "-blockdev", f"driver=file,node-name=c-log,filename={log}",
            "-blockdev", "driver=blklogwrites,node-name=c-logged,file=c-data,log=c-log,"
                         "log-append=off,log-super-update-interval=1",
            "-device", "virtio-blk-pci,drive=c-logged"]


def dos_date_of(clock):
    century, year, month, day = [(b >> 4) * 10 + (b & 0xF) for b in clock[:4]]
    return (century * 100 + year, month, day)


def freedos_run(work, floppy, programs, clock, disk, disk_arguments=None):
    """One run on FreeDOS, as msdos_run.run gives it."""
    step = freedos_machine.Step(tail=b" /Q", clock=clock, dos_date=dos_date_of(clock))
    boot = freedos_machine.Boot(work, floppy, programs, [[step]], hard_disk=disk,
                                disk_arguments=disk_arguments)
    result = boot.run()[0]
    year = None
    if result["bios"] is not None:
        century, year_of_century = [(b >> 4) * 10 + (b & 0xF) for b in result["bios"][:2]]
        year = century * 100 + year_of_century
    return {"waiting": result["stillWaiting"], "status": result["status"], "year": year,
            "screen": [row.rstrip() for row in result["screen"]]}


# The systems: the boot floppy's variable, how C: is made and how one run goes. No cut in write
# order may lose the record on either.
SYSTEMS = {
    "FreeDOS": {"variable": "YEARKEEP_FREEDOS_IMAGE", "make_disk": disk_images.make_hard_disk,
                "run": freedos_run},
    "MS-DOS 4.00": {"variable": "YEARKEEP_MSDOS_IMAGE", "make_disk": msdos_run.make_hard_disk,
                    "run": msdos_run.run},
}


def repaired_record(image, work):
    """YEARKEEP.DAT after fsck.fat -a on the cut disk's partition, or None."""
    folder = tempfile.mkdtemp(dir=work)
    partition = os.path.join(folder, "cut.img")
    with open(partition, "wb") as out:
        out.write(image[disk_images.PARTITION_OFFSET:])
    subprocess.run(["fsck.fat", "-a", partition], capture_output=True)
    data = disk_images.read_file(partition, "YEARKEEP.DAT", folder, 0)
    shutil.rmtree(folder)
    return data


def simulated_repair(sim, record, work):
    """The year that the run of the next boot writes into the clock, from this record."""
    folder = tempfile.mkdtemp(dir=work)
    with open(os.path.join(folder, "YEARKEEP.DAT"), "wb") as out:
        out.write(record_text.line_of(record))
    report = os.path.join(folder, "report.json")
    subprocess.run([sim, "--rtc-bytes", ",".join(f"{b:02X}" for b in NEXT_BOOT_CLOCK),
                    "--drive-c", folder, "--report", report, "--", "/Q"],
                   capture_output=True)
    with open(report) as text:
        century, year = [(b >> 4) * 10 + (b & 0xF) for b in json.load(text)["rtcBytes"][:2]]
    return century * 100 + year


def next_boot_findings(save, system, floppy, programs, sim, jobs):
    """Boots from every distinct prefix cut's disk, unrepaired, with the damaged clock."""
    work = save["work"]
    wanted = [simulated_repair(sim, record, work) for record in (save["old"], save["new"])]
    distinct = {}
    for description, kept in save["prefix cuts"]:
        distinct.setdefault(tuple(write.number for write in kept), (description, kept))

    def boot_from(item):
        index, (description, kept) = item
        folder = os.path.join(work, f"next-{index}")
        os.makedirs(folder)
        disk = os.path.join(folder, "c.img")
        with open(disk, "wb") as out:
            out.write(write_log.apply(save["before"], kept))
        result = system["run"](folder, floppy, programs, NEXT_BOOT_CLOCK, disk)
        os.remove(disk)
        shown = " / ".join(row.strip() for row in result["screen"] if row.strip())
        if result["waiting"]:
            return (f"{save['name']}: the boot from the disk cut {description} waits for a "
                    f"key ({shown})")
        if result["status"] != 0 or result["year"] not in wanted:
            return (f"{save['name']}: the boot from the disk cut {description} ends with status "
                    f"{result['status']}, the clock's year {result['year']}, not one of "
                    f"{wanted} ({shown})")
        return None

    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        return [f for f in pool.map(boot_from, enumerate(distinct.values())) if f], len(distinct)


def check_save(save, system, floppy, programs, work):
    os.makedirs(work)
    base = os.path.join(work, "before.img")
    system["make_disk"](base)
    if save["old"] is not None:
        disk_images.put_file(base, "YEARKEEP.DAT", record_text.line_of(save["old"]),
                             disk_images.PARTITION_OFFSET)
    disk = os.path.join(work, "c.img")
    log = os.path.join(work, "c.log")
    shutil.copy(base, disk)
    open(log, "wb").close()
    run_folder = os.path.join(work, "run")
    os.makedirs(run_folder)
    result = system["run"](run_folder, floppy, programs, save["clock"], disk,
                           logged_disk_arguments(disk, log))
    found = []
    if result["waiting"] or result["status"] != 0:
        found.append(f"{save['name']}: the run ended with status {result['status']}")
    written = disk_images.read_file(disk, "YEARKEEP.DAT", work)
    if written != record_text.line_of(save["new"]):
        found.append(f"{save['name']}: the save left {written!r}")
    with open(base, "rb") as before_file, open(disk, "rb") as after_file:
        before, after = before_file.read(), after_file.read()
    # DOS sends no flush of its own: the log's flushes are QEMU's, which writes through to the
    # image for a guest that does not turn the disk's write cache on. A disk with a write cache
    # of its own may put every write of the run on the platter in any order.
    writes, stretches = write_log.read_log(log, flushes=False)
    if write_log.apply(before, writes) != after:
        found.append(f"{save['name']}: the log's writes do not give the disk QEMU left")
    prefix, subset, sampled, cuts = cut_table.count_cuts(
        writes, stretches,
        cut_table.local_reader(before, lambda image: repaired_record(image, work)),
        save["old"], save["new"])
    found += cut_table.findings(save["name"], prefix)
    found += cut_table.findings(save["name"], subset, SUBSET_ONLY_LOSSES)
    summary = dict(save, work=work, before=before, writes=writes, prefix=prefix, subset=subset,
                   sampled=sampled, booted=0)
    summary["prefix cuts"] = cuts
    return summary, found


def check_system(name, system, floppy, programs, sim, work, jobs):
    """(table rows, findings) of every save on one system."""
    with concurrent.futures.ThreadPoolExecutor(max_workers=len(SAVES)) as pool:
        checked = list(pool.map(lambda item: check_save(
            item[1], system, floppy, programs, os.path.join(work, f"save-{item[0]}")),
            enumerate(SAVES)))
    found, rows = [], []
    for summary, save_found in checked:
        title = f"{name}, FAT16 C:, {summary['name']}"
        found += [f"{name}: {finding}" for finding in save_found]
        if summary["old"] is not None:
            boot_found, summary["booted"] = next_boot_findings(summary, system, floppy,
                                                               programs, sim, jobs)
            found += [f"{name}: {finding}" for finding in boot_found]
        rows.append(cut_table.row(title, summary["prefix"], summary["subset"],
                                  summary["sampled"]))
        print(f"{title}: {len(summary['writes'])} writes {summary['writes']}; subset losses "
              f"{cut_table.accepted_losses(summary['subset'], SUBSET_ONLY_LOSSES)} (only by a "
              f"disk reordering its writes); next boots from {summary['booted']} cut disks")
    return rows, found


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--exe", required=True)
    p.add_argument("--host-link", required=True)
    p.add_argument("--sim", required=True)
    p.add_argument("--image", default=os.environ.get("YEARKEEP_FREEDOS_IMAGE", ""),
                   help="the FreeDOS boot floppy (default: $YEARKEEP_FREEDOS_IMAGE)")
    p.add_argument("--msdos-image", default=os.environ.get("YEARKEEP_MSDOS_IMAGE", ""),
                   help="the MS-DOS 4.00 boot floppy (default: $YEARKEEP_MSDOS_IMAGE)")
    p.add_argument("--table", help="write the table rows to this file")
    p.add_argument("--jobs", type=int, default=4)
    p.add_argument("--keep", action="store_true", help="keep the work folder")
    options = p.parse_args()
    floppies = {"FreeDOS": options.image, "MS-DOS 4.00": options.msdos_image}
    if not options.image or not os.path.isfile(options.image):
        print("SKIP: no FreeDOS boot floppy: set YEARKEEP_FREEDOS_IMAGE")
        return SKIPPED
    for tool in ("qemu-system-i386", "fsck.fat", "mcopy", "mkfs.fat", "sfdisk"):
        if shutil.which(tool) is None:
            print(f"SKIP: {tool} is not installed")
            return SKIPPED
    programs = {"YEARKEEP.EXE": options.exe, "HOSTLINK.EXE": options.host_link}
    work = tempfile.mkdtemp(prefix="yearkeep-crash-dos-")
    found, rows = [], []
    for name, system in SYSTEMS.items():
        if not floppies[name] or not os.path.isfile(floppies[name]):
            print(f"{name}: not tested, no boot floppy (${system['variable']})")
            continue
        system_rows, system_found = check_system(name, system, floppies[name], programs,
                                                 options.sim, os.path.join(work, name),
                                                 options.jobs)
        rows += system_rows
        found += system_found
    print("\n".join(rows))
    if options.table:
        with open(options.table, "w") as out:
            out.write("\n".join(rows) + "\n")
    if options.keep:
        print(f"work folder: {work}")
    else:
        shutil.rmtree(work, ignore_errors=True)
    for finding in found:
        print("FAIL: " + finding)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
