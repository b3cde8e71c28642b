#!/usr/bin/env python3
"""The sandbox of the systemd units as systemd itself rates it: systemd-analyze security, offline,
on the units as the package installs them. A unit whose exposure rises above the bound fails,
with systemd's own list of what counts against it.

Usage: unit_exposure_test.py BOUND UNIT_FILE...      (exit status 77: skipped)
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
# A unit that runs the command with no sandbox at all: the analysis must rate it above the bound,
# or it does not measure what this test relies on.
BARE_UNIT = "[Service]\nType=oneshot\nExecStart=/usr/sbin/yearkeep /Q\n"


def exposure(analyze, unit, bound):
    """(overall exposure or None, systemd-analyze's whole output, whether it held the bound)."""
    got = subprocess.run([analyze, "security", "--offline=true", "--no-pager",
                          f"--threshold={round(bound * 10)}", unit],
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, check=False)
    match = re.search(r"Overall exposure level for \S+: (\d+\.\d+)", got.stdout)
    return (float(match.group(1)) if match else None), got.stdout, got.returncode == 0


def main():
    bound = float(sys.argv[1])
    units = sys.argv[2:]
    analyze = shutil.which("systemd-analyze")
    if analyze is None:
        print("SKIP: no systemd-analyze here (the systemd package); the units' sandbox is not "
              "rated")
        return SKIP
    help_text = subprocess.run([analyze, "--help"], stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True, check=False).stdout
    if "--offline" not in help_text or "--threshold" not in help_text:
        print(f"SKIP: {analyze} cannot rate a unit file offline against a threshold (systemd 250 "
              "or later can)")
        return SKIP
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        bare = os.path.join(folder, "yearkeep-bare.service")
        with open(bare, "w") as out:
            out.write(BARE_UNIT)
        level, text, held = exposure(analyze, bare, bound)
        if level is None or level <= bound or held:
            failures.append(f"a unit without a sandbox is rated {level} (within the bound "
                            f"{bound}: {held}); the analysis is not what this test expects:\n"
                            f"{text}")
    for unit in units:
        level, text, held = exposure(analyze, unit, bound)
        name = os.path.basename(unit)
        print(f"{name}: exposure {level} (at most {bound})")
        if level is None or level > bound or not held:
            failures.append(f"{name} is rated {level}, above {bound}:\n{text}")
    for failure in failures:
        print(f"FAIL: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
