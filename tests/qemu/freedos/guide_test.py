#!/usr/bin/env python3
"""Follows the user guide of the DOS release archive on FreeDOS or MS-DOS 4.00 under QEMU: every
command line that YEARKEEP.TXT shows behind its C:\\> prompt (COPY, DATE, TIME, the lines that
put the boot line into an AUTOEXEC.BAT and put the old one back, the hand runs, the ECHO lines
that seed the record, TYPE, DEL, ATTRIB where the floppy has it) runs as it stands, with the
archive's own YEARKEEP.EXE, from a batch file on the machine, and so does the AUTOEXEC.BAT that
those lines make; their results are checked against what the guide says they show and leave.
The lines and the screens are read from the archive's YEARKEEP.TXT, so that the guide and this
test cannot drift apart, and a command line of the guide that no check runs is a failure.
Without the kernel's boot floppy the test is skipped (exit status 77).

    guide_test.py --zip yearkeep-VERSION-dos.zip --host-link HOSTLINK.EXE
                  [--kernel freedos|msdos] [--image FLOPPY]
"""
import argparse
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE, os.path.dirname(HERE), os.path.join(HERE, "..", "..", "dos")]
import compare_with_simulator as compare  # noqa: E402
import disk_images  # noqa: E402
import freedos_machine  # noqa: E402
import run_freedos  # noqa: E402

PROMPT = re.compile(r"^\s+C:\\>(\S.*)$")
# The six numbers of a record, as the file holds them or TYPE shows them.
RECORD = re.compile(r" *" + r" *, *".join([r"(-?\d+)"] * 6) + r" *(\r\n)?")
# The clock that the BIOS falls back to, as the guide's example of a repair shows it.
DAMAGED_CLOCK = [0x20, 0x94, 0x01, 0x15, 0x08, 0x30, 0x12]
DAMAGED_DOS_DATE = (2094, 1, 15)
# A later run of a boot records its own time, some seconds on.
RECORD_SECONDS = 20
# The AUTOEXEC.BAT that the PC has before the installation, as an editor of the time may leave
# it: its last line ended by CR LF and the end-of-file mark 1Ah.
OLD_AUTOEXEC = b"@ECHO OFF\r\nPROMPT $P$G\r\n\x1a"
# Every line that a check's batch files hold, so that a command line of the guide that no check
# runs is found.
BATCH_LINES = set()


class Guide:
    """The parts of YEARKEEP.TXT that the test follows."""

    def __init__(self, text):
        self.lines = text.split("\r\n")
        self.sections = {}
        title = ""
        for index, line in enumerate(self.lines):
            if index + 1 < len(self.lines) and re.fullmatch(r"-{3,}", self.lines[index + 1]):
                title = line
                self.sections[title] = []
            self.sections.setdefault(title, []).append(line)
        self.window = self._window()
        # The command lines that a check leaves out, with the reason it printed.
        self.skipped = set()

    def _window(self):
        for line in self.lines:
            match = re.fullmatch(r"Valid years built into this copy: (\d{4}-\d{4})", line)
            if match:
                return match.group(1)
        raise ValueError("YEARKEEP.TXT names no window")

    def section(self, title):
        if title not in self.sections:
            raise ValueError(f"YEARKEEP.TXT has no section {title!r}")
        return self.sections[title]

    def commands(self, title, first_word=None):
        """The lines to type in a section, in order; those that begin with FIRST_WORD only."""
        found = [m.group(1) for m in map(PROMPT.match, self.section(title)) if m]
        if first_word is not None:
            found = [line for line in found if line.split()[0].upper() == first_word]
        if not found:
            raise ValueError(f"{title}: no command line {first_word or ''}")
        return found

    def commands_not_run(self):
        """The command lines of the guide that no batch file of the checks held and no check
        left out on purpose."""
        every = {m.group(1) for lines in self.sections.values() for m in map(PROMPT.match, lines)
                 if m}
        return sorted(every - BATCH_LINES - self.skipped)

    def autoexec_edit(self):
        """The lines of "Installing" that put the boot line into C:\\AUTOEXEC.BAT: from the copy
        of the old file to the line that adds it back."""
        lines = self.commands("Installing")
        first = next(i for i, line in enumerate(lines) if "AUTOEXEC.OLD" in line)
        last = max(i for i, line in enumerate(lines) if "AUTOEXEC.OLD" in line)
        return lines[first:last + 1]

    def autoexec_lines(self):
        """The lines of the AUTOEXEC.BAT example, @ECHO OFF and the boot line."""
        lines = [line.strip() for line in self.section("Installing")]
        start = lines.index("@ECHO OFF")
        return lines[start:start + 2]

    def hand_run(self, title):
        return self.commands(title, "C:\\YEARKEEP.EXE")[0]

    def boot_line(self):
        """The line of the AUTOEXEC.BAT example that follows @ECHO OFF."""
        lines = [line.strip() for line in self.section("Installing")]
        return lines[lines.index("@ECHO OFF") + 1]

    def log_line(self):
        return next(line.strip() for line in self.section("Checking it works")
                    if line.strip().startswith("C:\\YEARKEEP.EXE") and ">" in line)

    def status_lines(self, title):
        """The program's lines that a section shows, as they stand on the screen."""
        return [line.strip() for line in self.section(title)
                if line.strip().startswith("YEARKEEP.EXE: ")]

    def missing_record_screen(self):
        """The missing-record lines: the first one quoted in the prose, then the numbered ones
        and the prompt."""
        section = self.section("When the record is missing")
        prose = " ".join(line.strip() for line in section)
        first = re.search(r'says "(YEARKEEP\.EXE: [^"]+)"', prose).group(1)
        rest = [line.strip() for line in section
                if re.match(r"\s+\d\. ", line) or line.strip() == "[Press ESC now]"]
        return [first] + ["  " + line if line[0].isdigit() else line for line in rest]


class GuideStep(freedos_machine.Step):
    """A step of the bed with the guide's own lines: BEFORE typed first, then, unless the step
    only reports, the guide's COMMAND in place of the bed's A:\\YEARKEEP.EXE. The bed's clock
    and DOS date are set only with SET_CLOCK (else the clock gives only the boot moment)."""

    def __init__(self, before=(), command=None, set_clock=False, clear=True, **options):
        super().__init__(program=command is not None, **options)
        self.before = list(before)
        self.command = command
        self.set_clock = set_clock
        self.clear = clear


def step_lines(step, index):
    BATCH_LINES.update(step.before)
    if step.command is not None:
        BATCH_LINES.add(step.command)
    lines = list(step.before)
    if step.clear:
        lines.append("CLS")
    if not step.program:
        return lines + ["A:\\HOSTLINK.EXE R -"]
    prepare = ["A:\\HOSTLINK.EXE", "P"]
    if step.set_clock:
        year, month, day = step.dos_date
        prepare += [f"D={month:02d}{day:02d}{year:04d}",
                    "C=" + "".join(f"{b:02X}" for b in step.clock[:4]),
                    "T=" + "".join(f"{b:02X}" for b in step.clock[4:])]
    # The status in S, as every shell can take it (MS-DOS's COMMAND.COM has no %ERRORLEVEL%).
    return (lines + ["SET S=0", " ".join(prepare), step.command,
                     f"IF NOT ERRORLEVEL 1 GOTO STATUS{index}"]
            + freedos_machine.status_lines() + [f":STATUS{index}", "A:\\HOSTLINK.EXE R %S%"])


def boot(work, image, programs, segments, files=None):
    """Runs the segments on a fresh machine with an empty C: (or FILES); returns the results and
    a reader of the files left on C:. IMAGE is the kernel's name and its boot floppy."""
    kernel, floppy = image
    os.makedirs(work)
    hard_disk = os.path.join(work, "c.img")
    disk_images.make_hard_disk(hard_disk)
    disk_images.fill_drive(hard_disk, files or {})
    machine = freedos_machine.Boot(work, floppy, programs, segments, hard_disk=hard_disk,
                                   kernel=kernel)
    disk_images.put_file(machine.floppy, "AUTOEXEC.BAT",
                         freedos_machine.autoexec(segments, step_lines))
    results = machine.run()
    return results, lambda name: disk_images.read_file(hard_disk, name, work)


def rows(result):
    """The screen's rows without trailing blanks, trailing empty rows dropped."""
    shown = [row.rstrip(" ") for row in result.get("screen") or []]
    while shown and not shown[-1]:
        shown.pop()
    return shown


def first_row(result):
    return (rows(result) or [""])[0]


class Findings:
    def __init__(self, name):
        self.name = name
        self.found = []

    def check(self, condition, message):
        if not condition:
            self.found.append(message)

    def screen(self, result, wanted, what):
        shown = rows(result)
        self.check(shown == wanted, f"{what}: the screen shows {shown!r}, the guide {wanted!r}")

    def status(self, result, what):
        self.check(result.get("status") == 0 and not result.get("stillWaiting"),
                   f"{what}: status {result.get('status')}, still waiting "
                   f"{result.get('stillWaiting')}")

    def record(self, text, date, what, time=None):
        """TEXT is the record of DATE (year, month, day), at TIME (hour, minute, second) give
        or take RECORD_SECONDS."""
        match = RECORD.fullmatch(text or "")
        if not match:
            self.found.append(f"{what}: no record but {text!r}")
            return
        values = [int(value) for value in match.groups()[:6]]
        self.check(tuple(values[:3]) == date, f"{what}: the record {text!r}, not of {date}")
        if time is not None:
            seconds = lambda h, m, s: h * 3600 + m * 60 + s  # noqa: E731
            self.check(0 <= seconds(*values[3:]) - seconds(*time) <= RECORD_SECONDS,
                       f"{what}: the record {text!r}, not at {time}")


def installing(guide, image, programs, work, floppy_files):
    """Installing step by step on a PC whose clock shows 2094 and whose C:\\AUTOEXEC.BAT is
    OLD_AUTOEXEC: COPY, DATE, TIME and the hand run, which writes the first record; TYPE shows
    it; the guide's lines make the new AUTOEXEC.BAT, which at the next start says what
    "Checking it works" shows, as the boot line does through its log; the lines of
    "Uninstalling" put the old AUTOEXEC.BAT back (ATTRIB -R a record made read-only, where the
    floppy has ATTRIB) and take the program and its record away."""
    f = Findings("installing")
    copy, date, time_line = (guide.commands("Installing", word)[0]
                             for word in ("COPY", "DATE", "TIME"))
    typed = guide.commands("Checking it works", "TYPE")[0]
    log_line = guide.log_line()
    log_name = log_line.split(">")[1].strip()
    uninstalling = guide.commands("Uninstalling")
    attrib = [line for line in uninstalling if line.split()[0].upper() == "ATTRIB"]
    if attrib and not {"ATTRIB.COM", "ATTRIB.EXE"} & floppy_files:
        print(f"SKIP {attrib}: the floppy has no ATTRIB, as the guide says it may be")
        guide.skipped.update(attrib)
        attrib = []
    elif attrib:
        # The record made read-only, which the guide's ATTRIB line clears before the DEL.
        attrib = ["ATTRIB +R C:\\YEARKEEP.DAT"] + attrib
    restore = [line for line in uninstalling if "AUTOEXEC" in line]
    deletes = [line for line in uninstalling if line not in restore
               and line.split()[0].upper() == "DEL"]
    boot_clock = dict(clock=DAMAGED_CLOCK)
    segments = [
        [GuideStep([copy, date, time_line], guide.hand_run("Installing"), **boot_clock),
         GuideStep(["CLS", typed], clear=False),
         GuideStep(guide.autoexec_edit() + ["CLS", "TYPE C:\\AUTOEXEC.BAT"], clear=False)],
        [GuideStep([], "CALL C:\\AUTOEXEC.BAT"),
         GuideStep([], log_line),
         GuideStep(["CLS", "TYPE " + log_name], clear=False),
         GuideStep(restore + attrib + deletes)],
    ]
    results, read = boot(work, image, programs, segments,
                         {"AUTOEXEC.BAT": OLD_AUTOEXEC.decode("latin-1")})
    f.check(len(results) == 7, f"{len(results)} of 7 steps ran")
    if len(results) < 7:
        return f.found
    hand, shown_record, edited, next_start, logged, log_shown, uninstalled = results
    f.status(hand, "the hand run")
    hand_rows = rows(hand)
    window_line = f"Dates outside {guide.window} are assumed to be invalid; repairs are attempted !."
    f.check(len(hand_rows) == 17 and hand_rows[10] == window_line,
            f"the hand run's help line 10: {hand_rows[10:11]!r}, not {window_line!r}")
    f.check(hand_rows[-1:] == [guide.status_lines("Installing")[-1]],
            f"the hand run ends with {hand_rows[-1:]!r}")
    f.record(first_row(shown_record), (2026, 1, 15), "TYPE C:\\YEARKEEP.DAT", (8, 30, 0))
    old_lines = OLD_AUTOEXEC.split(b"\x1a")[0].decode("ascii").split("\r\n")[:-1]
    f.screen(edited, guide.autoexec_lines() + old_lines, "TYPE of the new AUTOEXEC.BAT")
    checking = guide.status_lines("Checking it works")
    f.status(next_start, "the new AUTOEXEC.BAT at the next start")
    f.screen(next_start, checking, "the new AUTOEXEC.BAT at the next start")
    f.status(logged, "the boot line with its log")
    f.check(not any(row.startswith("YEARKEEP.EXE") for row in rows(logged)),
            f"the boot line with its log shows {rows(logged)!r}")
    f.screen(log_shown, checking, "TYPE of the log")
    f.check(uninstalled.get("status") is None, "the uninstall step")
    f.check(read("AUTOEXEC.BAT") == OLD_AUTOEXEC,
            f"after Uninstalling C:\\AUTOEXEC.BAT holds {read('AUTOEXEC.BAT')!r}")
    for name in ("YEARKEEP.EXE", "YEARKEEP.DAT", "AUTOEXEC.OLD"):
        f.check(read(name) is None, f"after Uninstalling C:\\{name} is still there")
    return f.found


def seeding(guide, image, programs, work):
    """Seeding by hand on a clock that shows 2094: each ECHO line of the guide writes a record
    from which the guide's hand run repairs the year with the lines the guide shows."""
    f = Findings("seeding")
    copy = guide.commands("Installing", "COPY")[0]
    echoes = guide.commands("Seeding the record by hand", "ECHO")
    typed = guide.commands("Checking it works", "TYPE")[0]
    run = guide.hand_run("Seeding the record by hand")
    damaged = dict(clock=DAMAGED_CLOCK, dos_date=DAMAGED_DOS_DATE, set_clock=True)
    segment = []
    for number, echo in enumerate(echoes):
        segment.append(GuideStep(([copy] if number == 0 else []) + [echo], run, **damaged))
        segment.append(GuideStep(["CLS", typed], clear=False))
    results, read = boot(work, image, programs, [segment])
    f.check(len(results) == len(segment), f"{len(results)} of {len(segment)} steps ran")
    wanted = [freedos_machine_title(guide)] + guide.status_lines("Seeding the record by hand")
    for number, echo in enumerate(echoes):
        if 2 * number + 1 >= len(results):
            break
        repaired, shown = results[2 * number], results[2 * number + 1]
        f.status(repaired, echo)
        f.screen(repaired, wanted, f"the hand run after {echo}")
        f.check(repaired.get("bios", [])[:4] == [0x20, 0x26, 0x01, 0x15],
                f"after {echo}: the clock {repaired.get('bios')}")
        f.record(first_row(shown), (2026, 1, 15), f"TYPE after {echo}", (8, 30, 12))
    f.record((read("YEARKEEP.DAT") or b"").decode("latin-1"), (2026, 1, 15), "the last record")
    return f.found


def missing_record(guide, image, programs, work):
    """The boot line without a record shows the guide's missing-record screen; ESC, DATE,
    TIME and the hand run, as the guide says, end with a record."""
    f = Findings("missing record")
    copy, date, time_line = (guide.commands("Installing", word)[0]
                             for word in ("COPY", "DATE", "TIME"))
    segment = [
        GuideStep([copy], guide.boot_line(), clock=DAMAGED_CLOCK, dos_date=DAMAGED_DOS_DATE,
                  set_clock=True, keys=["ESC"]),
        GuideStep([date, time_line], guide.hand_run("Installing")),
    ]
    results, read = boot(work, image, programs, [segment])
    f.check(len(results) == 2, f"{len(results)} of 2 steps ran")
    if len(results) < 2:
        return f.found
    missing, hand = results
    f.status(missing, "the boot line without a record")
    f.screen(missing, [freedos_machine_title(guide)] + guide.missing_record_screen(),
             "the boot line without a record")
    f.status(hand, "the hand run after ESC, DATE and TIME")
    f.check(rows(hand)[-1:] == [guide.status_lines("Installing")[-1]],
            f"the hand run after ESC, DATE and TIME ends with {rows(hand)[-1:]!r}")
    f.record((read("YEARKEEP.DAT") or b"").decode("latin-1"), (2026, 1, 15),
             "the record after the missing-record steps", (8, 30, 0))
    return f.found


def freedos_machine_title(guide):
    return guide.status_lines("Checking it works")[0]


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--zip", required=True, help="the DOS release archive")
    p.add_argument("--host-link", required=True)
    p.add_argument("--kernel", choices=sorted(freedos_machine.KERNELS), default="freedos")
    p.add_argument("--image", default="")
    options = p.parse_args()
    kernel = options.kernel
    floppy = compare.image_or_none(options.image, kernel)
    if floppy is None:
        print(f"SKIP: no {freedos_machine.KERNELS[kernel]['name']} boot floppy: "
              + run_freedos.how_to_provide_an_image(kernel))
        return compare.SKIPPED
    image = (kernel, floppy)
    with tempfile.TemporaryDirectory(prefix=f"yearkeep-{kernel}-guide-") as work:
        with zipfile.ZipFile(options.zip) as archive:
            guide = Guide(archive.read("YEARKEEP.TXT").decode("ascii"))
            exe = os.path.join(work, "YEARKEEP.EXE")
            with open(exe, "wb") as out:
                out.write(archive.read("YEARKEEP.EXE"))
        programs = {"YEARKEEP.EXE": exe, "HOSTLINK.EXE": options.host_link}
        floppy_files = disk_images_listing(floppy, work)
        checks = {
            "installing": lambda *where: installing(*where, floppy_files),
            "seeding": seeding,
            "missing record": missing_record,
        }
        failed = 0
        with concurrent.futures.ThreadPoolExecutor(max_workers=len(checks)) as pool:
            futures = {name: pool.submit(check, guide, image, programs, os.path.join(work, name))
                       for name, check in checks.items()}
            for name, future in futures.items():
                try:
                    found = future.result()
                except (RuntimeError, OSError, ValueError) as error:
                    found = [str(error)]
                print(("FAIL " if found else "PASS ") + name)
                for finding in found:
                    print(f"    {finding}")
                failed += bool(found)
        not_run = guide.commands_not_run()
        for line in not_run:
            print(f"FAIL {line}: YEARKEEP.TXT shows it, and no check runs it")
    print(f"{len(checks) - failed} passed, {failed} failed, {len(not_run)} command lines not run")
    return 1 if failed or not_run else 0


def disk_images_listing(image, work):
    """The file names in the root of the boot floppy."""
    floppy = os.path.join(work, "listing.img")
    disk_images.copy_floppy(image, floppy)
    listing = subprocess.run(["mdir", "-b", "-i", floppy, "::/"], capture_output=True,
                             check=True).stdout.decode("latin-1")
    return {line.strip().rsplit("/", 1)[-1].upper() for line in listing.splitlines()}


if __name__ == "__main__":
    sys.exit(main())
