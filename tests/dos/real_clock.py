#!/usr/bin/env python3
"""YEARKEEP.EXE on DOSBox's own clock and DOS date, which follow the host's clock: each run is
started under faketime at a chosen moment (never the machine's real clock), away from midnight,
where DOSBox's DOS date does not roll over. The harness serves no clock and no date here."""
import argparse
import concurrent.futures
import json
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TITLE = "YEARKEEP.EXE: RTC YEAR Adjustment (eg, for Award BIOS 4.50G, etc)  --  Ver 1.4"

# name, faketime moment, state file at start (None: no file), keys, and the checks of the
# report: exact values, or compiled patterns for what may move by a second or two.
CASES = [
    ("a valid year is recorded", "2015-06-15 10:20:30", None, None, {
        "exitStatus": 0,
        "screen": [TITLE, "YEARKEEP.EXE: RTC YEAR was OK; no adjustment attempted."],
        "stateFile": re.compile(r" 2015 , 6 , 15 , 10 , 20 , [34]\d \r\n\Z"),
        "dosDate": "06-15-2015",
        "dosDateSets": [],
    }),
    ("a year past the window is repaired", "2030-03-10 09:00:00",
     " 2001 , 1 , 15 , 8 , 30 , 12 \r\n", None, {
         "exitStatus": 0,
         "screen": [TITLE,
                    "YEARKEEP.EXE: RTC date changed from  3/10/2030 to  3/10/2001 [MM/DD/YYYY]",
                    "YEARKEEP.EXE: DOS date changed from 03-10-2030 to 03-10-2001 [MM-DD-YYYY]"],
         "stateFile": re.compile(r" 2001 , 3 , 10 , 9 , 0 , \d \r\n\Z"),
         "dosDate": "03-10-2001",
         "dosDateSets": [{"year": 2001, "month": 3, "day": 10, "accepted": True}],
     }),
    ("a missing file leaves everything alone", "2030-03-10 09:00:00", None, "ESC", {
        "exitStatus": 0,
        "screen": [TITLE,
                   "YEARKEEP.EXE: C:\\YEARKEEP.DAT file missing. Please perform the following "
                   "steps:",
                   "  1. Press ESC to exit this program.",
                   "  2. Then ensure that the computers DATE and TIME are set correctly.",
                   "  3. Then re-run this program manually.",
                   "[Press ESC now]"],
        "stateFile": None,
        "dosDate": "03-10-2030",
    }),
]


def trimmed(screen):
    lines = [row.rstrip(" ") for row in screen]
    while lines and not lines[-1]:
        lines.pop()
    return lines


def run_case(case, options, work):
    name, moment, state, keys, expect = case
    drive = os.path.join(work, "c")
    os.makedirs(drive)
    if state is not None:
        with open(os.path.join(drive, "YEARKEEP.DAT"), "wb") as out:
            out.write(state.encode("latin-1"))
    report_path = os.path.join(work, "report.json")
    command = [sys.executable, os.path.join(HERE, "run_dosbox.py"), "--exe", options.exe,
               "--harness", options.harness, "--real-clock", "--faketime", moment,
               "--drive-c", drive, "--report", report_path]
    if keys:
        command += ["--keys", keys]
    completed = subprocess.run(command + ["--", "/Q"], capture_output=True, timeout=120,
                               stdin=subprocess.DEVNULL)
    if not os.path.exists(report_path):
        return [f"no report (status {completed.returncode}): {completed.stderr.decode()}"]
    with open(report_path, encoding="utf-8") as report_file:
        report = json.load(report_file)
    problems = []
    for key, wanted in expect.items():
        actual = trimmed(report[key]) if key == "screen" else report[key]
        if isinstance(wanted, re.Pattern):
            good = isinstance(actual, str) and wanted.match(actual) is not None
        else:
            good = actual == wanted
        if not good:
            problems.append(f"{key}: expected {wanted!r}, got {actual!r}")
    if report["vectorsLeftChanged"]:
        problems.append(f"interrupt vectors left changed: {report['vectorsLeftChanged']}")
    return problems


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--exe", required=True)
    p.add_argument("--harness", required=True)
    options = p.parse_args()
    passed = failed = 0
    with tempfile.TemporaryDirectory(prefix="yearkeep-real-clock-") as work:
        with concurrent.futures.ThreadPoolExecutor(max_workers=len(CASES)) as pool:
            futures = [(case[0], pool.submit(run_case, case, options, os.path.join(work, str(i))))
                       for i, case in enumerate(CASES)]
            for name, future in futures:
                problems = future.result()
                print(("FAIL " if problems else "PASS ") + name)
                for problem in problems:
                    print(f"    {problem}")
                failed += bool(problems)
                passed += not problems
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
