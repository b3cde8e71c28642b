"""One Bochs machine (Bochs 2.7 with its own BIOS and the LGPL VGA BIOS, from Debian's bochs,
bochsbios and vgabios) with the interface of qemu_machine.Machine that freedos_machine.Boot
uses: start, stop, running, log_text, read_words and the monitor commands "sendkey KEY" and
"system_reset".

Debian's Bochs has no display-less front end and no monitor: it runs with SDL2's dummy video
driver, and the runner reads the machine through Bochs's debugger on its standard input and
output. A SIGINT stops the machine at the debugger's prompt; "xp" reads memory, "setpmem"
writes it, "c" lets the machine go on. The debugger also stops at the start and at each reset,
and is told to go on. The bytes the machine writes to port E9h come on the same standard
output between the stops (port_e9_hack): they go to the debug console's file.

Keys are written as scan codes into the mailbox of HOSTLINK's resident key feeder (HOSTLINK K,
key_feeder.S), which hands them to the keyboard controller one a timer tick; a reset is asked
of the same feeder, which pulses the reset line through the controller."""
import ctypes
import datetime
import os
import platform
import re
import signal
import subprocess
import threading
import time

import qemu_machine

MachineError = qemu_machine.MachineError
STOP = b"Next at t="
PROMPT = re.compile(rb"<bochs:\d+> $")
WORDS = re.compile(r"0x([0-9a-fA-F]+)")
ANSWER_SECONDS = 20
SIGNAL_AGAIN_SECONDS = 0.2
# A command without effect whose answer shows it was read whole.
SYNC = "? 7117"
SYNC_ANSWER = "0x1bcd 7117"
# Linux's tgkill system call, which signals one thread of a process.
TGKILL = {"x86_64": 234, "aarch64": 131}.get(platform.machine())
_LIBC = ctypes.CDLL(None, use_errno=True)
MAILBOX = 0x4F0
MAILBOX_CODES = 8
RESTORE_SEGMENT = MAILBOX + 9
RESTORE_OFFSET = MAILBOX + 11
RESTORE_BYTES = MAILBOX + 12
REQUESTS = MAILBOX + 14
RESET_REQUEST = 0x01
RESTORE_REQUEST = 0x02
SENT = MAILBOX + 15
# The clock's zone: Bochs's CMOS code calls mktime() with tm_isdst unset, so under a zone with
# summer time every burst of clock writes would put the clock back an hour; a "summer time"
# with offset 0 all year keeps it.
ZONE = "UTC0DST0,M1.1.0/0,M12.5.0/24"
ROM = "/usr/share/bochs/BIOS-bochs-latest"
VGA_ROM = "/usr/share/vgabios/vgabios.bin"
# The CMOS that Bochs itself sets up for this machine (16 MB, a 1.44 MB drive A:, booting from
# it), as its debugger's 'info device "cmos"' shows it with the clock registers zero. Bochs's
# time0 is held in 32 bits (2094 would start as 1957), so the boot moment goes into a CMOS image.
_CMOS = bytearray(128)
_CMOS[0x0A:0x0E] = bytes([0x26, 0x02, 0x00, 0x80])
_CMOS[0x10:0x19] = bytes([0x40, 0x00, 0x00, 0x00, 0x07, 0x80, 0x02, 0x00, 0x3C])
_CMOS[0x2D] = 0x20
_CMOS[0x30:0x32] = bytes([0x00, 0x3C])
_CMOS[0x37] = 0x20
_CMOS[0x3D] = 0x01

# Set 1 scan codes of the keys QEMU's sendkey names (make codes; a break code adds 80h).
_CODES = {"esc": 0x01, "minus": 0x0C, "equal": 0x0D, "backspace": 0x0E, "tab": 0x0F,
          "bracket_left": 0x1A, "bracket_right": 0x1B, "ret": 0x1C, "semicolon": 0x27,
          "apostrophe": 0x28, "grave_accent": 0x29, "backslash": 0x2B, "comma": 0x33,
          "dot": 0x34, "slash": 0x35, "spc": 0x39, "num_lock": 0x45}
_CODES.update({str(digit): 0x02 + (digit - 1) % 10 for digit in range(10)})
_CODES.update(dict(zip("qwertyuiop", range(0x10, 0x1A))))
_CODES.update(dict(zip("asdfghjkl", range(0x1E, 0x27))))
_CODES.update(dict(zip("zxcvbnm", range(0x2C, 0x33))))
_CODES.update({f"f{number}": 0x3A + number for number in range(1, 11)})
_CODES.update({"f11": 0x57, "f12": 0x58})
_EXTENDED = {"up": 0x48, "down": 0x50, "left": 0x4B, "right": 0x4D, "home": 0x47, "end": 0x4F,
             "pgup": 0x49, "pgdn": 0x51, "insert": 0x52, "delete": 0x53}
_MODIFIERS = {"shift": [0x2A], "ctrl": [0x1D]}


def scan_codes(name):
    """The scan codes a keyboard sends for one sendkey name, modifiers held around the key."""
    *modifiers, key = name.split("-")
    if key == "pause" and modifiers == ["ctrl"]:
        # Ctrl+Break: the keyboard sends E0 46 E0 C6 while Ctrl is held.
        return [0x1D, 0xE0, 0x46, 0xE0, 0xC6, 0x9D]
    if key in _EXTENDED:
        codes = [0xE0, _EXTENDED[key], 0xE0, _EXTENDED[key] | 0x80]
    elif key in _CODES:
        codes = [_CODES[key], _CODES[key] | 0x80]
    else:
        raise MachineError(f"no scan code for the key {name}")
    for modifier in reversed(modifiers):
        make = _MODIFIERS[modifier]
        codes = make + codes + [code | 0x80 for code in make]
    return codes


def _bcd(value):
    return (value // 10) * 16 + value % 10


def cmos_image(moment, geometry):
    """The CMOS of the machine at the moment, with the hard disk's geometry (or None) where
    Bochs keeps it (drive type 47 and its table at 1Bh), and the checksum of 10h-2Dh."""
    image = bytearray(_CMOS)
    for index, value in ((0x00, moment.second), (0x02, moment.minute), (0x04, moment.hour),
                         (0x06, moment.isoweekday() % 7 + 1), (0x07, moment.day),
                         (0x08, moment.month), (0x09, moment.year % 100),
                         (0x32, moment.year // 100)):
        image[index] = _bcd(value)
    if geometry is not None:
        cylinders, heads, sectors = geometry
        image[0x12], image[0x19] = 0xF0, 47
        image[0x1B:0x24] = bytes([cylinders & 0xFF, cylinders >> 8, heads, 0xFF, 0xFF,
                                  0xC0 | (0x08 if heads > 8 else 0), cylinders & 0xFF,
                                  cylinders >> 8, sectors])
    checksum = sum(image[0x10:0x2E])
    image[0x2E:0x30] = bytes([checksum >> 8, checksum & 0xFF])
    return bytes(image)


def configuration(floppy, hard_disk, geometry, cmos, cpu=None):
    """The bochsrc of a machine; cmos: the path of its CMOS image."""
    lines = [
        "megs: 16",
        f"romimage: file={ROM}",
        f"vgaromimage: file={VGA_ROM}",
        f"floppya: 1_44={floppy}, status=inserted",
        "boot: floppy",
        "clock: sync=none",
        # The clock starts from the image only by this option on a line of its own.
        f"cmosimage: file={cmos}",
        "cmosimage: rtc_init=image",
        "port_e9_hack: enabled=1",
        "display_library: sdl2",
        "mouse: enabled=0",
        "speaker: enabled=0",
        "log: bochs.log",
        # Bochs's SIGINT handler writes an info line to the log under the log's lock; a SIGINT
        # that comes while the machine itself logs one (the BIOS's messages at the start) would
        # deadlock it for good. Without info lines the handler only flags the stop.
        "info: action=ignore",
        "panic: action=fatal",
        "error: action=report",
    ]
    if hard_disk is not None:
        cylinders, heads, sectors = geometry
        lines += ["ata0: enabled=1, ioaddr1=0x1f0, ioaddr2=0x3f0, irq=14",
                  f"ata0-master: type=disk, path={hard_disk}, mode=flat, cylinders={cylinders}, "
                  f"heads={heads}, spt={sectors}, translation=none"]
    if cpu is not None:
        lines.append(f"cpu: model={cpu}")
    return "\n".join(lines) + "\n"


def boot_moment(clock_text):
    """The boot moment of QEMU's -rtc base= text, or of now."""
    if clock_text is None:
        return datetime.datetime.now().replace(microsecond=0)
    return datetime.datetime.fromisoformat(clock_text)


class Machine(qemu_machine.MachineProcess):
    def __init__(self, work, debug_log, configuration_text, log_name="bochs-run.log"):
        self.work = work
        self.debug_log = debug_log
        self.config_path = os.path.join(work, "bochsrc")
        with open(self.config_path, "w") as out:
            out.write(configuration_text)
        self.log_path = os.path.join(work, log_name)
        self.process = None
        self.lock = threading.Condition()

    def start(self, connect_seconds=10):
        environment = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy",
                           TZ=ZONE)
        self.guest = open(self.debug_log, "wb")
        # Everything Bochs wrote, the debugger's words included, for a failure's diagnosis.
        self.raw = open(os.path.join(self.work, "bochs-output.log"), "wb")
        self.pending = b""
        self.debugger = b""
        self.in_debugger = False
        self.resuming = False
        self.controlled = False
        # The "c"s sent and those the debugger has read: a stop may follow a "c" at once.
        self.resumes_asked = self.resumes = 0
        self.started = False
        self.ended = False
        self.signals = 0
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen(
                ["bochs", "-q", "-f", self.config_path], cwd=self.work, env=environment,
                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=log)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        # Until its debugger's first stop, Bochs has no handler of SIGINT, which would end it.
        deadline = time.monotonic() + connect_seconds
        with self.lock:
            while not self.started:
                if self.ended:
                    raise MachineError("Bochs ended at once: " + self.log_text()[-1000:])
                if not self.lock.wait(max(0.0, deadline - time.monotonic())):
                    raise MachineError("Bochs's debugger did not start")

    def _read(self):
        while True:
            chunk = self.process.stdout.read1(65536)
            self.raw.write(chunk)
            self.raw.flush()
            with self.lock:
                if not chunk:
                    self.ended = True
                    self.lock.notify_all()
                    return
                self._take(chunk)
                self.lock.notify_all()

    def _take(self, chunk):
        if self.in_debugger:
            self.debugger += chunk
            if self.resuming:
                # The debugger echoes the "c" it reads; from there on the machine runs.
                index = self.debugger.find(b"c\n")
                if index < 0:
                    return
                rest = self.debugger[index + 2:]
                self.in_debugger = self.resuming = False
                self.resumes += 1
                self.debugger = b""
                self._take(rest)
                return
        else:
            data = self.pending + chunk
            index = data.find(STOP)
            if index < 0:
                # A stop's first bytes may end this chunk: keep them for the next.
                keep = next((n for n in range(len(STOP) - 1, 0, -1)
                             if data.endswith(STOP[:n])), 0)
                self._guest_bytes(data[:len(data) - keep])
                self.pending = data[len(data) - keep:]
                return
            self._guest_bytes(data[:index])
            self.pending = b""
            self.in_debugger = True
            self.debugger = data[index:]
        if PROMPT.search(self.debugger) and not self.controlled and not self.resuming:
            # A stop of the debugger's own (the start, a reset): go on.
            self.started = True
            self._send(b"c")

    def _guest_bytes(self, data):
        if data:
            self.guest.write(data)
            self.guest.flush()

    def _send(self, command):
        self.debugger = b""
        self.resuming = command == b"c"
        self.resumes_asked += self.resuming
        self.process.stdin.write(command + b"\n")
        self.process.stdin.flush()

    def _wait_prompt(self):
        deadline = time.monotonic() + ANSWER_SECONDS
        while not PROMPT.search(self.debugger):
            if self.ended:
                raise MachineError("Bochs ended: " + self.log_text()[-500:])
            if not self.lock.wait(max(0.0, deadline - time.monotonic())):
                raise self._no_answer("stopped answering")
        answer = self.debugger
        return PROMPT.sub(b"", answer).decode("latin-1")

    def _wait_running(self):
        """Waits until the debugger has read the "c": a SIGINT before that would be lost."""
        deadline = time.monotonic() + ANSWER_SECONDS
        while self.resumes < self.resumes_asked:
            if self.ended:
                raise MachineError("Bochs ended: " + self.log_text()[-500:])
            if not self.lock.wait(max(0.0, deadline - time.monotonic())):
                raise self._no_answer("did not let the machine go on")

    def _interrupt(self):
        """Stops the machine at the debugger's prompt. The debugger drops a SIGINT that comes
        while it starts the machine again, so the signal is sent again until it stops."""
        deadline = time.monotonic() + ANSWER_SECONDS
        sent = False
        while not (self.in_debugger and PROMPT.search(self.debugger)):
            if self.ended:
                raise MachineError("Bochs ended: " + self.log_text()[-500:])
            if time.monotonic() > deadline:
                raise self._no_answer("stopped answering")
            if not self.in_debugger:
                self._signal()
                sent = True
            self.lock.wait(SIGNAL_AGAIN_SECONDS)
        if sent:
            self._sync()

    def _signal(self):
        """A SIGINT to Bochs's simulation thread itself: one that its sound threads took would
        reach the debugger at no known moment."""
        self.signals += 1
        pid = self.process.pid
        if TGKILL is None or _LIBC.syscall(TGKILL, pid, pid, signal.SIGINT) != 0:
            self.process.send_signal(signal.SIGINT)

    def _sync(self):
        """A SIGINT sent again after the machine had stopped (the reader had not yet seen the
        stop) reaches the debugger while it reads the next command line: readline then drops
        what it has read of that line, and an empty line repeats the last command. The signal
        is handled when the simulation thread next leaves the kernel, so once a command has been
        read whole, none is left over."""
        deadline = time.monotonic() + ANSWER_SECONDS
        while SYNC_ANSWER not in self._answer(SYNC):
            if time.monotonic() > deadline:
                raise self._no_answer("did not read a command whole")

    def _release(self):
        """Hands the machine back to the reader; a stop of the debugger's own (a reset) that
        came while the runner held it is let go on."""
        self.controlled = False
        if self.in_debugger and not self.resuming and PROMPT.search(self.debugger):
            self._send(b"c")

    def _no_answer(self, what):
        """The error of a debugger that did not answer, with what it had said."""
        return MachineError(
            f"Bochs's debugger {what} (in the debugger: {self.in_debugger}, resuming: "
            f"{self.resuming}, SIGINTs sent: {self.signals}; its last words: "
            f"{self.debugger[-300:]!r}; before a stop: {self.pending!r}; output's end: "
            f"{self._tail('bochs-output.log')!r}; log's end: {self._tail('bochs.log')!r})")

    def _tail(self, name, count=600):
        try:
            with open(os.path.join(self.work, name), "rb") as log:
                log.seek(max(0, os.path.getsize(log.name) - count))
                return log.read()
        except OSError:
            return b""

    def _stopped(self, commands):
        """The debugger's answers to commands, given while the machine is stopped."""
        with self.lock:
            self.controlled = True
            try:
                self._interrupt()
                answers = []
                for command in commands:
                    self._send(command.encode("ascii"))
                    answers.append(self._wait_prompt())
                self._send(b"c")
                self._wait_running()
                return answers
            finally:
                self._release()

    def _answer(self, command):
        self._send(command.encode("ascii"))
        return self._wait_prompt()

    def _run_to_stop(self, deadline):
        """Lets the machine go on until the debugger stops it by itself (a watchpoint)."""
        self._send(b"c")
        while not (self.in_debugger and PROMPT.search(self.debugger)):
            if self.ended:
                raise MachineError("Bochs ended: " + self.log_text()[-500:])
            if time.monotonic() > deadline:
                self._interrupt()
                return False
            self.lock.wait(SIGNAL_AGAIN_SECONDS)
        return True

    def _memory(self, address, count):
        return bytes(self._values(self._answer(f"xp /{count}bx {address:#x}")))

    def hold_at_write(self, address, length, wanted, codes, timeout):
        """Stops the machine at each write into the length bytes at address until
        wanted(those bytes, interrupts enabled) holds. The instruction after that write then
        becomes a jump to itself while the key feeder hands the codes to the keyboard
        controller and the keyboard interrupt takes them; then the instruction is put back and
        the run goes on from there. False when no such write came in time."""
        deadline = time.monotonic() + timeout
        with self.lock:
            self.controlled = True
            try:
                self._interrupt()
                self._answer("watch stop")
                self._answer(f"watch write {address:#x} {length}")
                while True:
                    if not self._run_to_stop(deadline):
                        self._answer("unwatch")
                        self._send(b"c")
                        self._wait_running()
                        return False
                    flags = int(re.search(r"eflags 0x([0-9a-f]+)", self._answer("r")).group(1),
                                16)
                    if wanted(self._memory(address, length), flags & 0x0200 != 0):
                        break
                self._answer("unwatch")
                registers = self._answer("r")
                offset = int(re.search(r"rip: [0-9a-f]+_([0-9a-f]+)", registers).group(1), 16)
                segment = int(re.search(r"cs:0x([0-9a-f]+)", self._answer("sreg")).group(1), 16)
                code = segment * 16 + (offset & 0xFFFF)
                instruction = self._memory(code, 2)
                self._answer(f"setpmem {code:#x} 2 0xfeeb")  # JMP $
                self._mailbox(codes, (code, instruction))
                self._send(b"c")
                self._wait_running()
            finally:
                self._release()
        # The feeder puts the instruction back a tick after the last code: by then the key has
        # gone through the keyboard interrupt and every hook on it.
        deadline = time.monotonic() + ANSWER_SECONDS
        while self.read_bytes(REQUESTS, 1)[0] & RESTORE_REQUEST:
            if time.monotonic() > deadline:
                raise MachineError("the key feeder did not let the run go on")
            time.sleep(0.02)
        return True

    def _mailbox(self, codes, restore=None):
        """restore: (linear address, two bytes) for the feeder to put back after the codes."""
        if len(codes) > MAILBOX_CODES:
            raise MachineError("more scan codes than the key feeder holds")
        for index, code in enumerate(codes):
            self._answer(f"setpmem {MAILBOX + 1 + index:#x} 1 {code:#x}")
        if restore is not None:
            address, original = restore
            self._answer(f"setpmem {RESTORE_SEGMENT:#x} 2 {address >> 4:#x}")
            self._answer(f"setpmem {RESTORE_OFFSET:#x} 1 {address & 0xF:#x}")
            self._answer(f"setpmem {RESTORE_BYTES:#x} 2 {original[0] | original[1] << 8:#x}")
            self._answer(f"setpmem {REQUESTS:#x} 1 {RESTORE_REQUEST}")
        self._answer(f"setpmem {SENT:#x} 1 0")
        self._answer(f"setpmem {MAILBOX:#x} 1 {len(codes)}")

    def command(self, text):
        if text.startswith("sendkey "):
            self._type(scan_codes(text.split()[1]))
            return ""
        if text == "system_reset":
            self._stopped([f"setpmem {REQUESTS:#x} 1 {RESET_REQUEST}"])
            return ""
        raise MachineError(f"Bochs takes no monitor command {text!r}")

    def _type(self, codes):
        """Hands the codes to the key feeder once it has sent the ones before."""
        deadline = time.monotonic() + ANSWER_SECONDS
        while True:
            count, sent = self.read_bytes(MAILBOX, 1) + self.read_bytes(SENT, 1)
            if sent >= count:
                break
            if time.monotonic() > deadline:
                raise MachineError("the key feeder took no keys (is HOSTLINK K resident?)")
            time.sleep(0.02)
        with self.lock:
            self.controlled = True
            try:
                self._interrupt()
                self._mailbox(codes)
                self._send(b"c")
                self._wait_running()
            finally:
                self._release()

    def _values(self, answer):
        values = []
        for line in answer.splitlines():
            if ">:" in line:
                values += [int(word, 16) for word in WORDS.findall(line.split(">:", 1)[1])]
        return values

    def _read_memory(self, address, count, unit):
        """count values of guest physical memory from address: unit "b" bytes, "h" words."""
        answer, = self._stopped([f"xp /{count}{unit}x {address:#x}"])
        values = self._values(answer)
        if len(values) != count:
            raise MachineError(f"xp gave {len(values)} values of {count}: {answer[:200]}")
        return values

    def read_bytes(self, address, count):
        return self._read_memory(address, count, "b")

    def read_words(self, address, count):
        return self._read_memory(address, count, "h")

    def stop(self):
        if self.process is None:
            return
        if self.process.poll() is None:
            try:
                with self.lock:
                    self.controlled = True
                    if not self.in_debugger:
                        self._signal()
                    self.process.stdin.write(b"q\n")
                    self.process.stdin.flush()
            except OSError:
                pass
        self._wait_or_kill()
        self.reader.join(timeout=5)
        self.guest.close()
        self.raw.close()
        self.process.stdin.close()
        self.process.stdout.close()
