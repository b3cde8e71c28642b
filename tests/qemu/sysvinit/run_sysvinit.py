#!/usr/bin/env python3
"""The yearkeep package on Debian 12 systems booted without systemd, under QEMU.

    run_sysvinit.py list
    run_sysvinit.py root PLATFORM --cache DIR
    run_sysvinit.py install PLATFORM --cache DIR --work DIR --deb FILE
    run_sysvinit.py run PLATFORM --cache DIR --work DIR --deb FILE NAME

PLATFORM is amd64 (sysvinit), openrc-amd64 or i386 (sysvinit on a Pentium II). `root` makes
the platform's bookworm root with mmdebstrap, with its kernel and an initramfs for it (kept in
DIR for later runs).
`install` makes a disk of that root with the package file in it, boots it and installs the
package with apt as a user would; its disk is the one every scenario boots again. `run` boots
one scenario on a copy of that disk and checks what the guest and its console show. Exit
status 0 when the scenario holds, 1 when it does not, 77 when the bed cannot run here (no
mirror, no mmdebstrap, not root, no package for the platform).
"""

import argparse
import sys
from pathlib import Path

# The runner's modules beside it; no compiled copies of them in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.path.insert(0, str(Path(__file__).resolve().parent.parent))

import debian_bed as bed  # noqa: E402
import sysvinit_machine as machine  # noqa: E402
from sysvinit_scenarios import INSTALL, SCENARIOS  # noqa: E402

# A boot of this bed takes 20 to 40 s under TCG; a reboot doubles it.
BOOT_TIMEOUT = 150
CONSOLE_MARK = "@@yk-console end of boot "


def platform_cache(options, platform):
    """The folder of the platform's root and of its skip."""
    return Path(options.cache) / platform.name


def make_root(options, platform):
    def make():
        root = machine.make_root(options.cache, platform)
        return root, Path(str(root) + "-kernel/version").read_text().strip()
    return bed.make_root(platform_cache(options, platform), make)


def skipped(options, platform, what):
    return bed.skipped(platform_cache(options, platform), what)


def consoles_of(console, boots):
    """The console's text of each boot: its start up to the report, after the shutdown of the
    boot before."""
    text = console.decode("latin-1").replace("\r", "")
    parts = [text]
    for number in range(1, boots + 1):
        head, _, tail = parts[-1].partition(f"{CONSOLE_MARK}{number}\n")
        parts[-1:] = [head, tail]
    return parts


def describe(boot):
    lines = [f"  boot {boot.one('boot')}: the report at {boot.one('uptime')} s of uptime"]
    for key in ("machine", "cpu", "init", "openrc", "rtc", "system", "status-file", "end"):
        lines.append(f"    {key}: {boot.one(key)}")
    for key in ("record", "record-now"):
        lines.append(f"    {key}: {boot.one(key)}")
    for key, value in boot.lines:
        if key not in ("boot", "machine", "cpu", "init", "openrc", "rtc", "system", "uptime",
                       "record", "record-now", "status-file", "end", "clocks"):
            lines.append(f"    {key}: {value!r}")
    return "\n".join(lines)


def report_of(name, scenario, run, problems):
    print(f"{name}: {scenario['what']} ({run['seconds']:.0f} s)")
    for boot in run["boots"]:
        print(describe(boot))
    for number, text in enumerate(run["consoles"], 1):
        ours = [line for line in text.splitlines()
                if "yearkeep" in line or line.startswith("  ") or "clock" in line.lower()]
        print(f"  the console of boot {number}, its lines of the clocks:")
        print("\n".join(f"    | {line}" for line in ours))
    return bed.verdict(name, run, problems)


def boot_scenario(options, platform, root, scenario, work, image):
    kernel, initrd = machine.kernel_files(root)
    report, console, seconds = machine.boot(platform, kernel, initrd, image, work,
                                            scenario["rtc"], BOOT_TIMEOUT * scenario["boots"],
                                            reboots=scenario["boots"] > 1)
    boots = machine.boots_of(report)
    return {"platform": platform.name, "seconds": seconds, "boots": boots, "console": console,
            "consoles": consoles_of(console, scenario["boots"])}


def checked(name, scenario, run, work, problems):
    if bed.boots_counted(scenario, run["boots"], work, problems):
        scenario["check"](run, problems)
    return report_of(name, scenario, run, problems)


def install(options, platform):
    reason = skipped(options, platform, "the install")
    if reason is not None:
        return reason
    deb = Path(options.deb)
    if not deb.is_file():
        print(f"SKIP: the install: this build makes no package for {platform.architecture} "
              f"({deb})")
        return machine.SKIP
    root = machine.find_root(options.cache, platform)
    if root is None:
        print(f"FAIL install: no root in {options.cache} (qemu.sysvinit.{platform.name}.root)")
        return 1
    work = Path(options.work) / platform.name / "install"
    image = bed.fresh_work(work)
    try:
        machine.make_disk(root, image)
        machine.write_files(image, bed.install_files(INSTALL, deb))
        run = boot_scenario(options, platform, root, INSTALL, work, image)
    except machine.Failure as failure:
        print(f"FAIL install: {failure}")
        return 1
    print(f"package {deb}")
    return bed.keep_installed(checked("install", INSTALL, run, work, []), work, image)


def run_scenario(options, platform, name):
    scenario = SCENARIOS[name]
    installed = Path(options.work) / platform.name / "install" / "installed.img"
    if not installed.is_file():
        reason = skipped(options, platform, name)
        if reason is not None:
            return reason
        if not Path(options.deb).is_file():
            print(f"SKIP: {name}: this build makes no package for {platform.architecture}")
            return machine.SKIP
        print(f"FAIL {name}: no installed disk {installed} "
              f"(qemu.sysvinit.{platform.name}.install failed)")
        return 1
    root = machine.find_root(options.cache, platform)
    work = Path(options.work) / platform.name / name
    image = bed.fresh_work(work)
    try:
        machine.copy_disk(installed, image)
        machine.write_files(image, bed.scenario_files(scenario, scenario["record"]))
        run = boot_scenario(options, platform, root, scenario, work, image)
        # What the power-off left in the record, read from the disk.
        run["record after"] = machine.read_file(image, machine.STATE_RECORD)
    except machine.Failure as failure:
        print(f"FAIL {name}: {failure}")
        return 1
    return bed.keep_failed(checked(name, scenario, run, work, []), work, image)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True)
    listing = commands.add_parser("list")
    listing.add_argument("what", choices=("platforms", "scenarios"))
    root = commands.add_parser("root")
    installing = commands.add_parser("install")
    run = commands.add_parser("run")
    for command in (root, installing, run):
        command.add_argument("platform", choices=sorted(machine.PLATFORMS))
        command.add_argument("--cache", required=True)
    for command in (installing, run):
        command.add_argument("--work", required=True)
        command.add_argument("--deb", required=True)
    run.add_argument("scenario", choices=sorted(SCENARIOS))
    options = parser.parse_args()
    if options.command == "list":
        print(";".join(sorted(machine.PLATFORMS if options.what == "platforms" else SCENARIOS)))
        return 0
    platform = machine.PLATFORMS[options.platform]
    if options.command == "root":
        return make_root(options, platform)
    if options.command == "install":
        return install(options, platform)
    return run_scenario(options, platform, options.scenario)


if __name__ == "__main__":
    sys.exit(main())
