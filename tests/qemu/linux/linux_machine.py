"""A Debian kernel under QEMU with a busybox system of one scenario in its initramfs.

The kernel comes from Debian's archive through apt-get download and is unpacked into the build
folder, where it stays for later runs; nothing is installed on the host. Each scenario gets an
initramfs of its own: busybox, the freshly built yearkeep with the shared libraries that ldd
names, the project's cmos-bytes program and an /init script that runs the scenario's steps and
reports on the serial console in lines "@@yk KEY VALUE".
"""

import fcntl
import glob
import io
import os
import re
import shutil
import subprocess
import tarfile
import threading
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))

import qemu_machine  # noqa: E402

KERNEL_PACKAGE = "linux-image-cloud-amd64"
SKIP = 77

# What every guest starts with: the file systems the steps need and the report helpers.
INIT_PROLOGUE = r"""#!/bin/busybox sh
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mkdir -p /tmp /state /persist
mount -t tmpfs tmpfs /tmp
report() { echo; echo "@@yk $*"; }
hexof() { if [ -e "$1" ]; then od -An -v -tx1 "$1" | tr -d ' \n'; echo; else echo absent; fi; }
clock() {
    report $1-rtc "$(cat /sys/class/rtc/rtc0/date 2>&1) $(cat /sys/class/rtc/rtc0/time 2>&1)"
    report $1-cmos "$(cmos-bytes)"
    report $1-date "$(date -u '+%Y-%m-%d %H:%M:%S')"
}
results() {
    report status $1
    report stdout "$(hexof /tmp/out)"
    report stderr "$(hexof /tmp/err)"
    report state "$(hexof /state/YEARKEEP.DAT)"
}
"""


class Skip(Exception):
    """The test bed cannot run here; the reason says what is missing."""


class Failure(Exception):
    """The test bed itself broke (as opposed to a scenario's finding)."""


def run_quietly(arguments, cwd=None):
    return subprocess.run(arguments, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True, check=False)


def kernel_ready(kernel_dir):
    return (Path(kernel_dir) / "vmlinuz").is_file() and (Path(kernel_dir) / "version").is_file()


def fetch_kernel(kernel_dir):
    """Downloads and unpacks the kernel once; later calls find it in the folder."""
    kernel_dir = Path(kernel_dir)
    kernel_dir.mkdir(parents=True, exist_ok=True)
    with open(kernel_dir / "lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if kernel_ready(kernel_dir):
            return (kernel_dir / "version").read_text().strip()
        download = kernel_dir / "download"
        shutil.rmtree(download, ignore_errors=True)
        download.mkdir()
        got = run_quietly(["apt-get", "download", KERNEL_PACKAGE], cwd=download)
        metas = glob.glob(str(download / f"{KERNEL_PACKAGE}_*.deb"))
        if got.returncode != 0 or not metas:
            raise Skip(f"apt-get download {KERNEL_PACKAGE} failed (no Debian mirror reached, "
                       f"or apt-get update not run):\n{got.stdout}")
        depends = run_quietly(["dpkg-deb", "-f", metas[0], "Depends"]).stdout
        match = re.search(r"(linux-image-[0-9][^ ,|]*-cloud-amd64)", depends)
        if not match:
            raise Failure(f"{KERNEL_PACKAGE} depends on no versioned kernel: {depends!r}")
        package = match.group(1)
        got = run_quietly(["apt-get", "download", package], cwd=download)
        debs = glob.glob(str(download / f"{package}_*.deb"))
        if got.returncode != 0 or not debs:
            raise Skip(f"apt-get download {package} failed:\n{got.stdout}")
        unpacked = download / "unpacked"
        got = run_quietly(["dpkg-deb", "-x", debs[0], str(unpacked)])
        if got.returncode != 0:
            raise Failure(f"dpkg-deb -x {debs[0]} failed:\n{got.stdout}")
        configs = glob.glob(str(unpacked / "boot" / "config-*"))
        images = glob.glob(str(unpacked / "boot" / "vmlinuz-*"))
        if not configs or not images:
            raise Failure(f"{debs[0]} holds no kernel image and configuration")
        config = Path(configs[0]).read_text()
        # The tests are about the kernel's own CMOS clock driver, present from the start.
        if not re.search(r"^CONFIG_RTC_DRV_CMOS=y$", config, re.M):
            raise Failure(f"{package}: the CMOS clock driver is not built into the kernel")
        version = run_quietly(["dpkg-deb", "-f", debs[0], "Version"]).stdout.strip()
        shutil.copy(images[0], kernel_dir / "vmlinuz.part")
        os.replace(kernel_dir / "vmlinuz.part", kernel_dir / "vmlinuz")
        shutil.copy(configs[0], kernel_dir / "config")
        (kernel_dir / "version").write_text(f"{Path(images[0]).name[len('vmlinuz-'):]} "
                                            f"({package} {version})\n")
        shutil.rmtree(download, ignore_errors=True)
        return (kernel_dir / "version").read_text().strip()


# The beds' disks are virtio-blk, whose drivers the cloud kernel has as modules, in the order they
# load. Its NVMe driver is built in, but QEMU 7.2's NVMe controller now and then stops completing
# commands: a boot after a reboot timed out on its disk about once in thirty runs with a dozen
# guests side by side, and a guest with sixteen such disks about once in three test runs.
# virtio-blk has not failed so. (The power-cut bed records its writes on NVMe still.)
VIRTIO_DISK_MODULES = ["virtio_ring", "virtio", "virtio_pci_legacy_dev", "virtio_pci_modern_dev",
                       "virtio_pci", "virtio_blk"]
# The initramfs's lines that load those drivers and wait for the disk, /dev/vda.
VIRTIO_DISK_LOADS = """for module in {modules}; do
    insmod /modules/$module.ko || echo "insmod $module failed"
done
tries=0
while [ ! -b /dev/vda ] && [ $tries -lt 100 ]; do sleep 0.1; tries=$((tries + 1)); done
""".format(modules=" ".join(VIRTIO_DISK_MODULES))


def virtio_disk_modules(kernel_dir):
    """The initramfs's files of VIRTIO_DISK_MODULES; a failure when the kernel lacks one."""
    files = module_files(kernel_dir, VIRTIO_DISK_MODULES)
    missing = [name for name in VIRTIO_DISK_MODULES if f"/modules/{name}.ko" not in files]
    if missing:
        raise Failure(f"the kernel's package in {kernel_dir} has no {', '.join(missing)}")
    return files


def module_files(kernel_dir, names):
    """The .ko files of the named modules from the kernel's package, fetched once beside the
    kernel under the kernel folder's lock (the beds that load modules start side by side), as
    {"/modules/NAME.ko": bytes}; a module the package lacks is left out."""
    folder = Path(kernel_dir) / "modules"
    with open(Path(kernel_dir) / "lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not all((folder / f"{name}.ko").is_file() for name in names):
            version = (Path(kernel_dir) / "version").read_text()
            package = re.search(r"\((linux-image-\S+)", version).group(1)
            download = Path(tempfile.mkdtemp(dir=kernel_dir))
            got = run_quietly(["apt-get", "download", package], cwd=download)
            debs = glob.glob(str(download / "*.deb"))
            if got.returncode != 0 or not debs:
                shutil.rmtree(download)
                raise Skip(f"apt-get download {package} failed:\n{got.stdout}")
            run_quietly(["dpkg-deb", "-x", debs[0], str(download / "x")])
            folder.mkdir(exist_ok=True)
            for path in glob.glob(str(download / "x" / "lib" / "modules" / "*" / "kernel" / "**"
                                      / "*.ko"), recursive=True):
                shutil.copy(path, folder)
            shutil.rmtree(download)
    return {f"/modules/{name}.ko": (folder / f"{name}.ko").read_bytes() for name in names
            if (folder / f"{name}.ko").is_file()}


def shared_libraries(program):
    """The files that ldd names for a program: none for a static one."""
    got = run_quietly(["ldd", program])
    return sorted(set(re.findall(r"(/\S+)\s+\(0x", got.stdout)))


def copy_program(root, program, target):
    destination = root / target.lstrip("/")
    destination.parent.mkdir(parents=True, exist_ok=True)
    shutil.copy(program, destination)
    for library in shared_libraries(program):
        placed = root / library.lstrip("/")
        placed.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy(os.path.realpath(library), placed)


def build_initramfs(work, programs, init_script, files):
    """programs: {guest path: host file}; files: {guest path: bytes}."""
    root = work / "root"
    shutil.rmtree(root, ignore_errors=True)
    for folder in ("bin", "dev", "proc", "sys", "tmp", "state"):
        (root / folder).mkdir(parents=True, exist_ok=True)
    busybox = shutil.which("busybox") or "/bin/busybox"
    copy_program(root, busybox, "/bin/busybox")
    for target, program in programs.items():
        copy_program(root, program, target)
    for target, data in files.items():
        placed = root / target.lstrip("/")
        placed.parent.mkdir(parents=True, exist_ok=True)
        placed.write_bytes(data)
    (root / "init").write_text(INIT_PROLOGUE + init_script)
    (root / "init").chmod(0o755)
    image = work / "initrd.cpio"
    names = subprocess.run(["find", "."], cwd=root, stdout=subprocess.PIPE, check=True).stdout
    with open(image, "wb") as out:
        subprocess.run(["cpio", "-o", "-H", "newc", "--quiet"], cwd=root, input=names,
                       stdout=out, check=True)
    return image


def tar_disk(path, files, size=1 << 20):
    """A raw disk that holds a tar archive of `files` ({name: bytes}); the guest reads it with
    tar straight from the device."""
    data = io.BytesIO()
    with tarfile.open(fileobj=data, mode="w", format=tarfile.USTAR_FORMAT) as archive:
        for name, content in files.items():
            info = tarfile.TarInfo(name)
            info.size = len(content)
            info.mtime = 0
            archive.addfile(info, io.BytesIO(content))
    raw = data.getvalue()
    Path(path).write_bytes(raw + bytes(size - len(raw)))


def boot(kernel_dir, initrd, rtc_base, timeout, answers=(), reboot=False, disk=None,
         disk_arguments=None):
    """Boots the kernel with the initramfs; returns the serial console's text. `answers` are
    (text, bytes, until) triples: once the console shows the text, the bytes are typed on it
    until it shows `until`. disk_arguments attach the disk in another way than `disk` does
    (for instance through a block driver that records its writes)."""
    # The console is the guest's serial line on QEMU's own standard input and output, where the
    # keys of a scenario are typed; the shared machine of tests/qemu keeps its standard input
    # closed and its monitor on a socket, so only its choice of accelerator is taken here.
    command = ["qemu-system-x86_64", "-accel", qemu_machine.accelerator(), "-m", "256",
               "-nodefaults", "-no-user-config", "-display", "none", "-serial", "stdio",
               "-monitor", "none",
               "-kernel", str(Path(kernel_dir) / "vmlinuz"), "-initrd", str(initrd),
               "-append", "console=ttyS0 quiet loglevel=1 panic=-1",
               "-rtc", f"base={rtc_base},clock=vm"]
    if not reboot:
        command.append("-no-reboot")
    if disk is not None:
        command += ["-drive", f"file={disk},format=raw,if=none,id=state",
                    "-device", "virtio-blk-pci,drive=state"]
    command += disk_arguments or []
    process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT)
    console = bytearray()
    done = threading.Event()

    def read():
        while True:
            chunk = os.read(process.stdout.fileno(), 4096)
            if not chunk:
                break
            console.extend(chunk)
            if b"@@yk end" in console:
                break
        done.set()

    # A key typed before the program waits for it may be dropped with the keys already waiting,
    # as a real keyboard's would: it is typed again each second until the console shows `until`.
    def type_answers():
        for trigger, keys, until in answers:
            while not done.is_set() and trigger.encode() not in console:
                time.sleep(0.05)
            while not done.is_set() and until.encode() not in console:
                process.stdin.write(keys)
                process.stdin.flush()
                done.wait(1.0)

    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    typist = threading.Thread(target=type_answers, daemon=True)
    typist.start()
    finished = done.wait(timeout)
    if process.poll() is None:
        process.kill()
    process.wait()
    text = console.decode("latin-1")
    if not finished:
        raise Failure(f"the guest did not finish within {timeout} s; its console:\n{text}")
    return text


def reports(console):
    """The guest's report lines as (key, value) pairs, in order."""
    found = []
    for line in console.replace("\r", "").split("\n"):
        if line.startswith("@@yk "):
            key, _, value = line[len("@@yk "):].partition(" ")
            found.append((key, value))
    return found


def cmos_registers(text):
    """{register: value} from a cmos-bytes line "cmos 00=12 ..."."""
    return {int(index, 16): int(value, 16)
            for index, value in re.findall(r"([0-9a-f]{2})=([0-9a-f]{2})", text)}
