"""One QEMU machine for the test beds under tests/qemu: starts qemu-system-* with the human
monitor on a Unix socket, sends monitor commands and returns their answers, and always ends the
process it started.

    with Machine(["-m", "4", ...], work) as machine:
        machine.command("sendkey esc")
        words = machine.read_words(0xB8000, 2000)

The accelerator is TCG unless YEARKEEP_QEMU_ACCEL names another (kvm where it helps)."""
import os
import re
import socket
import subprocess
import time

PROMPT = b"(qemu) "
_WORD = re.compile(r"0x([0-9a-fA-F]+)")


def accelerator():
    return os.environ.get("YEARKEEP_QEMU_ACCEL", "tcg")


class MachineError(RuntimeError):
    pass


class MachineProcess:
    """What every machine of the beds shares: it is a context that starts and stops it, its
    process is self.process and its log file self.log_path."""

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *_):
        self.stop()

    def log_text(self):
        try:
            with open(self.log_path, "rb") as log:
                return log.read().decode(errors="replace")
        except OSError:
            return ""

    def running(self):
        return self.process is not None and self.process.poll() is None

    def _wait_or_kill(self, seconds=5):
        """Waits for a process that was asked to quit; kills it when it does not go."""
        try:
            self.process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


class Machine(MachineProcess):
    def __init__(self, arguments, work, system="qemu-system-i386", log_name="qemu.log"):
        self.socket_path = os.path.join(work, "monitor.sock")
        self.log_path = os.path.join(work, log_name)
        self.command_line = [system, "-accel", accelerator(), "-monitor",
                             f"unix:{self.socket_path},server=on,wait=off"] + list(arguments)
        self.process = None
        self.monitor = None

    def start(self, connect_seconds=10):
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen(self.command_line, stdin=subprocess.DEVNULL,
                                            stdout=log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + connect_seconds
        while True:
            if self.process.poll() is not None:
                raise MachineError(f"QEMU ended at once ({self.process.returncode}): "
                                   + self.log_text()[-1000:])
            try:
                self.monitor = socket.socket(socket.AF_UNIX)
                self.monitor.connect(self.socket_path)
                break
            except OSError:
                self.monitor.close()
                self.monitor = None
                if time.monotonic() > deadline:
                    raise MachineError("QEMU's monitor did not open")
                time.sleep(0.02)
        self.monitor.settimeout(10)
        self._read_to_prompt()

    def _read_to_prompt(self):
        data = b""
        while not data.endswith(PROMPT):
            try:
                chunk = self.monitor.recv(65536)
            except socket.timeout:
                raise MachineError("QEMU's monitor stopped answering")
            if not chunk:
                raise MachineError("QEMU's monitor closed")
            data += chunk
        return data[:-len(PROMPT)]

    def command(self, text):
        """The monitor's answer to one command, without the echoed command line."""
        self.monitor.sendall(text.encode("ascii") + b"\n")
        answer = self._read_to_prompt().decode("latin-1")
        return answer.split("\n", 1)[1] if "\n" in answer else ""

    def read_words(self, address, count):
        """count 16-bit words of guest physical memory from address."""
        answer = self.command(f"xp /{count}hx {address:#x}")
        words = []
        for line in answer.splitlines():
            if ":" in line:
                words += [int(word, 16) for word in _WORD.findall(line.split(":", 1)[1])]
        if len(words) != count:
            raise MachineError(f"xp gave {len(words)} words of {count}: {answer[:200]}")
        return words

    def stop(self):
        """Quits QEMU through the monitor; kills it when it does not go."""
        if self.process is None:
            return
        if self.process.poll() is None and self.monitor is not None:
            try:
                self.monitor.sendall(b"quit\n")
            except OSError:
                pass
        self._wait_or_kill()
        if self.monitor is not None:
            self.monitor.close()
            self.monitor = None


class GdbStub:
    """QEMU's GDB stub (-gdb unix:PATH,server=on,wait=off), enough of the remote protocol to
    stop the machine at a write to memory: QEMU stops the machine when the stub is connected,
    and each stop is reported as the answer to the continue that ran into it."""

    def __init__(self, path, connect_seconds=10):
        deadline = time.monotonic() + connect_seconds
        while True:
            self.socket = socket.socket(socket.AF_UNIX)
            try:
                self.socket.connect(path)
                break
            except OSError:
                self.socket.close()
                if time.monotonic() > deadline:
                    raise MachineError("QEMU's GDB stub did not open")
                time.sleep(0.02)
        self.buffer = b""
        # The stop that the connection brought about is reported at once.
        self.receive(connect_seconds)

    def close(self):
        self.socket.close()

    def _send(self, payload):
        checksum = sum(payload.encode("ascii")) % 256
        self.socket.sendall(f"${payload}#{checksum:02x}".encode("ascii"))

    def receive(self, timeout):
        """The next packet's payload (acknowledged), or None when none comes in time."""
        self.socket.settimeout(timeout)
        while True:
            start = self.buffer.find(b"$")
            end = self.buffer.find(b"#", start)
            if start >= 0 and end >= 0 and len(self.buffer) >= end + 3:
                payload = self.buffer[start + 1:end].decode("latin-1")
                self.buffer = self.buffer[end + 3:]
                self.socket.sendall(b"+")
                return payload
            try:
                chunk = self.socket.recv(4096)
            except socket.timeout:
                return None
            if not chunk:
                raise MachineError("QEMU's GDB stub closed")
            self.buffer += chunk

    def request(self, payload, timeout=10):
        self._send(payload)
        answer = self.receive(timeout)
        if answer is None:
            raise MachineError(f"QEMU's GDB stub did not answer {payload}")
        return answer

    def resume(self):
        """Lets the machine run on; its next stop is read with receive()."""
        self._send("c")

    def stop(self):
        """Stops a running machine and reads the stop it reports."""
        self.socket.sendall(b"\x03")
        return self.receive(10)

    def registers(self):
        """The i386 registers in GDB's order: eax ecx edx ebx esp ebp esi edi eip eflags cs ss
        ds es fs gs."""
        answer = self.request("g")
        return [int.from_bytes(bytes.fromhex(answer[index:index + 8]), "little")
                for index in range(0, 16 * 8, 8)]

    def read_memory(self, address, length):
        return bytes.fromhex(self.request(f"m{address:x},{length:x}"))

    def write_memory(self, address, data):
        answer = self.request(f"M{address:x},{len(data):x}:{data.hex()}")
        if answer != "OK":
            raise MachineError(f"QEMU's GDB stub refused the write: {answer!r}")

    def watch_writes(self, address, length, on=True):
        answer = self.request(f"{'Z' if on else 'z'}2,{address:x},{length:x}")
        if answer != "OK":
            raise MachineError(f"QEMU's GDB stub refused the watchpoint: {answer!r}")
