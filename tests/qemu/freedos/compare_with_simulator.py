#!/usr/bin/env python3
"""Runs a table of end-to-end scenarios on the simulated PC (yearkeep-sim) and on a real DOS
kernel under QEMU (run_freedos.py: FreeDOS, or MS-DOS 4.00 with the simulated PC's DOS version
set to 4.00) and compares the two reports: exit status, screen and cursor, the state
file, the clock and the DOS date after the run, and the redirected output. On the real machine
the clock runs on, so the clock may be up to CLOCK_RUNS_ON_SECONDS ahead and the seconds of the
state file may differ by RECORD_SECONDS; the address part of an error report may differ. A run
must leave the interrupt vectors as it found them.

Scenarios that a real PC cannot take (run_freedos.unsupported_reason) are listed as skipped,
with the reason. Without the kernel's boot floppy the whole table is skipped (exit status 77)."""
import argparse
import datetime
import os
import re
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE, os.path.dirname(HERE), os.path.join(HERE, "..", "..", "dos")]
import differential as dosbox_differential  # noqa: E402  (tests/dos/differential.py)
import freedos_machine  # noqa: E402
import run_freedos  # noqa: E402
from run_dosbox import to_bcd  # noqa: E402

SKIPPED = 77
CLOCK_RUNS_ON_SECONDS = 60
# Bochs's clock counts emulated instructions (clock: sync=none), not the host's seconds: while
# the bed waits for a screen to settle or a key to pass, a busy guest's clock can run on several
# times faster than the host's (measured: 90 s in a pause scenario under a full test run).
CLOCK_RUNS_ON_SECONDS_ON_BOCHS = 600
RECORD_SECONDS = 3
RECORD = re.compile(r"^( ?-?\d+ ,){5}( ?-?\d+) \r\n$")
# Measured: MS-DOS 4.00 loads the program from Bochs's floppy, whose timing Bochs emulates, about
# a second of Bochs's clock after HOSTLINK has set it, so a clock set to the last second of a
# day has turned to the next one when the run reads it.
LAST_SECOND_ON_BOCHS = ("MS-DOS on Bochs reads the clock about a second after it is set: the "
                        "last second of the day has gone by")
OTHER_ADAPTERS = "the QEMU machine has a VGA; the adapter scenarios stay on DOSBox"


def image_or_none(cache_value, kernel="freedos"):
    """The kernel's boot floppy: the environment's, else the build's cache value, else None."""
    image = os.environ.get(freedos_machine.KERNELS[kernel]["image_variable"]) or cache_value
    return image if image else None


def clock_bytes(value):
    """Clock bytes as a list of integers, from a list or from hexadecimal text "20,94,01,15"."""
    if value is None or isinstance(value, list):
        return value
    return [int(part, 16) for part in value.split(",")]


def skip_reason(scenario, kernel="freedos", bios="seabios"):
    if scenario.get("dosboxMachine") is not None:
        return OTHER_ADAPTERS
    options, _ = run_freedos.run_dosbox.split_tail(scenario["args"])
    if (kernel, bios) == ("msdos", "bochs") and "23:59:59" in options:
        return LAST_SECOND_ON_BOCHS
    return run_freedos.unsupported_reason(scenario["args"], kernel)


def simulated_scenario(scenario, kernel):
    """The scenario as the simulated PC runs it: with the kernel's DOS version where the kernel
    reports one of its own."""
    version = freedos_machine.KERNELS[kernel]["version"]
    options, tail = run_freedos.run_dosbox.split_tail(scenario["args"])
    if version is None or "--dos-version" in options:
        return scenario
    return dict(scenario, args=["--dos-version", version] + scenario["args"])


def moment(clock):
    text = freedos_machine.clock_text(clock or [])
    return None if text is None else datetime.datetime.fromisoformat(text)


def clock_difference(sim_report, dos_report, runs_on_seconds=CLOCK_RUNS_ON_SECONDS):
    """None when the real machine's clock agrees with the simulated one, which does not run.
    FreeDOS writes a DOS date it is given into the clock, so after a date set the clock holds
    that date. SeaBIOS keeps the century in its own memory, set at boot and by function 05h,
    and does not carry a change of century over from the CMOS (1999-12-31 23:59:59 goes on to
    1900-01-01): the CMOS's own bytes may agree instead."""
    simulated = clock_bytes(sim_report.get("rtcBytes"))
    sets = [date for date in sim_report.get("dosDateSets") or [] if date["accepted"]]
    if simulated is not None and sets:
        year, month, day = sets[-1]["year"], sets[-1]["month"], sets[-1]["day"]
        simulated = [to_bcd(year // 100), to_bcd(year % 100), to_bcd(month),
                     to_bcd(day)] + simulated[4:]
    bios, cmos = dos_report.get("rtcBytes"), dos_report.get("cmosBytes")
    for real in (clock_bytes(bios), clock_bytes(cmos)):
        if simulated == real:
            return None
        then, now = moment(simulated), moment(real)
        if then is not None and now is not None:
            if 0 <= (now - then).total_seconds() <= runs_on_seconds:
                return None
    return f"rtcBytes: simulated {simulated}, FreeDOS {bios} (CMOS {cmos})"


def written_while_held(sim_report, dos_report):
    """True when the program wrote a clock that was held with bytes of no real moment: SeaBIOS's
    function 05h lets it run again, and QEMU's clock then holds a real moment of its own making
    (month 25 of 2001 is January 2003), where a clock chip keeps the bytes."""
    return bool(dos_report.get("clockHeld")) and any(
        call["ax"] >> 8 == 0x05 for call in sim_report.get("rtcCalls") or [])


def record_difference(simulated, real, seconds=RECORD_SECONDS):
    if simulated == real:
        return None
    if simulated is not None and real is not None:
        a, b = RECORD.match(simulated), RECORD.match(real)
        if a and b and simulated[:a.start(2)] == real[:b.start(2)]:
            if abs(int(a.group(2)) - int(b.group(2))) <= seconds:
                return None
    return f"stateFile: simulated {simulated!r}\n      FreeDOS   {real!r}"


def dos_date_ran_on(sim_report, dos_report):
    """True when the real machine's DOS date is the simulated one's next day because its clock
    has passed midnight since the run began."""
    then = moment(clock_bytes(sim_report.get("rtcBytes")))
    now = moment(clock_bytes(dos_report.get("cmosBytes")))
    try:
        simulated_date = datetime.datetime.strptime(sim_report.get("dosDate"), "%m-%d-%Y")
        real_date = datetime.datetime.strptime(dos_report.get("dosDate"), "%m-%d-%Y")
    except (TypeError, ValueError):
        return False
    return (then is not None and now is not None and now.date() > then.date()
            and real_date - simulated_date == datetime.timedelta(days=1))


def differences(simulated, real, runs_on_seconds=CLOCK_RUNS_ON_SECONDS):
    sim_report, sim_status, sim_redirected = simulated
    dos_report, dos_status, dos_redirected = real
    masked = dosbox_differential.masked
    compared = ["exitStatus", "stillWaiting", "screen", "cursor"]
    # A run still waiting is stopped without its report of the DOS date.
    if not dos_report.get("stillWaiting"):
        if not dos_date_ran_on(sim_report, dos_report):
            compared.append("dosDate")
    found = dosbox_differential.field_differences(sim_report, dos_report, compared, "FreeDOS")
    for difference in (record_difference(sim_report.get("stateFile"),
                                          dos_report.get("stateFile")),
                       None if dos_report.get("stillWaiting") or written_while_held(
                           sim_report, dos_report) else clock_difference(sim_report, dos_report,
                                                                     runs_on_seconds)):
        if difference is not None:
            found.append(difference)
    if sim_status != dos_status:
        found.append(f"exit status of the command: simulated {sim_status}, FreeDOS {dos_status}")
    if masked(sim_redirected) != masked(dos_redirected):
        found.append(f"redirected output: simulated {sim_redirected!r}, "
                     f"FreeDOS {dos_redirected!r}")
    if not dos_report.get("stillWaiting") and dos_report.get("vectorsLeftChanged"):
        found.append(f"interrupt vectors left changed: {dos_report['vectorsLeftChanged']}")
    return found


def check(scenario, sim_command, dos_command, work, kernel="freedos", bios="seabios"):
    simulated = dosbox_differential.run_one(sim_command, simulated_scenario(scenario, kernel),
                                            os.path.join(work, "sim"))
    real = dosbox_differential.run_one(dos_command, scenario, os.path.join(work, kernel))
    name = freedos_machine.KERNELS[kernel]["name"] + (" on Bochs" if bios == "bochs" else "")
    runs_on = CLOCK_RUNS_ON_SECONDS_ON_BOCHS if bios == "bochs" else CLOCK_RUNS_ON_SECONDS
    return [finding.replace("FreeDOS", name) for finding in differences(simulated, real, runs_on)]


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--sim", required=True, help="the yearkeep-sim executable")
    p.add_argument("--exe", required=True)
    p.add_argument("--host-link", required=True)
    p.add_argument("--kernel", choices=sorted(freedos_machine.KERNELS), default="freedos")
    p.add_argument("--bios", choices=("seabios", "bochs"), default="seabios")
    p.add_argument("--image", default="", help="the build's boot floppy, if the environment "
                   "has none for the kernel")
    p.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 2))
    p.add_argument("--only", help="run only the scenario of this name")
    p.add_argument("tables", nargs="+", help="scenario tables (JSON arrays)")
    options = p.parse_args()
    kernel = options.kernel
    image = image_or_none(options.image, kernel)
    if image is None:
        print(f"SKIP: no {freedos_machine.KERNELS[kernel]['name']} boot floppy: "
              + run_freedos.how_to_provide_an_image(kernel))
        return SKIPPED
    if options.bios == "bochs" and shutil.which("bochs") is None:
        print("SKIP: no Bochs here (Debian's bochs, bochsbios, vgabios and bochs-sdl)")
        return SKIPPED

    scenarios = dosbox_differential.load_scenarios(options.tables, options.only)
    # Both kernels write every date they are given into the clock; the simulated PC does the
    # same.
    sim_command = [options.sim] + dosbox_differential.AS_DOS
    dos_command = [sys.executable, os.path.join(HERE, "run_freedos.py"), "--exe", options.exe,
                   "--host-link", options.host_link, "--kernel", kernel, "--bios", options.bios,
                   "--image", image]
    return dosbox_differential.run_scenarios(
        scenarios, lambda scenario, work: check(scenario, sim_command, dos_command, work, kernel,
                                                options.bios),
        f"yearkeep-{kernel}-{options.bios}-differential-", options.jobs,
        lambda scenario: skip_reason(scenario, kernel, options.bios))

if __name__ == "__main__":
    sys.exit(main())
