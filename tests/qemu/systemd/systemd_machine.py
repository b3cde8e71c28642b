"""A Debian 12 system booted with systemd under QEMU: its root, its disk and its boots.

The root is made once with mmdebstrap from the machine's own apt sources and kept in the build
folder under a key of everything that went into it, so a rebuild finds it again. A disk is an
ext4 image made from that folder with mkfs.ext4 -d (no loop device, nothing mounted), changed
afterwards with debugfs. Debian's cloud kernel boots it from a virtio disk through a small
initramfs, made with the root, that loads the disk's drivers (linux_machine.VIRTIO_DISK_MODULES);
the test bed's own units report each boot on a second serial line that QEMU writes into a file.
"""

import datetime
import fcntl
import glob
import hashlib
import json
import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

here = Path(__file__).resolve().parent
sys.path.insert(0, str(here.parent))
sys.path.insert(0, str(here.parent / "linux"))

import linux_machine  # noqa: E402
import qemu_machine  # noqa: E402
from linux_machine import Failure, Skip, fetch_kernel  # noqa: E402,F401

SKIP = 77
SUITE = "bookworm"
# The root: Debian's important packages with systemd as init, and timesyncd for the boots that
# run it beside yearkeep.
PACKAGES = ["systemd-sysv", "systemd-timesyncd"]
GUEST = here / "guest"
# The guest's files of the test bed: (file in guest/, path in the guest).
GUEST_FILES = [("yk-test.target", "/etc/systemd/system/yk-test.target"),
               ("yk-report.service", "/etc/systemd/system/yk-report.service"),
               ("report", "/usr/local/lib/yk-test/report")]
DISK_SIZE = "1G"
# The initramfs: the root disk's drivers loaded, the root mounted, systemd started from it.
INITRAMFS_SCRIPT = linux_machine.VIRTIO_DISK_LOADS + """mkdir -p /newroot
mount -t ext4 -o rw /dev/vda /newroot || { echo "@@initramfs: no root on /dev/vda"; poweroff -f; }
umount /tmp /sys /dev /proc
exec switch_root /newroot /sbin/init
"""
STATE_RECORD = "/var/lib/yearkeep/YEARKEEP.DAT"
# mmdebstrap's words when no mirror answered.
MIRROR_FAILURES = ("Failed to fetch", "Temporary failure resolving", "Could not connect",
                   "Unable to connect", "Could not resolve", "Connection timed out",
                   "Network is unreachable")


def run_quietly(arguments, **keywords):
    return subprocess.run(arguments, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                          check=False, **keywords)


def apt_sources():
    """The machine's apt source files that apt itself would read and that serve the suite."""
    files = [Path("/etc/apt/sources.list")] + sorted(Path("/etc/apt/sources.list.d").glob("*"))
    return [path for path in files
            if path.is_file() and path.suffix in (".list", ".sources")
            and SUITE in path.read_text(errors="replace")]


def root_key(sources, options):
    """What the root is made of: the tool's version, its arguments and the sources' texts."""
    version = run_quietly(["mmdebstrap", "--version"]).stdout.strip()
    digest = hashlib.sha256()
    for part in [version, SUITE] + options:
        digest.update(part.encode() + b"\0")
    for source in sources:
        digest.update(source.read_bytes() + b"\0")
    return digest.hexdigest()[:16]


def needed_tools(others=("qemu-system-x86_64",)):
    """A skip unless this machine can make a root (and run `others`, the bed's own tools)."""
    missing = [tool for tool in ("mmdebstrap", "mkfs.ext4", "debugfs") + tuple(others)
               if shutil.which(tool) is None]
    if missing:
        raise Skip(f"{', '.join(missing)} not installed (scripts/test.sh installs them)")
    if os.geteuid() != 0:
        raise Skip("the Debian root is made as root: mmdebstrap's folder and mkfs.ext4 -d keep "
                   "the root's file owners only for root")


def make_root(cache, options=("--variant=important", "--include=" + ",".join(PACKAGES)),
              prepare=None):
    """The cached root folder, made when missing; other keys' roots are removed. options:
    mmdebstrap's, before the suite; prepare(root) finishes a new root before it counts as made
    (the other beds beside this one make roots of their own kind with it)."""
    needed_tools()
    sources = apt_sources()
    if not sources:
        raise Skip(f"the machine has no apt sources for {SUITE} (/etc/apt/sources.list, "
                   "/etc/apt/sources.list.d)")
    cache = Path(cache)
    cache.mkdir(parents=True, exist_ok=True)
    key = root_key(sources, list(options))
    root = cache / f"root-{key}"
    with open(cache / "lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if (cache / f"root-{key}.done").is_file():
            return root
        for old in glob.glob(str(cache / "root-*")):
            if os.path.isdir(old):
                shutil.rmtree(old, ignore_errors=True)
            else:
                os.remove(old)
        log = cache / "mmdebstrap.log"
        command = (["mmdebstrap"] + list(options) + [SUITE, str(root)]
                   + [str(source) for source in sources])
        started = time.monotonic()
        with open(log, "w") as out:
            got = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=out,
                                 stderr=subprocess.STDOUT, check=False)
        text = log.read_text(errors="replace")
        if got.returncode != 0:
            shutil.rmtree(root, ignore_errors=True)
            tail = "\n".join(text.splitlines()[-15:])
            if any(words in text for words in MIRROR_FAILURES):
                raise Skip(f"mmdebstrap reached no Debian mirror ({' '.join(command)}):\n{tail}")
            raise Failure(f"mmdebstrap failed ({' '.join(command)}):\n{tail}")
        if prepare is not None:
            prepare(root)
        (cache / f"root-{key}.done").write_text(
            f"{' '.join(command)}\nmade in {time.monotonic() - started:.0f} s\n")
        return root


def find_root(cache):
    """The root that make_root left, or None."""
    done = sorted(Path(cache).glob("root-*.done"))
    return Path(str(done[-1])[:-len(".done")]) if done else None


def debugfs(image, commands, allowed=()):
    """Runs debugfs commands on the image, writable; an error not in `allowed` is a failure."""
    got = run_quietly(["debugfs", "-w", "-f", "-", str(image)], input="\n".join(commands) + "\n")
    for line in got.stdout.splitlines():
        if line.startswith("debugfs") or not line.strip() or line.startswith("Allocated inode"):
            continue
        if not any(words in line for words in allowed):
            raise Failure(f"debugfs on {image}: {line}\n(commands: {commands})")


def read_file(image, path):
    """A file's bytes from the image, or None when it is not there."""
    listing = run_quietly(["debugfs", "-R", f"stat {path}", str(image)]).stdout
    if "Inode:" not in listing:
        return None
    got = subprocess.run(["debugfs", "-R", f"cat {path}", str(image)], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, check=False)
    return got.stdout


def write_files(image, files):
    """files: {path in the guest: bytes, or None to remove it}; folders are made as needed."""
    staging = Path(str(image) + ".files")
    shutil.rmtree(staging, ignore_errors=True)
    staging.mkdir()
    commands = []
    folders = set()
    for index, (target, data) in enumerate(files.items()):
        commands.append(f"rm {target}")
        if data is None:
            continue
        parent = os.path.dirname(target)
        while parent not in ("/", "") and parent not in folders:
            folders.add(parent)
            parent = os.path.dirname(parent)
        host = staging / str(index)
        host.write_bytes(data)
        host.chmod(0o755 if data.startswith((b"#!", b"\x7fELF")) else 0o644)
        commands.append(f"write {host} {target}")
    made = [f"mkdir {folder}" for folder in sorted(folders, key=len)]
    debugfs(image, made + commands,
            allowed=("File not found by ext2_lookup", "Ext2 directory already exists",
                     "rm: ", "mkdir: "))
    shutil.rmtree(staging, ignore_errors=True)


def make_ext4(root, image, size):
    """A new ext4 disk image of `size` holding the root folder."""
    image = Path(image)
    image.unlink(missing_ok=True)
    got = run_quietly(["mkfs.ext4", "-q", "-F", "-L", "root", "-d", str(root), str(image), size])
    if got.returncode != 0:
        raise Failure(f"mkfs.ext4 -d {root} failed:\n{got.stdout}")


def make_disk(root, image):
    """An ext4 disk of the root folder, with the test bed's units enabled through their target."""
    make_ext4(root, image, DISK_SIZE)
    write_files(image, {target: (GUEST / name).read_bytes() for name, target in GUEST_FILES})


def initramfs_of(cache):
    """Where make_initramfs leaves the initramfs of the cache's root."""
    return Path(cache) / "initramfs" / "initrd.cpio"


def make_initramfs(kernel_dir, cache):
    """The initramfs of the root disk's drivers, made beside the root in the cache; its path."""
    files = linux_machine.virtio_disk_modules(kernel_dir)
    folder = initramfs_of(cache).parent
    image = linux_machine.build_initramfs(folder, {}, INITRAMFS_SCRIPT, files)
    shutil.rmtree(folder / "root")
    return image


def copy_disk(source, image):
    image = Path(image)
    image.unlink(missing_ok=True)
    subprocess.run(["cp", "--sparse=always", str(source), str(image)], check=True)


def boot(kernel_dir, initrd, image, work, rtc_base, timeout, kernel_options=(), reboots=False,
         machine_type=None):
    """Boots the disk until the guest powers off; returns the report line's text and the
    seconds QEMU ran. The RTC starts at rtc_base and then runs with the host's clock; a
    reboot keeps it, as a PC's clock chip is kept over a reset. machine_type: QEMU's machine,
    its default (pc) when None."""
    work, console, report = serial_files(work)
    command_line = " ".join(["console=ttyS0", "quiet", "panic=-1", "systemd.unit=yk-test.target"]
                            + list(kernel_options))
    arguments = ["-m", "512", "-nodefaults", "-no-user-config", "-display", "none",
                 "-serial", f"file:{console}",
                 "-chardev", f"file,id=report,path={report}",
                 "-device", "isa-serial,chardev=report",
                 "-kernel", str(Path(kernel_dir) / "vmlinuz"), "-initrd", str(initrd),
                 "-append", command_line,
                 "-drive", f"file={image},format=raw,if=none,id=root",
                 "-device", "virtio-blk-pci,drive=root",
                 "-rtc", f"base={rtc_base}"]
    if machine_type:
        arguments += ["-machine", machine_type]
    if not reboots:
        arguments.append("-no-reboot")
    seconds = run_until_off(arguments, work, "qemu-system-x86_64", timeout)
    return (report.read_text(errors="replace") if report.exists() else ""), seconds


def serial_files(work):
    """The run's folder and the files of its two serial lines there, the console and the
    report, with those of an earlier boot removed."""
    work = Path(work)
    console = work / "console.txt"
    report = work / "report.txt"
    for old in (console, report):
        old.unlink(missing_ok=True)
    return work, console, report


def run_until_off(arguments, work, system, timeout):
    """Runs QEMU's `system` until the guest powers off; returns the seconds it ran. A guest
    still on after `timeout` seconds is a failure that shows the console's end."""
    console = work / "console.txt"
    started = time.monotonic()
    with qemu_machine.Machine(arguments, str(work), system=system) as machine:
        try:
            machine.process.wait(timeout)
        except subprocess.TimeoutExpired:
            tail = console.read_text(errors="replace")[-3000:] if console.exists() else ""
            raise Failure(f"the guest did not power off within {timeout} s; the console ends:\n"
                          f"{tail}")
    return time.monotonic() - started


class Boot:
    """One boot's report: the values of its "@@yk" lines, in order."""

    def __init__(self):
        self.lines = []

    def all(self, key):
        return [value for name, value in self.lines if name == key]

    def one(self, key, default=""):
        values = self.all(key)
        return values[0] if values else default

    def properties(self, key):
        """`systemctl show` lines as {name: value}."""
        return dict(line.partition("=")[::2] for line in self.all(key))

    def journal(self, key="journal"):
        """The unit's journal entries as dicts (MESSAGE, PRIORITY as int, SYSLOG_IDENTIFIER);
        key "journal-before" for those of the boot before."""
        entries = []
        for line in self.all(key):
            try:
                entry = json.loads(line)
            except ValueError:
                continue
            message = entry.get("MESSAGE", "")
            if isinstance(message, list):
                message = bytes(message).decode("latin-1")
            entry["MESSAGE"] = message
            entry["PRIORITY"] = int(entry.get("PRIORITY", "6"))
            entries.append(entry)
        # In the order of the boot: the realtime stamps jump with the clock that is repaired.
        return sorted(entries, key=lambda entry: int(entry.get("__MONOTONIC_TIMESTAMP", "0")))

    def own_lines(self, key="journal"):
        """The command's own journal entries (not systemd's about the unit)."""
        return [entry for entry in self.journal(key)
                if entry.get("SYSLOG_IDENTIFIER") == "yearkeep"]

    def clocks(self):
        """(system clock, RTC) in seconds since the epoch, read back to back in the guest."""
        system, _, rtc = self.one("clocks").partition(" ")
        try:
            return float(system), int(rtc)
        except ValueError:
            return None, None

    def record(self):
        text = self.one("record", "absent").strip()
        return None if text == "absent" else bytes.fromhex(text)

    def describe(self):
        lines = [f"  boot {self.one('boot')}: the report at {self.one('uptime')} s of uptime"]
        for key in ("rtc", "system", "enabled", "end"):
            lines.append(f"    {key}: {self.one(key)}")
        lines.append(f"    record: {self.record()!r}")
        unit = self.properties("unit")
        started = int(unit.get("ExecMainStartTimestampMonotonic") or 0) / 1e6
        ended = int(unit.get("ExecMainExitTimestampMonotonic") or 0) / 1e6
        lines.append(f"    yearkeep.service: {unit.get('ActiveState')} ({unit.get('Result')}, "
                     f"status {unit.get('ExecMainStatus')}), ran {started:.3f}-{ended:.3f} s")
        timesyncd = self.properties("timesyncd")
        if timesyncd.get("ActiveState") == "active":
            begun = int(timesyncd.get("ExecMainStartTimestampMonotonic") or 0) / 1e6
            lines.append(f"    systemd-timesyncd: started at {begun:.3f} s")
        for line in self.all("log"):
            if "advancing clock" in line or "Time has been changed" in line:
                lines.append(f"    log: {line}")
        for key in ("journal-before", "journal"):
            for entry in self.journal(key):
                stamp = int(entry.get("__MONOTONIC_TIMESTAMP", "0")) / 1e6
                lines.append(f"    {key} [{stamp:8.3f}] <{entry['PRIORITY']}> "
                             f"{entry.get('SYSLOG_IDENTIFIER', '?')}: {entry['MESSAGE']!r}")
        for line in self.all("apt"):
            lines.append(f"    apt: {line!r}")
        for line in self.all("failed"):
            lines.append(f"    failed: {line}")
        return "\n".join(lines)


def boots_of(report):
    """The boots of one run's report, in order; a boot begins at its "boot" line."""
    boots = []
    for line in report.replace("\r", "").split("\n"):
        if not line.startswith("@@yk "):
            continue
        key, _, value = line[len("@@yk "):].partition(" ")
        if key == "boot":
            boots.append(Boot())
        if boots:
            boots[-1].lines.append((key, value))
    return boots


def epoch(text):
    """Seconds since the epoch of an ISO date and time read as UTC."""
    moment = datetime.datetime.fromisoformat(text).replace(tzinfo=datetime.timezone.utc)
    return int(moment.timestamp())
