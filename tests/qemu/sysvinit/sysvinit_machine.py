"""Debian 12 systems booted without systemd under QEMU: sysvinit on amd64 and on i386 (a Pentium
II with Debian's 686 kernel), and OpenRC on amd64.

Each platform's root is made once with mmdebstrap (minbase, sysvinit-core as init) from the
machine's own apt sources and kept in the build folder under a key of everything that went into
it, as the systemd bed beside this one does, whose disk and report code this bed shares. Each
guest boots the kernel of its own root (Debian's amd64 or 686 kernel, whose virtio and ext4
drivers are modules) from a small initramfs that loads them and the root from a virtio disk. init starts the test bed's report from /etc/inittab once the
default runlevel is reached; it reports on a second serial line that QEMU writes into a file.
"""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

here = Path(__file__).resolve().parent
sys.path.insert(0, str(here.parent / "systemd"))

import systemd_machine as shared  # noqa: E402
from systemd_machine import (Failure, Skip, boots_of, copy_disk, epoch,  # noqa: E402,F401
                             read_file, write_files)

SKIP = 77
GUEST = here / "guest"
STATE_RECORD = shared.STATE_RECORD
REPORT = "/usr/local/lib/yk-test/report"
BASE_PACKAGES = ["udev", "kmod", "util-linux-extra", "procps", "e2fsprogs", "sysvinit-core"]
# The kernel's drivers that the initramfs loads (those not built in), each after the modules it
# needs; ext4 asks for crc32c through the crypto API, for which neither the Pentium II nor
# QEMU's 64-bit processor has an instruction.
DISK_MODULES = ["virtio_pci", "virtio_blk", "crc32c_generic", "ext4"]
# The initramfs: the disk's drivers loaded, the root mounted, init started from it.
INITRAMFS_INIT = """#!/bin/busybox sh
/bin/busybox --install -s /bin
export PATH=/bin
mkdir -p /proc /sys /dev /newroot
mount -t proc proc /proc
mount -t devtmpfs devtmpfs /dev
for module in $(cat /modules); do insmod "/lib/modules/$module" || echo "insmod $module failed"; done
tries=0
while [ ! -b /dev/vda ] && [ $tries -lt 100 ]; do sleep 0.1; tries=$((tries + 1)); done
mount -t ext4 -o rw /dev/vda /newroot || { echo "@@initramfs: no root on /dev/vda"; poweroff -f; }
umount /dev /proc
exec switch_root /newroot /sbin/init
"""


class Platform:
    def __init__(self, name, architecture, packages, system, machine, memory):
        self.name = name
        self.architecture = architecture
        self.packages = packages
        self.system = system        # the QEMU program
        self.machine = machine      # its options for the processor
        self.memory = memory

    def options(self):
        return [f"--architectures={self.architecture}", "--variant=minbase",
                "--include=" + ",".join(self.packages)]


# Each root holds its kernel (Debian's standard one) and a static busybox for the initramfs.
AMD64_PACKAGES = BASE_PACKAGES + ["linux-image-amd64", "busybox-static"]
PLATFORMS = {
    "amd64": Platform("amd64", "amd64", AMD64_PACKAGES, "qemu-system-x86_64", [], "512"),
    # OpenRC beside sysvinit's init: /etc/init.d/rc hands every runlevel to openrc.
    "openrc-amd64": Platform("openrc-amd64", "amd64", AMD64_PACKAGES + ["openrc"],
                             "qemu-system-x86_64", [], "512"),
    # A PC of 1998: the oldest processor that Debian 12's 686 kernel runs on.
    "i386": Platform("i386", "i386", BASE_PACKAGES + ["linux-image-686", "busybox-static"],
                     "qemu-system-i386", ["-cpu", "pentium2", "-smp", "1"], "256M"),
}


def modules_in_order(root, wanted):
    """The kernel modules for `wanted` with everything they depend on, each after what it needs,
    as paths below /lib/modules/VERSION, read from the root's modules.dep."""
    dep_file = next(Path(root, "lib/modules").glob("*/modules.dep"))
    built_in = {re.sub(r"\.ko$", "", os.path.basename(path)).replace("-", "_")
                for path in (dep_file.parent / "modules.builtin").read_text().split()}
    needs = {}
    for line in dep_file.read_text().splitlines():
        module, _, rest = line.partition(":")
        needs[module] = rest.split()
    by_name = {re.sub(r"\.ko(\.\w+)?$", "", os.path.basename(path)).replace("-", "_"): path
               for path in needs}
    ordered = []

    def add(path):
        if path in ordered:
            return
        for needed in needs[path]:
            add(needed)
        ordered.append(path)
    for name in wanted:
        if name in built_in:
            continue
        if name not in by_name:
            raise Failure(f"the root's kernel has no module {name}")
        add(by_name[name])
    return dep_file.parent, ordered


def make_kernel(root):
    """The root's kernel and an initramfs of its busybox and disk drivers, beside the root."""
    kernel = Path(str(root) + "-kernel")
    shutil.rmtree(kernel, ignore_errors=True)
    staging = kernel / "initramfs"
    (staging / "bin").mkdir(parents=True)
    images = sorted(Path(root, "boot").glob("vmlinuz-*"))
    if not images:
        raise Failure(f"the root {root} holds no kernel")
    shutil.copy(images[-1], kernel / "vmlinuz")
    (kernel / "version").write_text(images[-1].name[len("vmlinuz-"):] + "\n")
    shutil.copy(Path(root, "bin/busybox"), staging / "bin/busybox")
    folder, modules = modules_in_order(root, DISK_MODULES)
    for module in modules:
        placed = staging / "lib/modules" / module
        placed.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy(folder / module, placed)
    (staging / "modules").write_text("\n".join(modules) + "\n")
    (staging / "init").write_text(INITRAMFS_INIT)
    (staging / "init").chmod(0o755)
    names = subprocess.run(["find", "."], cwd=staging, stdout=subprocess.PIPE, check=True).stdout
    with open(kernel / "initrd.cpio", "wb") as out:
        subprocess.run(["cpio", "-o", "-H", "newc", "--quiet"], cwd=staging, input=names,
                       stdout=out, check=True)
    shutil.rmtree(staging)


def make_root(cache, platform):
    """The platform's cached root folder, made when missing."""
    shared.needed_tools(("cpio", platform.system))
    return shared.make_root(Path(cache) / platform.name, platform.options(), make_kernel)


def find_root(cache, platform):
    return shared.find_root(Path(cache) / platform.name)


def kernel_files(root):
    """The kernel and the initramfs that boot the root."""
    kernel = Path(str(root) + "-kernel")
    return kernel / "vmlinuz", kernel / "initrd.cpio"


def guest_inittab(root):
    """The root's /etc/inittab without its gettys (the guest has no screen) and with the test
    bed's report once the default runlevel is reached."""
    lines = Path(root, "etc/inittab").read_text().splitlines()
    kept = [line for line in lines if "getty" not in line]
    return ("\n".join(kept) + f"\nyk:2345:wait:{REPORT}\n").encode()


def make_disk(root, image):
    """An ext4 disk of the root folder with the test bed's report started by init."""
    shared.make_ext4(root, image, "2G")
    write_files(image, {REPORT: (GUEST / "report").read_bytes(),
                        "/etc/inittab": guest_inittab(root)})


def boot(platform, kernel, initrd, image, work, rtc_base, timeout, reboots=False):
    """Boots the disk until the guest powers off; returns the report's text, the console's bytes
    and the seconds QEMU ran. The RTC starts at rtc_base and then runs with the host's clock; a
    reboot keeps it, as a PC's clock chip is kept over a reset."""
    work, console, report = shared.serial_files(work)
    command_line = "console=ttyS0 rw panic=-1"
    arguments = ["-m", platform.memory, "-nodefaults", "-no-user-config", "-display", "none",
                 "-serial", f"file:{console}",
                 "-chardev", f"file,id=report,path={report}",
                 "-device", "isa-serial,chardev=report",
                 "-kernel", str(kernel), "-initrd", str(initrd), "-append", command_line,
                 "-drive", f"file={image},format=raw,if=none,id=root",
                 "-device", "virtio-blk-pci,drive=root",
                 "-rtc", f"base={rtc_base}"] + platform.machine
    if not reboots:
        arguments.append("-no-reboot")
    seconds = shared.run_until_off(arguments, work, platform.system, timeout)
    text = report.read_text(errors="replace") if report.exists() else ""
    shown = console.read_bytes() if console.exists() else b""
    return text, shown, seconds
