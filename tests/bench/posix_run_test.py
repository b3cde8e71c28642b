#!/usr/bin/env python3
"""bench/posix_run.sh in its short mode, so that the benchmark of the Linux command keeps working:
on the build it runs, every run it measures ends normally and gets its row of times and of system
calls; and on a build whose window is not the one its command has built in, the valid run is no
valid run, the command ends with status 1, and the script stops with status 1, hyperfine's message
and the command's own lines. No time is judged. Without hyperfine or strace the test is skipped
(exit status 77).

Usage: posix_run_test.py SCRIPT BUILD_DIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIPPED = 77
RUNS = ["yearkeep /Q, valid run", "yearkeep /Q, repair run", "yearkeep --dry-run /Q, valid run"]

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print(f"FAIL: {message}")


def run(script, build):
    return subprocess.run([script, "--short", build], capture_output=True, text=True,
                          stdin=subprocess.DEVNULL, timeout=120)


def measured(script, build):
    result = run(script, build)
    check(result.returncode == 0, f"the short run ended with {result.returncode}:\n"
          f"{result.stdout}{result.stderr}")
    for name in RUNS:
        times = re.search(rf"^\| `{re.escape(name)}` \| [0-9.]+ ", result.stdout, re.MULTILINE)
        check(times is not None, f"no row of times for {name}")
        calls = re.search(rf"^\| {re.escape(name)} \| (\d+) \|", result.stdout, re.MULTILINE)
        check(calls is not None and int(calls.group(1)) > 0, f"no system calls for {name}")


# Windows for the failing run, each with the valid year that the script takes from it.
OTHER_WINDOWS = {"2021-2093": 2026, "1999-2020": 2020}


def failing(script, build, work):
    """A build folder with the real command and stand-in whose CMakeCache.txt names another
    window than the command's: the script's valid year lies outside the command's window."""
    fake = os.path.join(work, "build")
    os.makedirs(os.path.join(fake, "tests"))
    for name in ("yearkeep", "tests/libyk_fake_rtc_preload.so"):
        os.symlink(os.path.join(build, name), os.path.join(fake, name))
    with open(os.path.join(build, "CMakeCache.txt")) as cache:
        window = re.search(r"^YEARKEEP_VALID_YEARS:STRING=(\d{4})-(\d{4})$", cache.read(),
                           re.MULTILINE)
    check(window is not None, "the build's CMakeCache.txt names no window")
    first, last = (int(year) for year in window.groups()) if window else (0, 0)
    other = next((name for name, year in OTHER_WINDOWS.items() if not first <= year <= last),
                 None)
    if other is None:
        print(f"SKIP the failing run: this build's window {first}-{last} holds every valid year "
              "the script would take")
        return
    with open(os.path.join(fake, "CMakeCache.txt"), "w") as cache:
        cache.write(f"YEARKEEP_VALID_YEARS:STRING={other}\n")
    result = run(script, fake)
    print(result.stderr)
    check(result.returncode == 1, f"the failing run ended with {result.returncode}")
    check("non-zero exit code" in result.stderr, "hyperfine's message is not shown")
    check("no record, year not repaired" in result.stderr, "the command's own line is not shown")
    check("== exit status 1" in result.stderr, "the command's exit status is not shown")


def main():
    script, build = sys.argv[1:3]
    missing = [tool for tool in ("hyperfine", "strace") if shutil.which(tool) is None]
    if missing:
        print(f"SKIP: {' and '.join(missing)} not installed (scripts/test.sh installs them)")
        return SKIPPED
    build = os.path.realpath(build)
    measured(script, build)
    with tempfile.TemporaryDirectory(prefix="yearkeep-posix-run-test-") as work:
        failing(script, build, work)
    print(f"{len(failures)} failures" if failures else "bench/posix_run.sh --short works")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
