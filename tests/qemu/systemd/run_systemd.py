#!/usr/bin/env python3
"""The yearkeep package on a Debian 12 system booted with systemd, under QEMU.

    run_systemd.py list
    run_systemd.py root --cache DIR --kernel-dir DIR
    run_systemd.py install --cache DIR --kernel-dir DIR --work DIR --deb FILE
    run_systemd.py run --cache DIR --kernel-dir DIR --work DIR [--cmos-bytes FILE] NAME

`root` makes the bookworm root with mmdebstrap (kept in DIR for later runs) and fetches Debian's
cloud kernel and its disk drivers. `install` makes a disk of that root with the package file in
it, boots it and installs the package with apt as a user would; its disk is the one every
scenario boots again (any .deb can be given, a colleague's build as well as this build's). `run`
boots one scenario on a copy of that disk and checks what the guest reports; --cmos-bytes is the
Linux bed's tool for the scenarios that damage the clock chip below the kernel. Exit status 0
when the scenario holds, 1 when it does not, 77 when the bed cannot run here (no mirror, no
mmdebstrap, not root).
"""

import argparse
import json
import sys
from pathlib import Path

# The runner's modules beside it; no compiled copies of them in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.path.insert(0, str(Path(__file__).resolve().parent.parent))

import debian_bed as bed  # noqa: E402
import systemd_machine as machine  # noqa: E402
from systemd_scenarios import INSTALL, SCENARIOS  # noqa: E402

# A boot of this bed takes about half a minute under TCG; a reboot doubles it.
BOOT_TIMEOUT = 150


def make_root(options):
    def make():
        # busybox and cpio make the initramfs of the disk's drivers.
        machine.needed_tools(("qemu-system-x86_64", "busybox", "cpio"))
        root = machine.make_root(options.cache)
        kernel = machine.fetch_kernel(options.kernel_dir)
        # The initramfs of the disk's drivers, made once for every boot of the root.
        machine.make_initramfs(options.kernel_dir, options.cache)
        return root, kernel
    return bed.make_root(options.cache, make)


def scenario_files(scenario, record, tools=None):
    """The files put in the guest before a run: the scenario's plan, the record, and the
    scenario's own `files` (a file of guest/, or a tool of `tools` by its name)."""
    files = bed.scenario_files(scenario, record)
    for target, source in scenario.get("files", {}).items():
        files[target] = Path((tools or {}).get(source, machine.GUEST / source)).read_bytes()
    return files


def missing_tools(scenario, tools):
    """The tools that the scenario's files name and this run was not given."""
    return [source for source in scenario.get("files", {}).values()
            if not (machine.GUEST / source).is_file() and source not in tools]


def kernel_options(scenario):
    options = list(scenario.get("kernel_options", []))
    if scenario.get("timesyncd"):
        return options
    return options + ["systemd.mask=systemd-timesyncd.service"]


def report_of(name, scenario, boots, run, problems):
    print(f"{name}: {scenario['what']} ({run['seconds']:.0f} s)")
    for boot in boots:
        print(boot.describe())
    return bed.verdict(name, run, problems)


def boot_scenario(options, scenario, work, image):
    report, seconds = machine.boot(options.kernel_dir, machine.initramfs_of(options.cache),
                                   image, work, scenario["rtc"],
                                   BOOT_TIMEOUT * scenario["boots"],
                                   kernel_options=kernel_options(scenario),
                                   reboots=scenario["boots"] > 1,
                                   machine_type=scenario.get("machine"))
    run = {"seconds": seconds}
    (work / "run.json").write_text(json.dumps(run))
    boots = machine.boots_of(report)
    for number, boot in enumerate(boots, 1):
        (work / f"journal-{number}.txt").write_text("\n".join(boot.all("log")) + "\n")
    return boots, run


def install(options):
    reason = bed.skipped(options.cache, "the install")
    if reason is not None:
        return reason
    root = machine.find_root(options.cache)
    deb = Path(options.deb)
    if root is None or not deb.is_file():
        print(f"FAIL install: no root in {options.cache} (qemu.systemd.root) or no package "
              f"{deb}")
        return 1
    work = Path(options.work) / "install"
    image = bed.fresh_work(work)
    try:
        machine.make_disk(root, image)
        machine.write_files(image, bed.install_files(INSTALL, deb))
        boots, run = boot_scenario(options, INSTALL, work, image)
    except machine.Failure as failure:
        print(f"FAIL install: {failure}")
        return 1
    problems = []
    if bed.boots_counted(INSTALL, boots, work, problems):
        INSTALL["check"](boots, run, problems)
    print(f"package {deb}")
    return bed.keep_installed(report_of("install", INSTALL, boots, run, problems), work, image)


def run_scenario(options, name):
    scenario = SCENARIOS[name]
    install_work = Path(options.work) / "install"
    installed = install_work / "installed.img"
    if not installed.is_file():
        reason = bed.skipped(options.cache, name)
        if reason is not None:
            return reason
        print(f"FAIL {name}: no installed disk {installed} (qemu.systemd.install failed)")
        return 1
    problems = []
    if scenario.get("from_install"):
        boots = machine.boots_of((install_work / "report.txt").read_text(errors="replace"))
        run = json.loads((install_work / "run.json").read_text())
        scenario["check"](boots, run, problems)
        return report_of(name, scenario, boots, run, problems)
    tools = {"cmos-bytes": options.cmos_bytes} if options.cmos_bytes else {}
    missing = missing_tools(scenario, tools)
    if missing:
        print(f"SKIP: {name}: no {', '.join(missing)} in this build (the Linux bed's tools, "
              "made where its busybox and cpio are)")
        return machine.SKIP
    work = Path(options.work) / name
    image = bed.fresh_work(work)
    try:
        machine.copy_disk(installed, image)
        machine.write_files(image, scenario_files(scenario, scenario["record"], tools))
        boots, run = boot_scenario(options, scenario, work, image)
        # What the power-off left in the record, read from the disk.
        if scenario.get("read_record_after"):
            run["record after"] = machine.read_file(image, machine.STATE_RECORD)
    except machine.Failure as failure:
        print(f"FAIL {name}: {failure}")
        return 1
    if bed.boots_counted(scenario, boots, work, problems):
        scenario["check"](boots, run, problems)
    return bed.keep_failed(report_of(name, scenario, boots, run, problems), work, image)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True)
    commands.add_parser("list")
    root = commands.add_parser("root")
    root.add_argument("--cache", required=True)
    root.add_argument("--kernel-dir", required=True)
    installing = commands.add_parser("install")
    run = commands.add_parser("run")
    for command in (installing, run):
        for option in ("--cache", "--kernel-dir", "--work"):
            command.add_argument(option, required=True)
    installing.add_argument("--deb", required=True)
    run.add_argument("--cmos-bytes")
    run.add_argument("scenario", choices=sorted(SCENARIOS))
    options = parser.parse_args()
    if options.command == "list":
        print(";".join(sorted(SCENARIOS)))
        return 0
    if options.command == "root":
        return make_root(options)
    if options.command == "install":
        return install(options)
    return run_scenario(options, options.scenario)


if __name__ == "__main__":
    sys.exit(main())
