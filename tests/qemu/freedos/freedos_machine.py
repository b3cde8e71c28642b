"""One boot of a DOS machine under QEMU (SeaBIOS, the emulated CMOS clock and keyboard
controller, a virtio disk as C:) or under Bochs (its own BIOS, an IDE disk as C:;
bochs_machine) that runs YEARKEEP.EXE one or more times and watches each run from the host. The
kernel is the boot floppy's: FreeDOS (kernel 2040, FreeCOM) or MS-DOS 4.00 (IO.SYS, MSDOS.SYS,
COMMAND.COM); the bed drives both through the same AUTOEXEC.BAT.

A boot is a list of segments, each a list of steps, with a warm restart (`system_reset` on the
monitor) between two segments. AUTOEXEC.BAT on the floppy runs the steps; HOSTLINK.EXE, the bed's
own program, prepares each run (type-ahead, screen, DOS date, clock) and afterwards reports the
status, the clock and the interrupt vectors on the debug console (port E9h), then waits for a
key while the runner reads the screen through the monitor (on Bochs, its debugger)."""
import datetime
import os
import time

import bochs_machine
import disk_images
import qemu_machine

# The DOS kernels of the boot floppies: the variable that names each floppy, and the DOS
# version the kernel reports (None: the VERSION= of CONFIG.SYS chooses it).
KERNELS = {
    "freedos": {"name": "FreeDOS", "image_variable": "YEARKEEP_FREEDOS_IMAGE",
                "version": None},
    "msdos": {"name": "MS-DOS 4.00", "image_variable": "YEARKEEP_MSDOS_IMAGE",
              "version": "4.00"},
}

POLL_SECONDS = 0.05
# The program waits for a key behind one of these prompts, at the cursor.
WAIT_PROMPTS = ("[Press ESC now]", "Hit any key to return to system")
# Keys are typed once the prompt's screen has not changed for this long.
SETTLED_SECONDS = 0.3
# With standard output redirected the prompts are not on the screen: keys then wait this long.
START_SECONDS = 3.0
# A run that has had all its keys and stays at its prompt for this long is still waiting.
STILL_WAITING_SECONDS = 2.5
STEP_TIMEOUT_SECONDS = 30
# A boot that has not reached AUTOEXEC.BAT by then, on a busy host, is started again; so is one
# whose QEMU ended before that.
BOOT_TIMEOUT_SECONDS = 12
BOOT_ATTEMPTS = 3
# A warm restart is not started again: it may take the whole disk timeout.
RESTART_TIMEOUT_SECONDS = 60
# The first characters of a screen row that a break during its writing watches, and the time
# a key takes from QEMU's keyboard to the program's hook (sendkey holds it 100 ms).
WATCHED_ROW_BYTES = 64
KEY_THROUGH_SECONDS = 0.4

# Statuses tried on one FOR line of AUTOEXEC.BAT: the line stays under the 127 characters of a
# batch line.
STATUSES_PER_LINE = 20

# The keys of yearkeep-sim's KEYS lists as QEMU's sendkey names them.
NAMED_KEYS = {
    "ESC": "esc", "ENTER": "ret", "SPACE": "spc", "TAB": "tab", "BACKSPACE": "backspace",
    "UP": "up", "DOWN": "down", "LEFT": "left", "RIGHT": "right", "HOME": "home", "END": "end",
    "PGUP": "pgup", "PGDN": "pgdn", "INS": "insert", "DEL": "delete", "CTRL-C": "ctrl-c",
    "CTRL-BREAK": "ctrl-pause", "CTRL-NUMLOCK": "ctrl-num_lock", "COMMA": "comma",
}
NAMED_KEYS.update({f"F{number}": f"f{number}" for number in range(1, 13)})
_PUNCTUATION = {"-": "minus", "=": "equal", "[": "bracket_left", "]": "bracket_right",
                ";": "semicolon", "'": "apostrophe", "`": "grave_accent", "\\": "backslash",
                ",": "comma", ".": "dot", "/": "slash", " ": "spc"}
_SHIFTED = {"!": "1", "@": "2", "#": "3", "$": "4", "%": "5", "^": "6", "&": "7", "*": "8",
            "(": "9", ")": "0", "_": "minus", "+": "equal", "{": "bracket_left",
            "}": "bracket_right", ":": "semicolon", '"': "apostrophe", "~": "grave_accent",
            "|": "backslash", "<": "comma", ">": "dot", "?": "slash"}


def sendkey_name(token):
    """QEMU's name of one key token; ValueError for a token that is no key."""
    if len(token) == 1:
        if token.islower() or token.isdigit():
            return token
        if token.isupper():
            return "shift-" + token.lower()
        if token in _PUNCTUATION:
            return _PUNCTUATION[token]
        if token in _SHIFTED:
            return "shift-" + _SHIFTED[token]
    if token.upper() in NAMED_KEYS:
        return NAMED_KEYS[token.upper()]
    raise ValueError(f"unknown key '{token}'")


class StepTimeout(RuntimeError):
    pass


class MachineEnded(RuntimeError):
    pass


class Step:
    """One run of YEARKEEP.EXE (or, with program False, only HOSTLINK's report).

    clock: the seven clock bytes (packed BCD) to set before the run, or None to keep the clock;
    dos_date: (year, month, day) to set before it, or None; screen: the screen's text at start
    (bytes) with cursor (row, column); stdout_drive: "A" or "C" to redirect standard output to
    STDOUT.TXT there; stdin: bytes of redirected standard input."""

    def __init__(self, tail=b"", keys=(), type_ahead=(), stdin=None, stdout_drive=None,
                 clock=None, dos_date=None, screen=None, cursor=None, program=True,
                 break_on_row=None, text_mode=None):
        self.tail = tail
        self.keys = list(keys)
        self.type_ahead = list(type_ahead)
        self.stdin = stdin
        self.stdout_drive = stdout_drive
        self.clock = clock
        self.dos_date = dos_date
        self.screen = screen
        self.cursor = cursor
        self.program = program
        # Ctrl+Break is pressed while the program writes the first character of this screen row
        # (the first step of a boot only).
        self.break_on_row = break_on_row
        # "40" for 40x25, "50" for 80x50, None for the boot's 80x25.
        self.text_mode = text_mode

    @property
    def hold_clock(self):
        """The clock is held still with its bytes as given, for bytes that are no real moment."""
        return self.clock is not None and clock_text(self.clock) is None


def _hex(values):
    return "".join(f"{value:02X}" for value in values)


def _run_lines(step, index):
    lines = []
    if step.program:
        prepare = ["A:\\HOSTLINK.EXE", "P"]
        if step.type_ahead:
            prepare.append(f"K={len(step.type_ahead)}")
        if step.text_mode is not None:
            prepare.append(f"M={step.text_mode}")
        if step.screen is not None:
            row, column = step.cursor or (1, 1)
            prepare.append(f"S={row},{column}")
        if step.dos_date is not None:
            year, month, day = step.dos_date
            prepare.append(f"D={month:02d}{day:02d}{year:04d}")
        if step.clock is not None:
            prepare += [f"C={_hex(step.clock[:4])}", f"T={_hex(step.clock[4:])}"]
            if step.hold_clock:
                prepare.append("H=1")
        command = "A:\\YEARKEEP.EXE" + step.tail.decode("latin-1")
        if step.stdin is not None:
            command += f" <A:\\STDIN{index}.TXT"
        if step.stdout_drive is not None:
            command += f" >{step.stdout_drive}:\\STDOUT{index}.TXT"
        lines += ["CLS", "SET S=0", " ".join(prepare), command,
                  f"IF NOT ERRORLEVEL 1 GOTO STATUS{index}"] + status_lines()
        lines += [f":STATUS{index}", "A:\\HOSTLINK.EXE R %S%"]
    else:
        lines.append("A:\\HOSTLINK.EXE R -")
    return lines


def status_lines():
    """Batch lines that put the exit status of the line before them into the variable S, in
    every shell: MS-DOS's COMMAND.COM has no %ERRORLEVEL%, and IF ERRORLEVEL n holds for every
    status from n on, so the last n of 1 to 255 that holds is the status. The shell's internal
    commands leave the status alone."""
    lines = []
    for first in range(1, 256, STATUSES_PER_LINE):
        numbers = " ".join(str(n) for n in range(first, min(first + STATUSES_PER_LINE, 256)))
        lines.append(f"FOR %%N IN ({numbers}) DO IF ERRORLEVEL %%N SET S=%%N")
    return lines


def autoexec(segments, step_lines=_run_lines, key_feeder=False):
    """The AUTOEXEC.BAT of the segments, each step's lines from STEP_LINES(step, index);
    key_feeder: HOSTLINK's resident key feeder is installed first (a machine whose keyboard the
    runner cannot type on)."""
    lines = ["@ECHO OFF"]
    if key_feeder:
        lines.append("A:\\HOSTLINK.EXE K")
    if len(segments) > 1:
        lines.append("A:\\HOSTLINK.EXE B")
        for number in range(len(segments) - 1, 0, -1):
            lines.append(f"IF ERRORLEVEL {number} GOTO BOOT{number}")
    index = 0
    for number, segment in enumerate(segments):
        if number > 0:
            lines.append(f":BOOT{number}")
        for step in segment:
            lines += step_lines(step, index)
            index += 1
        lines.append("GOTO DONE")
    lines.append(":DONE")
    return ("\r\n".join(lines) + "\r\n").encode("latin-1")


def clock_text(clock):
    """QEMU's -rtc base= text for seven clock bytes, or None when they are no real moment."""
    if any((byte >> 4) > 9 or (byte & 0xF) > 9 for byte in clock):
        return None
    century, year, month, day, hour, minute, second = [(b >> 4) * 10 + (b & 0xF) for b in clock]
    try:
        moment = datetime.datetime(century * 100 + year, month, day, hour, minute, second)
    except ValueError:
        return None
    return moment.strftime("%Y-%m-%dT%H:%M:%S")


def _bytes_field(text):
    return [int(part, 16) for part in text.split(",")]


def parse_line(line):
    """A HOSTLINK line as a dictionary: kind (GO, END, READY, REFUSED) and its fields."""
    words = line.split()
    fields = {"kind": words[1]}
    for word in words[2:]:
        name, _, value = word.partition("=")
        fields[name] = value
    if "bios" in fields:
        fields["bios"] = _bytes_field(fields["bios"])
        fields["cmos"] = _bytes_field(fields["cmos"])
    return fields


class Boot:
    """Boots the machine, follows the steps and gives one result per step:
    {"status", "stillWaiting", "bios", "cmos", "dos", "vectorsBefore", "vectorsAfter",
    "screen" (rows), "cursor", "textMode"}; then the files left on the disks."""

    def __init__(self, work, floppy, programs, segments, hard_disk=None, read_only=False,
                 cpu=None, dos_version=None, disk_arguments=None, kernel="freedos",
                 bios="seabios"):
        self.work = work
        self.kernel = kernel
        self.bios = bios
        self.disk_arguments = disk_arguments
        self.floppy = os.path.join(work, "a.img")
        self.hard_disk = hard_disk
        self.segments = segments
        self.debug_log = os.path.join(work, "debugcon.log")
        disk_images.copy_floppy(floppy, self.floppy)
        for name, path in programs.items():
            with open(path, "rb") as program:
                disk_images.put_file(self.floppy, name, program.read())
        disk_images.put_file(self.floppy, "AUTOEXEC.BAT",
                             autoexec(segments, key_feeder=bios == "bochs"))
        if dos_version is not None and dos_version != KERNELS[kernel]["version"]:
            if KERNELS[kernel]["version"] is not None:
                raise ValueError(f"{KERNELS[kernel]['name']} reports no other DOS version")
            # The kernel reports another DOS version for the whole boot.
            config = disk_images.read_file(self.floppy, "CONFIG.SYS", work, 0) or b""
            disk_images.put_file(self.floppy, "CONFIG.SYS",
                                 f"VERSION={dos_version}\r\n".encode("ascii") + config)
        steps = [step for segment in segments for step in segment]
        for index, step in enumerate(steps):
            if step.stdin is not None:
                disk_images.put_file(self.floppy, f"STDIN{index}.TXT", step.stdin)
            if step.screen is not None:
                disk_images.put_file(self.floppy, "SCREEN.TXT", step.screen)
        clock = next((clock_text(step.clock) for step in steps if step.clock is not None),
                     None)
        self.gdb_path = os.path.join(work, "gdb.sock")
        self.reset_log = os.path.join(work, "resets.log")
        if bios == "bochs":
            if read_only:
                raise ValueError("Bochs's hard disks have no read-only mode")
            geometry = None
            if hard_disk is not None:
                geometry = (os.path.getsize(hard_disk) // (16 * 63 * 512), 16, 63)
            cmos = os.path.join(work, "cmos.bin")
            with open(cmos, "wb") as out:
                out.write(bochs_machine.cmos_image(bochs_machine.boot_moment(clock), geometry))
            self.machine = bochs_machine.Machine(work, self.debug_log, bochs_machine.configuration(
                self.floppy, hard_disk, geometry, cmos, cpu))
        else:
            self.machine = self._qemu_machine(segments, hard_disk, read_only, clock, cpu)
        self.lines_seen = 0

    def _qemu_machine(self, segments, hard_disk, read_only, clock, cpu):
        steps = [step for segment in segments for step in segment]
        arguments = ["-display", "none", "-m", "4", "-net", "none", "-boot", "a",
                     "-drive", f"if=floppy,index=0,format=raw,file={self.floppy}",
                     # The keyboard controller hands over one byte of a key's scan codes at a
                     # time, as a keyboard's serial line does: a hook on interrupt 9 that reads
                     # port 60h before the BIOS does would otherwise make the BIOS read the
                     # next byte of a Ctrl+Break (E0 46 E0 C6) in place of the Ctrl code.
                     "-global", "i8042.kbd-throttle=on",
                     "-debugcon", f"file:{self.debug_log}",
                     "-global", "isa-debugcon.iobase=0xe9"]
        if hard_disk is not None:
            # C: is a virtio disk, which SeaBIOS serves through INT 13h as it does an IDE one:
            # QEMU's IDE disk cannot be read-only, and SeaBIOS's IDE driver now and then sits
            # out its 32-second timeout in the kernel's first disk call when the host is busy.
            drive = f"if=virtio,format=raw,file={hard_disk}"
            # disk_arguments attach C: in another way (for instance through a block driver that
            # records its writes).
            arguments += self.disk_arguments or ["-drive",
                                                 drive + (",readonly=on" if read_only else "")]
        if clock is not None:
            arguments += ["-rtc", f"base={clock},clock=vm"]
        if cpu is not None:
            arguments += ["-cpu", cpu]
        if len(segments) == 1:
            arguments.append("-no-reboot")
        # The processor's state at each reset, to tell a guest's reset (which ends QEMU under
        # -no-reboot) from QEMU ended from outside.
        arguments += ["-d", "cpu_reset", "-D", self.reset_log]
        if any(step.break_on_row is not None for step in steps):
            arguments += ["-gdb", f"unix:{self.gdb_path},server=on,wait=off"]
        return qemu_machine.Machine(arguments, self.work)

    # The debug console's complete lines, from the start of the boot.
    def _lines(self):
        try:
            with open(self.debug_log, "rb") as log:
                text = log.read().decode("latin-1")
        except FileNotFoundError:
            return []
        return [line for line in text.split("\n")[:-1] if line.startswith("YK ")]

    def _next_line(self, timeout, watch=None):
        """The next HOSTLINK line; watch() is called while it waits and may end the wait by
        returning a value of its own."""
        deadline = time.monotonic() + timeout
        while True:
            running = self.machine.running()
            # Read after the check: a line written just before QEMU ended is not lost.
            lines = self._lines()
            if len(lines) > self.lines_seen:
                self.lines_seen += 1
                return parse_line(lines[self.lines_seen - 1])
            if not running:
                raise MachineEnded(f"the machine ended (status {self.machine.process.returncode}"
                                   f", {self._resets()} processor resets) before the run "
                                   "reported: " + self.machine.log_text()[-500:])
            if time.monotonic() > deadline:
                raise StepTimeout("no report from the machine in time (the screen shows: "
                                   + " / ".join(r.strip() for r in self.screen() if r.strip())
                                   + ")")
            if watch is not None:
                outcome = watch()
                if outcome is not None:
                    return outcome
            time.sleep(POLL_SECONDS)

    def _resets(self):
        try:
            with open(self.reset_log, "rb") as log:
                return log.read().count(b"CPU Reset")
        except OSError:
            return "no count of"

    def _pending_line(self):
        return len(self._lines()) > self.lines_seen

    def screen(self):
        """The rows of the text screen, in the size the video BIOS keeps in its data area."""
        columns, = self.machine.read_words(0x44A, 1)
        rows = (self.machine.read_words(0x484, 1)[0] & 0xFF) + 1
        words = self.machine.read_words(0xB8000, columns * rows)
        return ["".join(chr(word & 0xFF) for word in words[row * columns:(row + 1) * columns])
                for row in range(rows)]

    def cursor(self):
        position, = self.machine.read_words(0x450, 1)
        shape, = self.machine.read_words(0x460, 1)
        return {"row": (position >> 8) + 1, "column": (position & 0xFF) + 1,
                "visible": (shape & 0x2000) == 0}

    def text_mode(self):
        word, = self.machine.read_words(0x448, 1)
        return word >> 8

    def _type(self, token):
        answer = self.machine.command("sendkey " + sendkey_name(token)).strip()
        if answer:
            raise RuntimeError(f"QEMU did not type {token}: {answer}")

    def _feed_keys(self, step):
        """Types the step's keys one at a time, each once the run waits for a key (its prompt
        is at the cursor and the screen has settled; with output redirected, once a moment has
        passed); returns {"kind": "WAITING"} when the run keeps waiting at its prompt after the
        last key."""
        keys = list(step.keys)
        started = time.monotonic()
        last = None
        settled_since = started

        def watch():
            nonlocal last, settled_since
            if self._pending_line():
                return None
            now = time.monotonic()
            screen, cursor = view = (self.screen(), self.cursor())
            if view != last:
                last, settled_since = view, now
                return None
            before_cursor = screen[cursor["row"] - 1][:cursor["column"] - 1].rstrip()
            waiting = before_cursor.endswith(WAIT_PROMPTS) or (
                step.stdout_drive is not None and now - started > START_SECONDS)
            if not waiting or now - settled_since < SETTLED_SECONDS:
                return None
            if keys:
                self._type(keys.pop(0))
                last, settled_since = None, now
                return None
            # With output redirected a slow run cannot be told from one that waits.
            if step.stdout_drive is None and now - settled_since >= STILL_WAITING_SECONDS:
                return {"kind": "WAITING"}
            return None

        return self._next_line(STEP_TIMEOUT_SECONDS, watch)

    def _break_on_row(self, row, timeout):
        """Presses Ctrl+Break while the run writes the screen row, through QEMU's GDB stub: the
        machine stops at each write to the row's first characters until the run has begun and
        one of them is no blank with the processor's interrupts enabled. QEMU takes no input
        while the machine is stopped, so the instruction after the write becomes a jump to
        itself for as long as the key takes through the keyboard controller, the BIOS and the
        program's hook; then the instruction is put back and the run goes on from there."""
        address = 0xB8000 + (row - 1) * 160
        if self.bios == "bochs":
            # The same through Bochs's debugger: a write watchpoint and the key feeder.
            def wanted(cells, interrupts_enabled):
                begun = any(line.split()[1] == "GO" for line in self._lines())
                return begun and interrupts_enabled and bool(cells[::2].strip(b" \0"))

            if not self.machine.hold_at_write(address, WATCHED_ROW_BYTES, wanted,
                                              bochs_machine.scan_codes("ctrl-pause"), timeout):
                raise StepTimeout(f"the run never wrote row {row} of the screen")
            return
        stub = qemu_machine.GdbStub(self.gdb_path)
        deadline = time.monotonic() + timeout
        try:
            stub.watch_writes(address, WATCHED_ROW_BYTES)
            while True:
                stub.resume()
                stop = stub.receive(max(0.1, deadline - time.monotonic()))
                if stop is None:
                    stub.stop()
                    raise StepTimeout(f"the run never wrote row {row} of the screen")
                if stop.startswith(("W", "X")):
                    raise RuntimeError("QEMU ended while the run was watched")
                begun = any(line.split()[1] == "GO" for line in self._lines())
                cells = stub.read_memory(address, WATCHED_ROW_BYTES)[::2]
                registers = stub.registers()
                interrupts_enabled = registers[9] & 0x0200
                if begun and interrupts_enabled and cells.strip(b" \0"):
                    break
            stub.watch_writes(address, WATCHED_ROW_BYTES, on=False)
            code = registers[10] * 16 + registers[8]
            instruction = stub.read_memory(code, 2)
            stub.write_memory(code, b"\xEB\xFE")  # JMP $
            stub.resume()
            self._type("CTRL-BREAK")
            time.sleep(KEY_THROUGH_SECONDS)
            stub.stop()
            stub.write_memory(code, instruction)
            stub.request("D")
        finally:
            stub.close()

    def run(self):
        """The results of the steps, in order; a run still waiting ends the boot."""
        results = []
        for attempt in range(BOOT_ATTEMPTS):
            self.machine.start()
            try:
                results.append(self._run_step(self.segments[0][0], BOOT_TIMEOUT_SECONDS))
                break
            except (StepTimeout, MachineEnded):
                # A boot that stalls, or whose QEMU is ended from outside (on a busy host),
                # before anything has run is started again on the same disks.
                self.machine.stop()
                if self.lines_seen > 0 or attempt + 1 == BOOT_ATTEMPTS:
                    raise
            except BaseException:
                self.machine.stop()
                raise
        try:
            if results[0]["stillWaiting"]:
                return results
            for number, segment in enumerate(self.segments):
                if number > 0:
                    self.machine.command("system_reset")
                for index, step in enumerate(segment):
                    if number > 0 or index > 0:
                        result = self._run_step(step, RESTART_TIMEOUT_SECONDS if index == 0
                                                else STEP_TIMEOUT_SECONDS)
                        results.append(result)
                        if result["stillWaiting"]:
                            return results
                    if index + 1 < len(segment):
                        self._type("ENTER")
        finally:
            self.machine.stop()
        return results

    def _run_step(self, step, timeout):
        result = {"stillWaiting": False, "vectorsBefore": None}
        if step.break_on_row is not None:
            self._break_on_row(step.break_on_row, timeout)
        if step.program:
            line = self._next_line(timeout)
            if line["kind"] == "READY":
                for token in step.type_ahead:
                    self._type(token)
                line = self._next_line(STEP_TIMEOUT_SECONDS)
            if line["kind"] == "REFUSED":
                raise RuntimeError("FreeDOS refused the DOS date of the run")
            if line["kind"] != "GO":
                raise RuntimeError(f"the machine reported {line} before the run")
            result["vectorsBefore"] = line["vectors"]
            line = self._feed_keys(step)
        else:
            line = self._next_line(timeout)
        if line["kind"] == "WAITING":
            result.update(stillWaiting=True, status=None, bios=None, cmos=None, dos=None,
                          vectorsAfter=None)
        elif line["kind"] == "END":
            status = line["status"]
            result.update(status=None if status == "-" else int(status), bios=line["bios"],
                          cmos=line["cmos"], dos=line["dos"], vectorsAfter=line["vectors"])
        else:
            raise RuntimeError(f"the machine reported {line} after the run")
        result.update(screen=self.screen(), cursor=self.cursor(), textMode=self.text_mode())
        return result

    def redirected_output(self, index, drive):
        image, offset = ((self.floppy, 0) if drive == "A"
                         else (self.hard_disk, disk_images.PARTITION_OFFSET))
        return disk_images.read_file(image, f"STDOUT{index}.TXT", self.work, offset)

