#!/usr/bin/env python3
"""The Debian package installed, upgraded, removed and purged in a throw-away root with dpkg --root,
never in this machine's own. The maintainer scripts run chrootless with DPKG_ROOT set, so that the
real deb-systemd-helper enables the unit inside the throw-away root. A package of another
architecture than this machine's (i386 on amd64) installs into a root that has it added.

Usage: deb_install_test.py DEB DEFAULTS_SOURCE      (exit status 77: skipped)
"""
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
UNIT = "/lib/systemd/system/yearkeep.service"
RECORD_UNIT = "/lib/systemd/system/yearkeep-record.service"
TIMER = "/lib/systemd/system/yearkeep-record.timer"
ENABLED_LINK = "/etc/systemd/system/sysinit.target.wants/yearkeep.service"
TIMER_LINK = "/etc/systemd/system/timers.target.wants/yearkeep-record.timer"
MASK = "/etc/systemd/system/yearkeep.service"
TIMER_MASK = "/etc/systemd/system/yearkeep-record.timer"
STATE_DIR = "/var/lib/yearkeep"
INIT_SCRIPT = "/etc/init.d/yearkeep"
CRON_JOB = "/etc/cron.daily/yearkeep"
CONFFILES = [CRON_JOB, "/etc/default/yearkeep", INIT_SCRIPT]
# The boot script's links where neither insserv nor systemctl is there to order them, as
# update-rc.d makes them: at boot in rcS, at halt and reboot.
INIT_LINKS = ["/etc/rcS.d/S01yearkeep", "/etc/rc0.d/K01yearkeep", "/etc/rc6.d/K01yearkeep"]
PACKAGED = [
    "/usr/sbin/yearkeep",
    "/usr/share/man/man8/yearkeep.8.gz",
    UNIT,
    RECORD_UNIT,
    TIMER,
    "/etc/default/yearkeep",
    INIT_SCRIPT,
    CRON_JOB,
    STATE_DIR,
    "/usr/share/doc/yearkeep/copyright",
    "/usr/share/doc/yearkeep/changelog.gz",
]

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print(f"FAIL: {message}")


def run(*command, **options):
    return subprocess.run(command, capture_output=True, text=True, **options)


class Root:
    """A dpkg root of its own: its database, its files, its enabled units."""

    def __init__(self, path, arch):
        self.path = path
        for folder in ("var/lib/dpkg/info", "var/lib/dpkg/updates", "var/lib/dpkg/triggers"):
            os.makedirs(os.path.join(path, folder))
        open(os.path.join(path, "var/lib/dpkg/status"), "w").close()
        # The root's own architecture is this machine's; a package of another one (i386 on
        # amd64) installs where that architecture is added, as on a multiarch system.
        if arch not in ("all", run("dpkg", "--print-architecture").stdout.strip()):
            self.dpkg("--add-architecture", arch)

    def __call__(self, relative):
        return os.path.join(self.path, relative.lstrip("/"))

    def dpkg(self, *arguments):
        # libc6, the one dependency, is not in the throw-away root.
        result = run("dpkg", f"--root={self.path}", "--force-script-chrootless",
                     "--force-depends", f"--log={self('/var/log/dpkg.log')}", *arguments)
        check(result.returncode == 0, f"dpkg {' '.join(arguments)}: {result.stderr.strip()}")
        return result

    def status(self):
        return run("dpkg-query", f"--admindir={self('/var/lib/dpkg')}", "-W",
                   "-f=${db:Status-Status}", "yearkeep").stdout

    def enabled(self, link=ENABLED_LINK, unit=UNIT):
        link = self(link)
        return os.path.islink(link) and os.readlink(link) == unit

    def timer_enabled(self):
        return self.enabled(TIMER_LINK, TIMER)

    def init_linked(self):
        return all(os.path.islink(self(link)) and os.readlink(self(link)) == "../init.d/yearkeep"
                   for link in INIT_LINKS)

    def disable(self):
        """What systemctl disable does to the units: their enablement links go."""
        os.remove(self(ENABLED_LINK))
        os.remove(self(TIMER_LINK))


def with_parents(paths):
    listed = {"/."}
    for path in paths:
        while path != "/":
            listed.add(path)
            path = os.path.dirname(path)
    return listed


def check_installed(root, deb, defaults_source):
    listed = set(root.dpkg("-L", "yearkeep").stdout.split())
    check(listed == with_parents(PACKAGED),
          f"file list: extra {sorted(listed - with_parents(PACKAGED))}, "
          f"missing {sorted(with_parents(PACKAGED) - listed)}")
    conffiles = run("dpkg-query", f"--admindir={root('/var/lib/dpkg')}", "-W",
                    "-f=${Conffiles}", "yearkeep").stdout.split()
    check(conffiles[::2] == CONFFILES, f"conffiles: {conffiles}")
    check(root.init_linked(), f"the boot script is enabled: {INIT_LINKS}")
    check(os.path.isdir(root(STATE_DIR)), "the state folder is installed")
    check(root.enabled(), f"the unit is enabled: {ENABLED_LINK}")
    check(root.timer_enabled(), f"the timer is enabled: {TIMER_LINK}")
    # Installed into another root, the package runs nothing there: no record is written.
    check(not os.path.exists(root(STATE_DIR + "/YEARKEEP.DAT")), "no record in another root")

    with open(root("/etc/default/yearkeep"), "rb") as packaged, open(defaults_source, "rb") as ours:
        settings = packaged.read()
        check(settings == ours.read(), "the settings file is the project's")
    for setting in ("YEARKEEP_STATE_DIR", "YEARKEEP_RTC_DEVICE"):
        check(f"\n#{setting}=".encode() in settings, f"{setting} is in the settings, commented out")
    # Out of the box in 2026: the window is set, not left at the years before 2021.
    check(b"\nYEARKEEP_VALID_YEARS=2021-2093\n" in settings, "the settings set 2021-2093")
    with open(root(UNIT)) as unit:
        text = unit.read()
    check("ExecStart=/usr/sbin/yearkeep /Q\n" in text, "the unit runs /usr/sbin/yearkeep /Q")
    check("ExecStop=/usr/sbin/yearkeep --record\n" in text, "the unit records at shutdown")
    check("EnvironmentFile" not in text, "the command reads its settings itself, not the unit")
    check("\nTimeoutStartSec=30\n" in text and "\nTimeoutStopSec=30\n" in text,
          "a run of the boot unit that hangs is stopped: TimeoutStartSec=30, TimeoutStopSec=30")
    check(re.search(r"^Before=.*systemd-timesyncd\.service", text, re.M) is not None,
          "the unit runs before systemd-timesyncd")
    with open(root(RECORD_UNIT)) as unit:
        record_text = unit.read()
    check("ExecStart=/usr/sbin/yearkeep --record\n" in record_text, "the daily record")
    check("\nTimeoutStartSec=30\n" in record_text, "a daily record that hangs is stopped")
    with open(root(TIMER)) as unit:
        timer_text = unit.read()
    check("OnCalendar=daily\n" in timer_text, "the timer is daily")
    text += record_text

    version = run("dpkg-deb", "-f", deb, "Version").stdout.strip()
    with gzip.open(root("/usr/share/man/man8/yearkeep.8.gz"), "rt") as man:
        page = man.read()
    header = page.split("\n", 1)[0]
    check(f'"yearkeep {version}"' in header, f"the manual page's header names {version}: {header}")
    check("/etc/default/yearkeep" in page, "the manual page names /etc/default/yearkeep")
    check(not re.search("@[A-Z_]+@", page + text), "no placeholder left in the page or the unit")
    printed = run(root("/usr/sbin/yearkeep"), "--version")
    check(printed.returncode == 0 and printed.stdout.strip() == f"yearkeep {version}",
          f"yearkeep --version prints the package's version {version}: {printed.stdout!r}")
    # The C++ runtime is linked in: the C library and its loader are the only shared libraries.
    dynamic = run("objdump", "-p", root("/usr/sbin/yearkeep")).stdout
    needed = [line.split()[1] for line in dynamic.splitlines() if line.split()[:1] == ["NEEDED"]]
    check("libc.so.6" in needed and all(name == "libc.so.6" or name.startswith("ld-linux")
                                        for name in needed),
          f"the command's shared libraries: {needed}")
    # The command is of the package's architecture; a 32-bit one keeps dates past 2038 with the
    # C library's calls of 64-bit time.
    arch = run("dpkg-deb", "-f", deb, "Architecture").stdout.strip()
    header = run("objdump", "-f", root("/usr/sbin/yearkeep")).stdout
    formats = {"amd64": "elf64-x86-64", "i386": "elf32-i386"}
    check(arch not in formats or f"file format {formats[arch]}" in header,
          f"the command of an {arch} package: {header.strip()}")
    if arch == "i386":
        calls = run("objdump", "-T", root("/usr/sbin/yearkeep")).stdout.split()
        check("__clock_settime64" in calls and "clock_settime" not in calls,
              "the i386 command sets the clock with a 64-bit time_t")
    depends = run("dpkg-deb", "-f", deb, "Depends").stdout.strip()
    check(re.fullmatch(r"libc6 \(>= [0-9.]+\)", depends) is not None, f"Depends: {depends}")
    with open(root("/usr/share/doc/yearkeep/copyright")) as copyright_file:
        check("\nLicense: Expat\n" in copyright_file.read(), "the copyright file names the licence")

    if shutil.which("systemd-analyze"):
        # The boot unit has no default dependencies, which a bare root lacks; the timer and its
        # service are verified against this machine's units by the install test.
        verified = run("systemd-analyze", "verify", f"--root={root.path}", UNIT,
                       env=dict(os.environ, MANPATH=root("/usr/share/man")))
        check(verified.returncode == 0 and "yearkeep" not in verified.stderr,
              f"systemd-analyze verify: {verified.stderr.strip()}")
    else:
        print("systemd-analyze is not here: the unit is not verified")


def copy_into(root, path):
    """A file of this machine at the same path in the root, its folders made as real ones."""
    target = root(path)
    os.makedirs(os.path.dirname(target), exist_ok=True)
    shutil.copy(os.path.realpath(path), target)


def check_reads_its_settings_without_proc(root):
    """The packaged command in a chroot without /proc (an image being built, a container)
    finds /etc/default/yearkeep, as on the running system."""
    command = root("/usr/sbin/yearkeep")
    libraries = run("ldd", command)
    if libraries.returncode != 0:
        print(f"the command's libraries are not found here ({libraries.stderr.strip()}): its "
              "run in a chroot is not checked")
        return
    for path in re.findall(r"(/\S+) \(0x", libraries.stdout):
        copy_into(root, path)
    check(not os.path.exists(root("/proc/self")), "the chroot has no /proc")
    helped = run("chroot", root.path, "/usr/sbin/yearkeep", "--help")
    check("--settings TEXT=/etc/default/yearkeep" in helped.stdout,
          f"in a chroot the command names /etc/default/yearkeep: {helped.stdout!r}")
    # A setting that only the package's file gives: the run reads it and stops at the device,
    # before it reads or writes anything else.
    settings = root("/etc/default/yearkeep")
    with open(settings, "rb") as packaged:
        kept = packaged.read()
    with open(settings, "ab") as changed:
        changed.write(b"YEARKEEP_RTC_DEVICE=/dev/yearkeep-test-rtc\n")
    ran = run("chroot", root.path, "/usr/sbin/yearkeep", "--dry-run", "/Q")
    check(ran.returncode == 255 and "cannot open the clock device /dev/yearkeep-test-rtc:"
          in ran.stderr, f"in a chroot the command uses /etc/default/yearkeep: {ran.returncode} "
          f"{ran.stderr!r}")
    with open(settings, "wb") as restored:
        restored.write(kept)


def main():
    deb, defaults_source = sys.argv[1:3]
    if os.geteuid() != 0 or not shutil.which("dpkg"):
        print("SKIP: installing a package into a throw-away root needs dpkg and root")
        return SKIP

    with tempfile.TemporaryDirectory() as folder:
        root = Root(folder, run("dpkg-deb", "-f", deb, "Architecture").stdout.strip())
        root.dpkg("-i", deb)
        check(root.status() == "installed", f"installed: {root.status()}")
        check_installed(root, deb, defaults_source)
        check_reads_its_settings_without_proc(root)

        # A record and a changed setting outlive a removal; the unit is masked, not forgotten.
        with open(root(STATE_DIR + "/YEARKEEP.DAT"), "w") as record:
            record.write(" 2026 , 1 , 15 , 8 , 30 , 12 \r\n")
        with open(root("/etc/default/yearkeep"), "a") as settings:
            settings.write("YEARKEEP_RTC_DEVICE=/dev/rtc1\n")
        root.dpkg("-r", "yearkeep")
        check(root.status() == "config-files", f"after removal: {root.status()}")
        check(not os.path.exists(root("/usr/sbin/yearkeep")), "removal removes the command")
        check(os.path.isfile(root(STATE_DIR + "/YEARKEEP.DAT")), "removal keeps the record")
        check(os.path.isfile(root("/etc/default/yearkeep")), "removal keeps the settings")
        check(os.path.islink(root(MASK)), "removal masks the unit")
        check(os.path.islink(root(TIMER_MASK)), "removal masks the timer")
        check(os.path.isfile(root(INIT_SCRIPT)) and os.path.isfile(root(CRON_JOB)),
              "removal keeps the boot script and the cron job, configuration files")
        check(root.init_linked(), "removal keeps the boot script's links")

        # Installed again: the mask goes, the changed setting stays, the unit is enabled again.
        root.dpkg("-i", deb)
        check(not os.path.lexists(root(MASK)), "a new installation unmasks the unit")
        check(not os.path.lexists(root(TIMER_MASK)), "a new installation unmasks the timer")
        check(root.enabled(), "a new installation enables the unit again")
        check(root.timer_enabled(), "a new installation enables the timer again")
        with open(root("/etc/default/yearkeep")) as settings:
            check("YEARKEEP_RTC_DEVICE=/dev/rtc1" in settings.read(), "the changed setting is kept")

        # An administrator's disable outlives an upgrade.
        root.disable()
        root.dpkg("-i", deb)
        check(not root.enabled(), "an upgrade keeps the unit disabled")
        check(not root.timer_enabled(), "an upgrade keeps the timer disabled")

        # Purge: the state folder with its record, the settings and the enablement all go.
        root.dpkg("-P", "yearkeep")
        check(root.status() in ("not-installed", ""), f"after purge: {root.status()}")
        check(not os.path.exists(root(STATE_DIR)), "purge removes the state folder")
        check(not os.path.exists(root("/etc/default/yearkeep")), "purge removes the settings")
        check(not os.path.exists(root(INIT_SCRIPT)) and not os.path.exists(root(CRON_JOB)),
              "purge removes the boot script and the cron job")
        check(not any(os.path.lexists(root(link)) for link in INIT_LINKS),
              "purge removes the boot script's links")
        check(not os.path.lexists(root(ENABLED_LINK)), "purge removes the enablement")
        check(not os.path.lexists(root(TIMER_LINK)), "purge removes the timer's enablement")
        check(not os.path.lexists(root(MASK)) and not os.path.lexists(root(TIMER_MASK)),
              "purge leaves no mask")
        check(not os.path.exists(root("/var/lib/systemd/deb-systemd-helper-enabled/"
                                      "yearkeep.service.dsh-also")),
              "purge forgets the enablement")

    print(f"{len(failures)} failures" if failures else "the package installs, upgrades and purges")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
