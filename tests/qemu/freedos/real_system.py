#!/usr/bin/env python3
"""Runs the scenarios that only a real machine shows (real_system.json) on a DOS kernel (FreeDOS
or MS-DOS 4.00) under QEMU or Bochs and checks each step's status, screen, clock and DOS date,
and what is left on drive C:.

A scenario is {"name", "comment"?, "driveC": files as in the other tables, or null for no hard
disk, "disk"?: {"fat": 12 or 16, "fill": fill the disk to its last cluster, "readOnly": QEMU
attaches it read-only, "readOnlyFiles": names given the read-only attribute}, "cpu"?: QEMU's
processor model (-cpu), "boots": a list of boots (the first a cold start, each further one a
warm restart through the monitor), each a list of steps, "stateFile": the bytes of YEARKEEP.DAT
at the end or null, "redirected"?: the bytes of the first step's standard output on C:}. A step
is {"args": yearkeep-sim's options and command tail, "keepClock"?: leave the clock and the DOS
date as the boot has them, "reportOnly"?: no run, only the machine's report (its "args" give
the clock at power-on, for a first step), "stdoutOnC"?: redirect standard output to C:,
"breakOnRow"?: press Ctrl+Break while the run writes this screen row, "expect": {"status",
"screen" (its rows without trailing blanks, trailing empty rows dropped), "bios" and "cmos"
(clock bytes, as many as given), "dos"}}.

Where a kernel or a BIOS does a thing its own way, a scenario or a step has "on": {"msdos":
{...}, ...}, whose fields replace the same fields (field by field within "expect") when the
table runs on that kernel, BIOS ("seabios", "bochs") or pair ("msdos+bochs"), in that order;
"why" says the measured reason, "skip" why that machine cannot show the scenario. Without the
kernel's boot floppy the table is skipped (exit status 77)."""
import argparse
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE, os.path.join(HERE, "..", "..", "dos")]
import compare_with_simulator as compare  # noqa: E402
import disk_images  # noqa: E402
import freedos_machine  # noqa: E402
import run_dosbox  # noqa: E402
import run_freedos  # noqa: E402

# How far on a later run of the boot records its own time: Bochs counts time in instructions,
# and its BIOS's start at a warm restart takes some 20 of its seconds.
LATER_RUN_SECONDS = {"seabios": 20, "bochs": 45}


def merged(base, overrides):
    """base with the fields of overrides put in, dictionaries field by field."""
    result = dict(base)
    for key, value in overrides.items():
        if isinstance(value, dict) and isinstance(result.get(key), dict):
            result[key] = merged(result[key], value)
        else:
            result[key] = value
    return result


def for_machine(item, names):
    """The scenario or step as it reads on the machine of these names (kernel, then BIOS)."""
    for name in names:
        item = merged(item, item.get("on", {}).get(name, {}))
    return item




def step_of(description):
    if description.get("reportOnly") and "args" not in description:
        return freedos_machine.Step(program=False)
    options_words, tail_words = run_dosbox.split_tail(description["args"])
    simulator = argparse.ArgumentParser(add_help=False, allow_abbrev=False)
    run_dosbox.add_simulator_options(simulator)
    step = run_freedos.step_of(simulator.parse_args(options_words), tail_words)
    if description.get("reportOnly"):
        # The clock at power-on, for a report of what the kernel made of it at boot.
        return freedos_machine.Step(program=False, clock=step.clock)
    if description.get("keepClock"):
        step.clock = None
        step.dos_date = None
    if description.get("stdoutOnC"):
        step.stdout_drive = "C"
    step.break_on_row = description.get("breakOnRow")
    return step


def hard_disk_of(scenario, work):
    if scenario.get("driveC") is None:
        return None, False
    disk = scenario.get("disk", {})
    image = os.path.join(work, "c.img")
    disk_images.make_hard_disk(image, disk.get("fat", 16))
    disk_images.fill_drive(image, scenario["driveC"])
    for name in disk.get("readOnlyFiles", []):
        disk_images.set_read_only(image, name)
    if disk.get("fill"):
        disk_images.fill_hard_disk(image)
    return image, disk.get("readOnly", False)


def screen_rows(screen):
    rows = [compare.dosbox_differential.masked(row).rstrip(" ") for row in screen]
    while rows and not rows[-1]:
        rows.pop()
    return rows


def step_findings(number, expect, result):
    found = []
    if result["stillWaiting"]:
        return [f"step {number}: still waiting at its prompt"]
    if "status" in expect and result["status"] != expect["status"]:
        found.append(f"step {number}: status {result['status']}, not {expect['status']}")
    if "screen" in expect:
        expected = [compare.dosbox_differential.masked(row) for row in expect["screen"]]
        shown = screen_rows(result["screen"])
        if shown != expected:
            found.append(f"step {number}: screen\n      shown    {shown!r}\n"
                         f"      expected {expected!r}")
    for key in ("bios", "cmos"):
        if key in expect:
            # "??" stands for a byte of any value.
            wanted = [None if part == "??" else int(part, 16) for part in expect[key].split(",")]
            shown = result[key][:len(wanted)]
            if any(want is not None and want != byte for want, byte in zip(wanted, shown)):
                found.append(f"step {number}: {key} clock {shown}, not {expect[key]}")
    if "dos" in expect and result["dos"] != expect["dos"]:
        found.append(f"step {number}: DOS date {result['dos']}, not {expect['dos']}")
    if result["status"] is not None:
        changes = run_freedos.vector_changes(result["vectorsBefore"], result["vectorsAfter"])
        if changes:
            found.append(f"step {number}: interrupt vectors left changed: {changes}")
    return found


def check(scenario, programs, image, work, kernel="freedos", bios="seabios"):
    os.makedirs(work)
    names = (kernel, bios, f"{kernel}+{bios}")
    scenario = for_machine(scenario, names)
    scenario["boots"] = [[for_machine(step, names) for step in boot]
                         for boot in scenario["boots"]]
    hard_disk, read_only = hard_disk_of(scenario, work)
    segments = [[step_of(step) for step in boot] for boot in scenario["boots"]]
    boot = freedos_machine.Boot(work, image, programs, segments, hard_disk=hard_disk,
                                read_only=read_only, cpu=scenario.get("cpu"), kernel=kernel,
                                bios=bios)
    results = boot.run()
    descriptions = [step for boot_steps in scenario["boots"] for step in boot_steps]
    found = []
    if len(results) != len(descriptions):
        found.append(f"{len(results)} of {len(descriptions)} steps ran")
    for number, (description, result) in enumerate(zip(descriptions, results), 1):
        found += step_findings(number, description.get("expect", {}), result)
    if "stateFile" in scenario:
        state = None if hard_disk is None else disk_images.read_file(hard_disk, "YEARKEEP.DAT",
                                                                     work)
        state = None if state is None else state.decode("latin-1")
        # A later run of the boot records its own time, some seconds on.
        difference = compare.record_difference(scenario["stateFile"], state,
                                               LATER_RUN_SECONDS[bios])
        if difference is not None:
            found.append(difference.replace("simulated", "expected "))
    if "redirected" in scenario:
        output = boot.redirected_output(0, "C")
        output = None if output is None else output.decode("latin-1")
        if (compare.dosbox_differential.masked(output)
                != compare.dosbox_differential.masked(scenario["redirected"])):
            found.append(f"redirected output {output!r}, not {scenario['redirected']!r}")
    return found


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--exe", required=True)
    p.add_argument("--host-link", required=True)
    p.add_argument("--kernel", choices=sorted(freedos_machine.KERNELS), default="freedos")
    p.add_argument("--bios", choices=("seabios", "bochs"), default="seabios")
    p.add_argument("--image", default="")
    p.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 2))
    p.add_argument("--only", help="run only the scenario of this name")
    p.add_argument("table", nargs="?", default=os.path.join(HERE, "real_system.json"))
    options = p.parse_args()
    kernel = options.kernel
    image = compare.image_or_none(options.image, kernel)
    if image is None:
        print(f"SKIP: no {freedos_machine.KERNELS[kernel]['name']} boot floppy: "
              + run_freedos.how_to_provide_an_image(kernel))
        return compare.SKIPPED
    if options.bios == "bochs" and shutil.which("bochs") is None:
        print("SKIP: no Bochs here (Debian's bochs, bochsbios, vgabios and bochs-sdl)")
        return compare.SKIPPED
    scenarios = compare.dosbox_differential.load_scenarios([options.table], options.only)
    programs = {"YEARKEEP.EXE": options.exe, "HOSTLINK.EXE": options.host_link}
    return compare.dosbox_differential.run_scenarios(
        scenarios, lambda scenario, work: check(scenario, programs, image, work, kernel,
                                                options.bios),
        f"yearkeep-{kernel}-{options.bios}-real-", options.jobs,
        lambda scenario: for_machine(scenario, (kernel, options.bios,
                                                f"{kernel}+{options.bios}")).get("skip"))

if __name__ == "__main__":
    sys.exit(main())
