#!/usr/bin/env python3
"""Runs YEARKEEP.EXE on a real DOS kernel (FreeDOS or MS-DOS 4.00) under QEMU and reports the run
as yearkeep-sim does: the options of yearkeep-sim that a real machine can take, the final screen
on standard output, the same JSON report with --report FILE, and the same exit status.

    run_freedos.py --exe YEARKEEP.EXE --host-link HOSTLINK.EXE [--kernel freedos|msdos]
                   [--image FLOPPY] [yearkeep-sim options] [-- TAIL...]

The machine boots the kernel's floppy (--image, else YEARKEEP_FREEDOS_IMAGE or
YEARKEEP_MSDOS_IMAGE) with --drive-c's
files on a FAT16 hard disk, its clock set to --rtc and --rtc-time (with QEMU's -rtc base= for
the boot, and again by HOSTLINK.EXE just before the run; clock bytes of no real moment are
written into the held clock's registers), the DOS date to --dos-date or to the clock's date,
--screen-file shown with the cursor at --cursor. --keys are typed through QEMU's
keyboard, each once the run waits for a key. Afterwards YEARKEEP.DAT is copied back into the
--drive-c folder. On FreeDOS --dos-version becomes the kernel's VERSION= setting in CONFIG.SYS;
MS-DOS 4.00 reports only its own 4.00. --bios bochs runs the machine on Bochs with its own BIOS
(bochs_machine) in place of QEMU and SeaBIOS. What only the simulated PC can show (file faults, a
dead clock, the break-check counters) is a usage error here."""
import argparse
import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE, os.path.dirname(HERE), os.path.join(os.path.dirname(HERE), "..", "dos")]
import disk_images  # noqa: E402
import freedos_machine  # noqa: E402
import run_dosbox  # noqa: E402

UsageError = run_dosbox.UsageError
IMAGE_VARIABLE = freedos_machine.KERNELS["freedos"]["image_variable"]


def how_to_provide_an_image(kernel="freedos"):
    variable = freedos_machine.KERNELS[kernel]["image_variable"]
    name = freedos_machine.KERNELS[kernel]["name"]
    return (f"set {variable} (environment or CMake cache) to a {name} boot floppy image; "
            "doc/testing.md says where to get one")


HOW_TO_PROVIDE_AN_IMAGE = how_to_provide_an_image()
# The options of yearkeep-sim that a real machine cannot take, and why.
SIMULATOR_ONLY = {
    "--break-at": "counts the program's own break checks",
    "--pause-at": "counts the program's own break checks",
    "--rtc-frozen": "a dead clock is not one QEMU emulates",
    "--fault": "file faults are brought about by a simulated DOS",
}
SHELL_CHARACTERS = "<>|%"
# --screen's sizes as HOSTLINK.EXE sets them: the boot's 80x25, 40x25 and 80x50.
TEXT_MODES = {None: None, "80x25": None, "40x25": "40", "80x50": "50"}


def unsupported_reason(argv, kernel="freedos"):
    """Why a real machine with this kernel cannot take these yearkeep-sim arguments, or None."""
    options, tail = run_dosbox.split_tail(argv)
    for word in options:
        name = word.split("=")[0]
        if name in SIMULATOR_ONLY:
            return f"{name}: {SIMULATOR_ONLY[name]}"
    simulator = argparse.ArgumentParser(add_help=False, allow_abbrev=False)
    run_dosbox.add_simulator_options(simulator)
    options = simulator.parse_known_args(options)[0]
    version = freedos_machine.KERNELS[kernel]["version"]
    if version is not None and options.dos_version not in (None, version):
        return (f"--dos-version: {freedos_machine.KERNELS[kernel]['name']} reports its own "
                "version only")
    if options.screen not in TEXT_MODES:
        return "--screen: the FreeDOS machine shows the text modes 80x25, 40x25 and 80x50"
    try:
        run_dosbox.clock_bytes(options)
    except UsageError as error:
        return str(error)
    text = " ".join(tail)
    if any(character in text for character in SHELL_CHARACTERS):
        return "the command tail holds characters the shell takes for itself"
    if len(text) + len(" A:\\YEARKEEP.EXE") > 126:
        return "the command tail does not fit the shell's command line with the program's name"
    return None


def parser():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0], allow_abbrev=False)
    p.add_argument("--exe", required=True, help="YEARKEEP.EXE")
    p.add_argument("--host-link", required=True, help="HOSTLINK.EXE")
    p.add_argument("--kernel", choices=sorted(freedos_machine.KERNELS), default="freedos",
                   help="the DOS kernel of the boot floppy")
    p.add_argument("--bios", choices=("seabios", "bochs"), default="seabios",
                   help="QEMU with SeaBIOS, or Bochs with its own BIOS")
    p.add_argument("--image", help="the boot floppy (default: $YEARKEEP_FREEDOS_IMAGE or "
                   "$YEARKEEP_MSDOS_IMAGE, after --kernel)")
    run_dosbox.add_simulator_options(p)
    return p


def checked_keys(option, text, hook_keys_allowed):
    tokens = text.split(",") if text else []
    run_dosbox.keys_of(option, text, hook_keys_allowed)
    try:
        for token in tokens:
            freedos_machine.sendkey_name(token)
    except ValueError as error:
        raise UsageError(f"{option}: {error}")
    return tokens


def vector_changes(before, after):
    changes = []
    if before is None or after is None:
        return changes
    for old, new in zip(before.split(","), after.split(",")):
        if old != new:
            changes.append({"vector": int(old[:2], 16), "before": old[3:], "after": new[3:]})
    return changes


def step_of(options, tail_words):
    tail = "".join(" " + word for word in tail_words).encode("latin-1")
    clock = run_dosbox.clock_bytes(options)
    screen = None
    cursor = None
    if options.screen_file is not None:
        with open(options.screen_file, "rb") as lines:
            screen = lines.read()
    columns, rows = (40, 25) if options.screen == "40x25" else (
        (80, 50) if options.screen == "80x50" else (80, 25))
    if options.cursor is not None:
        cursor = tuple(run_dosbox.numbers("--cursor", options.cursor, r"(\d{1,3}),(\d{1,3})"))
        if not (1 <= cursor[0] <= rows and 1 <= cursor[1] <= columns):
            raise UsageError("--cursor: the position lies outside the screen")
        screen = screen if screen is not None else b""
    stdin = None
    if options.stdin is not None:
        with open(options.stdin, "rb") as source:
            stdin = source.read()
    return freedos_machine.Step(
        tail=tail, keys=checked_keys("--keys", options.keys, True),
        type_ahead=checked_keys("--type-ahead", options.type_ahead, False), stdin=stdin,
        stdout_drive="A" if options.stdout is not None else None, clock=clock,
        dos_date=run_dosbox.dos_date(options, clock), screen=screen, cursor=cursor,
        text_mode=TEXT_MODES[options.screen])


def report_of(result, state_file, stdout_bytes, clock_held):
    return {
        "exitStatus": result["status"],
        "stillWaiting": result["stillWaiting"],
        "rtcBytes": result["bios"],
        # What the program asked of the BIOS and of DOS is not seen from outside the machine.
        "rtcCalls": None,
        "dosDate": result["dos"],
        "dosDateSets": None,
        "stateFile": None if state_file is None else state_file.decode("latin-1"),
        "screen": result["screen"],
        "cursor": result["cursor"],
        "stdout": None if stdout_bytes is None else stdout_bytes.decode("latin-1"),
        "calls": None,
        "vectorsLeftChanged": vector_changes(result["vectorsBefore"], result["vectorsAfter"]),
        "textMode": result["textMode"],
        "cmosBytes": result["cmos"],
        # The clock was held still to keep bytes of no real moment (until SeaBIOS's function
        # 05h lets it run again and QEMU makes a moment of what it holds).
        "clockHeld": clock_held,
    }


def run(argv):
    options_words, tail_words = run_dosbox.split_tail(argv)
    options = parser().parse_args(options_words)
    reason = unsupported_reason(argv, options.kernel)
    if reason is not None:
        raise UsageError(reason)
    kernel = freedos_machine.KERNELS[options.kernel]
    options.image = options.image or os.environ.get(kernel["image_variable"])
    if not options.image:
        raise UsageError(f"no {kernel['name']} boot floppy: "
                         + how_to_provide_an_image(options.kernel))
    if not os.path.isfile(options.image):
        raise UsageError(f"--image: '{options.image}' is not a file")
    if options.drive_c is not None and not os.path.isdir(options.drive_c):
        raise UsageError(f"--drive-c: '{options.drive_c}' is not an existing folder")
    step = step_of(options, tail_words)
    with tempfile.TemporaryDirectory(prefix="yearkeep-freedos-") as work:
        hard_disk = None
        if options.drive_c is not None:
            hard_disk = os.path.join(work, "c.img")
            disk_images.make_hard_disk(hard_disk)
            disk_images.fill_drive(hard_disk, folder_files(options.drive_c))
        boot = freedos_machine.Boot(work, options.image,
                                    {"YEARKEEP.EXE": options.exe, "HOSTLINK.EXE": options.host_link},
                                    [[step]], hard_disk=hard_disk,
                                    dos_version=options.dos_version, kernel=options.kernel,
                                    bios=options.bios)
        result, = boot.run()
        state_file = None
        if hard_disk is not None:
            state_file = disk_images.read_file(hard_disk, "YEARKEEP.DAT", work)
            copy_back(options.drive_c, state_file)
        stdout_bytes = None
        if options.stdout is not None:
            stdout_bytes = boot.redirected_output(0, "A") or b""
            with open(options.stdout, "wb") as out:
                out.write(stdout_bytes)
    return report_of(result, state_file, stdout_bytes, step.hold_clock)


def folder_files(folder):
    """The folder's files and subfolders as disk_images.fill_drive takes them."""
    files = {}
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if os.path.isdir(path):
            files[name + "/"] = ""
        else:
            with open(path, "rb") as source:
                files[name] = source.read().decode("latin-1")
    return files


def copy_back(folder, state_file):
    path = os.path.join(folder, "YEARKEEP.DAT")
    if state_file is not None:
        with open(path, "wb") as out:
            out.write(state_file)
    elif os.path.isfile(path):
        os.remove(path)


def main(argv):
    return run_dosbox.report_run("run_freedos", run, argv)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
