#!/usr/bin/env python3
"""The yearkeep command on a real Linux kernel's CMOS clock driver, under QEMU.

    run_linux.py list
    run_linux.py fetch --kernel-dir DIR   (the kernel and the drivers of its virtio disk)
    run_linux.py run --kernel-dir DIR --work DIR --yearkeep FILE --cmos-bytes FILE --sim FILE NAME

Each scenario boots the kernel with an initramfs of its own, runs yearkeep in the guest and
checks what the guest reports: the exit status, standard output and error, YEARKEEP.DAT, the
clock before and after as the kernel shows it (/sys/class/rtc/rtc0) and as the chip holds it
(cmos-bytes), and the system date. Where the simulated PC can take the same clock bytes, DOS
date and record, its report is compared too. Exit status 0 when the scenario holds, 1 when it
does not, 77 when the kernel cannot be had here.
"""

import argparse
import json
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

# The runner's modules beside it; no compiled copies of them in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent))

import linux_machine  # noqa: E402
from linux_scenarios import SCENARIOS  # noqa: E402

BOOT_TIMEOUT = 120


class Outcome:
    """What the guest reported for one run of yearkeep (one phase of a scenario)."""

    def __init__(self, values, console):
        self.values = values
        self.console = console
        self.status = int(values["status"]) if "status" in values else None
        self.stdout = unhex(values.get("stdout", "absent"))
        self.stderr = unhex(values.get("stderr", "absent"))
        self.state = unhex(values.get("state", "absent"))
        self.rtc_before = values.get("before-rtc", "")
        self.rtc_after = values.get("after-rtc", "")
        self.cmos_before = linux_machine.cmos_registers(values.get("before-cmos", ""))
        self.cmos_after = linux_machine.cmos_registers(values.get("after-cmos", ""))
        self.date_before = values.get("before-date", "")
        self.date_after = values.get("after-date", "")

    def describe(self):
        lines = [f"  status {self.status}"]
        for name in ("stdout", "stderr", "state"):
            lines.append(f"  {name}: {getattr(self, name)!r}")
        for name in ("rtc_before", "rtc_after", "date_before", "date_after"):
            lines.append(f"  {name}: {getattr(self, name)}")
        for name in ("cmos_before", "cmos_after"):
            shown = " ".join(f"{k:02x}={v:02x}" for k, v in getattr(self, name).items())
            lines.append(f"  {name}: {shown}")
        return "\n".join(lines)


def unhex(text):
    text = text.strip()
    return None if text == "absent" else bytes.fromhex(text)


def phases_of(console):
    """The outcomes of the guest's phases, in order; a phase begins at its "phase" line."""
    phases = []
    for key, value in linux_machine.reports(console):
        if key == "phase":
            phases.append({})
        elif phases:
            phases[-1][key] = value
    return [Outcome(values, console) for values in phases]


def sim_rtc_bytes(outcome, source):
    """The clock bytes that yearkeep read, for the simulated PC: the kernel's reading, or the
    chip's registers where the kernel refused the date; the time from the record it wrote."""
    if source == "kernel":
        date, _, clock = outcome.rtc_before.partition(" ")
        year, month, day = date.split("-")
        fields = [year[:2], year[2:], month, day] + clock.split(":")
    else:
        cmos = outcome.cmos_before
        fields = [f"{cmos[index]:02x}" for index in (0x32, 0x09, 0x08, 0x07, 0x04, 0x02, 0x00)]
    if outcome.state:
        items = outcome.state.decode("latin-1").split(",")
        if len(items) == 6:
            fields[4:7] = [f"{int(item):02d}" for item in items[3:6]]
    return ",".join(fields)


def sim_dos_date(outcome):
    """The system date as yearkeep's DOS date: a date before 1980 is 01-01-1980."""
    year, month, day = outcome.date_before.split(" ")[0].split("-")
    if int(year) < 1980:
        return "01-01-1980"
    return f"{month}-{day}-{year}"


def run_simulator(sim, scenario, outcome):
    with tempfile.TemporaryDirectory() as folder:
        drive = Path(folder) / "c"
        drive.mkdir()
        if scenario.get("record") is not None:
            (drive / "YEARKEEP.DAT").write_bytes(scenario["record"])
        report = Path(folder) / "report.json"
        command = [sim, "--rtc-bytes", sim_rtc_bytes(outcome, scenario["sim"]),
                   "--dos-date", sim_dos_date(outcome), "--drive-c", str(drive),
                   "--stdout", str(Path(folder) / "out"), "--report", str(report)]
        if scenario.get("tail"):
            command += ["--"] + scenario["tail"]
        subprocess.run(command, stdout=subprocess.DEVNULL, check=False)
        return json.loads(report.read_text()), command


# An error report's code address belongs to the build that gives it.
def without_code_address(data):
    return None if data is None else re.sub(rb"at address [0-9A-F]{4}:[0-9A-F]{4}",
                                            b"at address ....:....", data)


# The simulated PC speaks as the DOS program; the Linux command says the same in its own words:
# its own name and title, the system clock for the DOS date, and an error report without the
# DOS program's module and address.
def in_linux_voice(data):
    if data is None:
        return None
    data = re.sub(rb"\A(YEARKEEP\.EXE|yearkeep): RTC YEAR Adjustment[^\r]*\r\n", b"TITLE\r\n",
                  data)
    data = re.sub(rb"\A(YEARKEEP\.EXE|yearkeep): RTC year check and repair[^\r]*\r\n",
                  b"TITLE\r\n", data)
    data = data.replace(b"YEARKEEP.EXE: ", b"yearkeep: ")
    data = data.replace(b": DOS date changed from ", b": system clock changed from ")
    return re.sub(rb"\r\n([^\r\n]+) in module YEARKEEP at address ....:....\r\n",
                  rb"yearkeep: \1\r\n", without_code_address(data))


def without_system_clock(data):
    return None if data is None else re.sub(rb"yearkeep: system clock changed from [^\r]*\r\n",
                                            b"", data)


def compare_with_simulator(sim, scenario, outcome, problems):
    report, command = run_simulator(sim, scenario, outcome)
    said = " ".join(command)
    if report["exitStatus"] != outcome.status:
        problems.append(f"status {outcome.status}, the simulated PC {report['exitStatus']} "
                        f"({said})")
    # After every repair the Linux system clock follows the RTC and says so; the PC's DOS date
    # only when its year differs.
    guest = in_linux_voice(outcome.stdout)
    if re.search(rb"RTC date changed from", guest) and not re.search(
            rb"system clock changed from", guest) and outcome.status == 0:
        problems.append(f"a repair without the system clock's line: {outcome.stdout!r}")
    if (without_system_clock(in_linux_voice(report["stdout"].encode("latin-1")))
            != without_system_clock(guest)):
        problems.append(f"standard output differs from the simulated PC's ({said}):\n"
                        f"  guest {outcome.stdout!r}\n  sim   {report['stdout']!r}")
    sim_state = report["stateFile"]
    sim_state = None if sim_state is None else sim_state.encode("latin-1")
    if sim_state != outcome.state:
        problems.append(f"YEARKEEP.DAT differs from the simulated PC's ({said}):\n"
                        f"  guest {outcome.state!r}\n  sim   {sim_state!r}")
    century, year, month, day = report["rtcBytes"][:4]
    sim_date = f"{century:02x}{year:02x}-{month:02x}-{day:02x}"
    if scenario["sim"] == "kernel":
        guest_date = outcome.rtc_after.split(" ")[0]
    else:
        cmos = outcome.cmos_after
        guest_date = f"{cmos[0x32]:02x}{cmos[0x09]:02x}-{cmos[0x08]:02x}-{cmos[0x07]:02x}"
    if sim_date != guest_date:
        problems.append(f"the clock's date after the run is {guest_date}, on the simulated PC "
                        f"{sim_date} ({said})")
    month, day, year = report["dosDate"].split("-")
    if outcome.date_after.split(" ")[0] != f"{year}-{month}-{day}" and report["dosDateSets"]:
        problems.append(f"the system date after the run is {outcome.date_after}, the simulated "
                        f"PC's DOS date {report['dosDate']}")


def fetch_kernel(kernel_dir):
    """Fetches the kernel and the drivers of its virtio disk (once, into the folder): their
    name and the initramfs's files of the drivers, or None and the exit status, said."""
    try:
        version = linux_machine.fetch_kernel(kernel_dir)
        return (version, linux_machine.virtio_disk_modules(kernel_dir)), None
    except linux_machine.Skip as skip:
        print(f"SKIP: the Linux kernel could not be had: {skip}")
        return None, linux_machine.SKIP
    except linux_machine.Failure as failure:
        print(f"FAIL: {failure}")
        return None, 1


def run_scenario(options, name):
    scenario = SCENARIOS[name]
    kernel, status = fetch_kernel(options.kernel_dir)
    if kernel is None:
        return status
    version, disk_modules = kernel
    work = Path(options.work) / name
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    files = {}
    if scenario.get("record") is not None:
        files["/seed/YEARKEEP.DAT"] = scenario["record"]
    init = scenario["init"]
    if scenario.get("disk"):
        files.update(disk_modules)
        init = linux_machine.VIRTIO_DISK_LOADS + init
    initrd = linux_machine.build_initramfs(
        work, {"/bin/yearkeep": options.yearkeep, "/bin/cmos-bytes": options.cmos_bytes},
        init, files)
    disk = None
    if scenario.get("disk"):
        disk = work / "disk.img"
        linux_machine.tar_disk(disk, scenario["disk"])
    try:
        console = linux_machine.boot(options.kernel_dir, initrd, scenario["rtc"], BOOT_TIMEOUT,
                                     answers=scenario.get("answers", ()),
                                     reboot=scenario.get("reboot", False), disk=disk)
    except linux_machine.Failure as failure:
        print(f"FAIL {name}: {failure}")
        return 1
    (work / "console.txt").write_text(console)
    outcomes = phases_of(console)
    problems = []
    if len(outcomes) != scenario.get("phases", 1):
        problems.append(f"{len(outcomes)} phases reported, {scenario.get('phases', 1)} expected")
    else:
        scenario["check"](outcomes, problems)
        if scenario.get("sim") and not problems:
            compare_with_simulator(options.sim, scenario, outcomes[0], problems)
    print(f"{name} on Linux {version}: {scenario['what']}")
    for index, outcome in enumerate(outcomes, 1):
        print(f" phase {index}:\n{outcome.describe()}")
    if problems:
        print(f"FAIL {name}:\n" + "\n".join(f"- {problem}" for problem in problems))
        print(f"(the console is in {work / 'console.txt'})")
        return 1
    print(f"PASS {name}")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True)
    commands.add_parser("list")
    fetch = commands.add_parser("fetch")
    fetch.add_argument("--kernel-dir", required=True)
    run = commands.add_parser("run")
    for option in ("--kernel-dir", "--work", "--yearkeep", "--cmos-bytes", "--sim"):
        run.add_argument(option, required=True)
    run.add_argument("scenario", choices=sorted(SCENARIOS))
    options = parser.parse_args()
    if options.command == "list":
        print(";".join(sorted(SCENARIOS)))
        return 0
    if options.command == "fetch":
        kernel, status = fetch_kernel(options.kernel_dir)
        if kernel is not None:
            print(f"Linux {kernel[0]}")
        return status or 0
    return run_scenario(options, options.scenario)


if __name__ == "__main__":
    sys.exit(main())
