#!/usr/bin/env python3
"""Runs YEARKEEP.EXE on DOSBox under the project's harness program and reports the run as
yearkeep-sim does: the same options (those that DOSBox can show), the final screen on standard
output, the same JSON report with --report FILE, and the same exit status.

    run_dosbox.py --exe YEARKEEP.EXE --harness HARNESS.EXE [yearkeep-sim options] [-- TAIL...]

DOSBox runs headless, always under timeout, with a generated configuration whose [autoexec]
mounts the harness's own folder as D: and, with --drive-c, that folder as C:. File faults
(--fault) are brought about by the harness's INT 21h filter as DOS would report them, the
hardware kinds through the program's INT 24h handler. --real-clock
leaves the clock and the DOS date to DOSBox, which follows the host's clock; run the runner
under faketime to choose it (--faketime does that)."""
import argparse
import datetime
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness_files as hf  # noqa: E402

# Options of yearkeep-sim that count the program's own break checks, which DOSBox cannot show:
# the simulated PC covers them. File faults are brought about by the harness's DOS filter.
SIMULATOR_ONLY = ("--break-at", "--pause-at")
DOSBOX_TIMEOUT_SECONDS = 30


class UsageError(Exception):
    pass


def to_bcd(value):
    return (value // 10) * 16 + value % 10


def from_bcd(byte):
    return (byte >> 4) * 10 + (byte & 0x0F)


def is_real_dos_date(year, month, day):
    if not (1980 <= year <= 2099 and 1 <= month <= 12 and day >= 1):
        return False
    try:
        datetime.date(year, month, day)
    except ValueError:
        return False
    return True


def numbers(option, text, pattern):
    match = re.fullmatch(pattern, text or "")
    if not match:
        raise UsageError(f"{option}: malformed value '{text}'")
    return [int(group) for group in match.groups()]


def split_tail(argv):
    if "--" in argv:
        index = argv.index("--")
        return argv[:index], argv[index + 1:]
    return argv, []


def simulator_only_options(argv):
    """The options in argv that only the simulated PC can show."""
    options, _ = split_tail(argv)
    return [word for word in options if word.split("=")[0] in SIMULATOR_ONLY]


def parser():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0], allow_abbrev=False)
    p.add_argument("--exe", required=True, help="YEARKEEP.EXE")
    p.add_argument("--harness", required=True, help="HARNESS.EXE")
    p.add_argument("--dosbox", default="dosbox")
    p.add_argument("--real-clock", action="store_true",
                   help="no clock or date of the harness: DOSBox's own, after the host's clock")
    p.add_argument("--faketime", help="run DOSBox under faketime with this 'YYYY-MM-DD HH:MM:SS'")
    p.add_argument("--dosbox-machine", choices=("svga", "cga", "hercules"), default="svga",
                   help="the display adapter: a VGA, a CGA (retrace waits) or a monochrome one")
    add_simulator_options(p)
    return p


def add_simulator_options(p):
    """The options of yearkeep-sim, which every runner of a real or emulated PC takes."""
    p.add_argument("--rtc")
    p.add_argument("--rtc-time")
    p.add_argument("--rtc-bytes")
    p.add_argument("--rtc-frozen", action="store_true")
    p.add_argument("--dos-date")
    # A DOS that writes every date it accepts into the clock; FreeDOS always does.
    p.add_argument("--dos-writes-clock", action="store_true")
    p.add_argument("--dos-version")
    p.add_argument("--drive-c")
    p.add_argument("--fault", action="append", default=[])
    p.add_argument("--screen")
    p.add_argument("--cursor")
    p.add_argument("--screen-file")
    p.add_argument("--type-ahead")
    p.add_argument("--keys")
    p.add_argument("--stdin")
    p.add_argument("--stdout")
    p.add_argument("--max-polls", type=int, default=100000)
    p.add_argument("--report")


def clock_bytes(options):
    now = datetime.datetime.now()
    year, month, day = now.year, now.month, now.day
    hour, minute, second = now.hour, now.minute, now.second
    if options.rtc is not None:
        year, month, day = numbers("--rtc", options.rtc, r"(\d{1,4})-(\d{1,2})-(\d{1,2})")
    if options.rtc_time is not None:
        hour, minute, second = numbers("--rtc-time", options.rtc_time,
                                       r"(\d{1,2}):(\d{1,2}):(\d{1,2})")
    result = [to_bcd(year // 100), to_bcd(year % 100), to_bcd(month), to_bcd(day),
              to_bcd(hour), to_bcd(minute), to_bcd(second)]
    if options.rtc_bytes is not None:
        fields = options.rtc_bytes.split(",")
        if len(fields) not in (4, 7) or not all(re.fullmatch(r"[0-9A-Fa-f]{2}", f) for f in fields):
            raise UsageError("--rtc-bytes: expected CC,YY,MM,DD[,hh,mm,ss] in hexadecimal, got "
                             f"'{options.rtc_bytes}'")
        for index, field in enumerate(fields):
            result[index] = int(field, 16)
    return result


def dos_date(options, rtc):
    if options.dos_date is not None:
        month, day, year = numbers("--dos-date", options.dos_date, r"(\d{2})-(\d{2})-(\d{4})")
        if not is_real_dos_date(year, month, day):
            raise UsageError(f"--dos-date: '{options.dos_date}' is not a date DOS keeps "
                             "(1980 to 2099)")
        return (year, month, day)
    year = from_bcd(rtc[0]) * 100 + from_bcd(rtc[1])
    month, day = from_bcd(rtc[2]), from_bcd(rtc[3])
    if not options.rtc_frozen and is_real_dos_date(year, month, day):
        return (year, month, day)
    return (1980, 1, 1)


def keys_of(option, text, hook_keys_allowed):
    try:
        keys = hf.key_list(text)
    except ValueError as error:
        raise UsageError(f"{option}: {error}")
    if not hook_keys_allowed and any(kind != hf.PLAIN_KEY for kind, _, _ in keys):
        raise UsageError(f"{option}: CTRL-BREAK and CTRL-NUMLOCK never reach the keyboard buffer")
    return keys


def screen_setup(options):
    columns, rows = 80, 25
    if options.screen is not None:
        columns, rows = numbers("--screen", options.screen, r"(\d{1,3})x(\d{1,3})")
        if (columns, rows) not in ((80, 25), (40, 25), (80, 50)):
            raise UsageError("--screen: DOSBox shows the text modes 80x25, 40x25 and 80x50")
    cursor = (1, 1)
    if options.cursor is not None:
        cursor = tuple(numbers("--cursor", options.cursor, r"(\d{1,3}),(\d{1,3})"))
        if not (1 <= cursor[0] <= rows and 1 <= cursor[1] <= columns):
            raise UsageError("--cursor: the position lies outside the screen")
    text = bytearray(b" " * (columns * rows))
    if options.screen_file is not None:
        with open(options.screen_file, "rb") as lines:
            for row, line in enumerate(lines.read().split(b"\n")[:rows]):
                line = line.rstrip(b"\r")[:columns]
                text[row * columns:row * columns + len(line)] = line
    return columns, rows, cursor, bytes(text)


def dos_version_words(options):
    # The simulated PC's DOS is 6.22 unless told otherwise; DOSBox reports 5.00 of its own.
    if options.dos_version is None:
        return 6, 22
    major, minor = numbers("--dos-version", options.dos_version, r"(\d{1,2})\.(\d{2})")
    return major, minor


def autoexec(drive_c, harness_dir, version):
    lines = ["@echo off"]
    if version is not None:
        lines.append(f"ver set {version[0]} {version[1]}")
    if drive_c is not None:
        lines.append(f'mount c "{drive_c}"')
    lines += [f'mount d "{harness_dir}"', "d:", "HARNESS.EXE", "exit"]
    return "\n".join(lines)


MACHINES = {"svga": "svga_s3", "cga": "cga", "hercules": "hercules"}

DOSBOX_CONFIG = """[sdl]
output=surface
[dosbox]
machine={machine}
memsize=4
[render]
frameskip=10
[cpu]
core=normal
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
disney=false
[sblaster]
sbtype=none
[gus]
gus=false
[midi]
mpu401=none
[joystick]
joysticktype=none
[serial]
serial1=disabled
serial2=disabled
[dos]
xms=false
ems=false
umb=false
keyboardlayout=none
[autoexec]
"""


def latin1(data):
    return data.decode("latin-1")


def report_of(result, options, stdout_bytes):
    columns, rows = result["columns"], result["rows"]
    screen = ["".join(chr(cell & 0xFF) for cell in result["cells"][r * columns:(r + 1) * columns])
              for r in range(rows)]
    state_file = None
    if options.drive_c is not None:
        path = os.path.join(options.drive_c, "YEARKEEP.DAT")
        if os.path.isfile(path) and not os.path.islink(path):
            with open(path, "rb") as state:
                state_file = latin1(state.read())
    year, month, day = result["dosDate"]
    still_waiting = result["stillWaiting"]
    return {
        "exitStatus": None if still_waiting else result["exitCode"] & 0xFF,
        "stillWaiting": still_waiting,
        "rtcBytes": result["rtcBytes"],
        "rtcCalls": result["clockCalls"],
        "dosDate": f"{month:02d}-{day:02d}-{year:04d}",
        "dosDateSets": result["dateSets"],
        "stateFile": state_file,
        "screen": screen,
        "cursor": {"row": result["cursorRow"] + 1, "column": result["cursorColumn"] + 1,
                   "visible": (result["cursorShape"] & 0x2000) == 0},
        "stdout": latin1(stdout_bytes),
        # DOSBox does not count the program's platform operations.
        "calls": None,
        "vectorsLeftChanged": result["vectorChanges"],
        "textMode": result["mode"],
        "criticalErrors": result["criticalErrors"],
        "criticalAnswer": result["lastCriticalAnswer"],
    }


def run(argv):
    options_words, tail_words = split_tail(argv)
    options = parser().parse_args(options_words)
    unsupported = simulator_only_options(argv)
    if unsupported:
        raise UsageError(", ".join(unsupported) + ": shown only on the simulated PC")
    tail = "".join(" " + word for word in tail_words).encode("latin-1")
    if len(tail) > 126:
        raise UsageError("--: the command tail is longer than the 126 characters DOS allows")
    if options.drive_c is not None and not os.path.isdir(options.drive_c):
        raise UsageError(f"--drive-c: '{options.drive_c}' is not an existing folder")

    rtc = clock_bytes(options)
    date = dos_date(options, rtc)
    columns, rows, cursor, screen_text = screen_setup(options)
    type_ahead = keys_of("--type-ahead", options.type_ahead, False)
    keys = keys_of("--keys", options.keys, True)
    if len(type_ahead) > hf.MAX_TYPE_AHEAD or len(keys) > hf.MAX_KEYS:
        raise UsageError("--keys, --type-ahead: more keys than the harness holds")
    version = dos_version_words(options)
    try:
        faults = hf.fault_bits(options.fault)
    except ValueError as error:
        raise UsageError(f"--fault: {error}")

    flags = hf.SCRIPT_KEYS
    if options.dosbox_machine == "hercules":
        if (columns, rows) != (80, 25):
            raise UsageError("--screen: a monochrome adapter shows 80x25 only")
        flags |= hf.MONOCHROME
    if not options.real_clock:
        flags |= hf.SERVE_CLOCK | hf.SERVE_DATE
        if options.rtc_frozen:
            flags |= hf.CLOCK_FROZEN
        if options.dos_writes_clock:
            flags |= hf.DATE_WRITES_CLOCK
    if options.stdin is not None:
        flags |= hf.REDIRECT_INPUT
    if options.stdout is not None:
        flags |= hf.REDIRECT_OUTPUT

    with tempfile.TemporaryDirectory(prefix="yearkeep-dosbox-") as work:
        harness_dir = os.path.join(work, "d")
        os.mkdir(harness_dir)
        shutil.copyfile(options.harness, os.path.join(harness_dir, "HARNESS.EXE"))
        shutil.copyfile(options.exe, os.path.join(harness_dir, "YEARKEEP.EXE"))
        if options.stdin is not None:
            shutil.copyfile(options.stdin, os.path.join(harness_dir, "STDIN.BIN"))
        config = hf.pack_config(options=flags, rtc_bytes=rtc, dos_date=date,
                                max_polls=options.max_polls, type_ahead=type_ahead, keys=keys,
                                columns=columns, rows=rows, cursor=cursor, tail=tail,
                                screen_text=screen_text, faults=faults)
        with open(os.path.join(harness_dir, "HARNESS.CFG"), "wb") as out:
            out.write(config)
        drive_c = os.path.abspath(options.drive_c) if options.drive_c is not None else None
        conf_path = os.path.join(work, "dosbox.conf")
        with open(conf_path, "w") as out:
            out.write(DOSBOX_CONFIG.replace("{machine}", MACHINES[options.dosbox_machine])
                      + autoexec(drive_c, harness_dir, version) + "\n")

        command = ["timeout", "-k", "5", str(DOSBOX_TIMEOUT_SECONDS), options.dosbox, "-conf", conf_path,
                   "-noconsole", "-exit"]
        if options.faketime is not None:
            command = ["faketime", options.faketime] + command
        environment = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
        completed = subprocess.run(command, env=environment, cwd=work, capture_output=True,
                                   stdin=subprocess.DEVNULL)
        result_path = os.path.join(harness_dir, "RESULT.BIN")
        if not os.path.exists(result_path):
            raise RuntimeError(f"DOSBox ended ({completed.returncode}) without a harness result:\n"
                               + completed.stdout.decode(errors="replace")[-2000:])
        with open(result_path, "rb") as result_file:
            try:
                result = hf.parse_result(result_file.read())
            except struct.error as error:
                raise RuntimeError(f"RESULT.BIN is not of this harness: {error}")
        if not result["finished"] and not result["stillWaiting"]:
            raise RuntimeError(f"the harness could not start YEARKEEP.EXE (DOS error "
                               f"{result['execError']})")
        stdout_bytes = result["stdout"]
        if options.stdout is not None:
            with open(os.path.join(harness_dir, "STDOUT.BIN"), "rb") as redirected:
                stdout_bytes = redirected.read()
            with open(options.stdout, "wb") as out:
                out.write(stdout_bytes)
    return report_of(result, options, stdout_bytes)


def screen_text(report):
    lines = [row.rstrip(" ") for row in report["screen"]]
    while lines and not lines[-1]:
        lines.pop()
    return "".join(line + "\n" for line in lines)


def write_outputs(report, argv):
    """What yearkeep-sim gives for a run: the final screen on standard output, the report with
    --report FILE, and the exit status to end with."""
    sys.stdout.write(screen_text(report).encode("latin-1").decode("latin-1"))
    options, _ = split_tail(argv)
    for index, word in enumerate(options):
        if word == "--report" and index + 1 < len(options):
            with open(options[index + 1], "w", encoding="utf-8") as out:
                json.dump(report, out, indent=1)
    return 124 if report["exitStatus"] is None else report["exitStatus"]


def report_run(name, run_of, argv):
    """Runs the machine of a runner NAME and ends as yearkeep-sim does: status 2 for a usage
    error, 3 for a machine that failed, else the run's outputs and status."""
    try:
        report = run_of(argv)
    except UsageError as error:
        print(f"{name}: {error}", file=sys.stderr)
        return 2
    except (RuntimeError, OSError, ValueError) as error:
        print(f"{name}: {error}", file=sys.stderr)
        return 3
    return write_outputs(report, argv)


def main(argv):
    return report_run("run_dosbox", run, argv)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
