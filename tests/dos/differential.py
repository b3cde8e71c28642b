#!/usr/bin/env python3
"""Runs a table of end-to-end scenarios on the simulated PC (yearkeep-sim) and on DOSBox
(run_dosbox.py), both as a DOS that writes the dates it is given into the clock, and compares
the two reports field by field: screen, standard output, state file, RTC bytes, DOS date, exit
status. The address part of an error report may differ. A DOS
run must also leave every interrupt vector as it found it.

A scenario is {"name", "args", "driveC": null | {file: bytes-as-text, "folder/": ""}, "stdin"?,
"redirectStdout"?, "screenFile"?: the screen's text at start, "dosboxMachine"?: the adapter
DOSBox shows, ...}. Scenarios with options that DOSBox cannot show are skipped, with the
reason; the simulated PC's own tests cover them."""
import argparse
import concurrent.futures
import json
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import run_dosbox  # noqa: E402

COMPARED = ("exitStatus", "stillWaiting", "screen", "stdout", "stateFile", "rtcBytes", "dosDate")
ADDRESS = re.compile(r"at address [0-9A-F]{4}:[0-9A-F]{4}")
# Both sides are a DOS whose clock driver writes every date it accepts into the clock, as a
# real DOS on an AT does and as YEARKEEP.EXE counts on.
AS_DOS = ["--dos-writes-clock"]

def skip_reason(scenario):
    args = scenario["args"]
    for index, word in enumerate(args):
        if word == "--":
            break
        if word in run_dosbox.SIMULATOR_ONLY:
            return f"{word} counts the program's own break checks: simulator-only"
        if (word == "--keys" and index + 1 < len(args) and dos_version_of(scenario) < (3, 30)
                and re.search(r"CTRL-(BREAK|NUMLOCK)", args[index + 1].upper())):
            return ("below DOS 3.30 the keyboard hook is on interrupt 9, and DOSBox's keyboard "
                    "controller cannot be handed a scan code (no command D2h)")
    return None


def dos_version_of(scenario):
    args = scenario["args"]
    for index, word in enumerate(args[:-1]):
        if word == "--":
            break
        if word == "--dos-version":
            major, minor = args[index + 1].split(".")
            return (int(major), int(minor))
    return (6, 22)


def fill_drive(path, files):
    for name, content in files.items():
        if name.endswith("/"):
            os.mkdir(os.path.join(path, name[:-1]))
        else:
            with open(os.path.join(path, name), "wb") as out:
                out.write(content.encode("latin-1"))


def run_one(command, scenario, work):
    """Runs one side in a fresh folder; returns (report, exit status, the redirected bytes)."""
    os.makedirs(work)
    arguments = []
    if scenario.get("driveC") is not None:
        drive = os.path.join(work, "c")
        os.mkdir(drive)
        fill_drive(drive, scenario["driveC"])
        arguments += ["--drive-c", drive]
    if "stdin" in scenario:
        stdin_path = os.path.join(work, "stdin.bin")
        with open(stdin_path, "wb") as out:
            out.write(scenario["stdin"].encode("latin-1"))
        arguments += ["--stdin", stdin_path]
    if "screenFile" in scenario:
        screen_path = os.path.join(work, "screen.txt")
        with open(screen_path, "wb") as out:
            out.write(scenario["screenFile"].encode("latin-1"))
        arguments += ["--screen-file", screen_path]
    stdout_path = os.path.join(work, "stdout.bin")
    if scenario.get("redirectStdout"):
        arguments += ["--stdout", stdout_path]
    report_path = os.path.join(work, "report.json")
    arguments += ["--report", report_path] + scenario["args"]
    completed = subprocess.run(command + arguments, capture_output=True, timeout=120,
                               stdin=subprocess.DEVNULL)
    if not os.path.exists(report_path):
        error_lines = completed.stderr.decode(errors="replace").strip().splitlines()
        raise RuntimeError(f"{os.path.basename(command[0])} gave no report "
                           f"(status {completed.returncode}): "
                           + (error_lines[-1] if error_lines else ""))
    with open(report_path, encoding="utf-8") as report_file:
        report = json.load(report_file)
    redirected = None
    if os.path.exists(stdout_path):
        with open(stdout_path, "rb") as redirected_file:
            redirected = redirected_file.read().decode("latin-1")
    return report, completed.returncode, redirected


def masked(value):
    if isinstance(value, str):
        return ADDRESS.sub("at address ####:####", value)
    if isinstance(value, list):
        return [masked(item) for item in value]
    return value


def field_differences(sim_report, other_report, keys, other):
    """The fields of KEYS in which the reports differ once masked, the OTHER machine's named."""
    found = []
    for key in keys:
        simulated, shown = masked(sim_report.get(key)), masked(other_report.get(key))
        if simulated != shown:
            found.append(f"{key}: simulated {simulated!r}\n      {other:<10}{shown!r}")
    return found


def differences(simulated, dosbox, dos_version):
    sim_report, sim_status, sim_redirected = simulated
    dos_report, dos_status, dos_redirected = dosbox
    found = field_differences(sim_report, dos_report, COMPARED, "DOSBox")
    if sim_status != dos_status:
        found.append(f"exit status of the command: simulated {sim_status}, DOSBox {dos_status}")
    if masked(sim_redirected) != masked(dos_redirected):
        found.append(f"redirected output: simulated {sim_redirected!r}, DOSBox {dos_redirected!r}")
    if dos_report.get("criticalErrors"):
        # From DOS 3.10 on the program answers "fail"; before, its handler returns to the
        # program itself and never answers.
        wanted = 3 if dos_version >= (3, 10) else None
        if dos_report.get("criticalAnswer") != wanted:
            found.append(f"the critical-error handler answered {dos_report.get('criticalAnswer')}"
                         f", not {wanted}")
    if not dos_report.get("stillWaiting") and dos_report.get("vectorsLeftChanged"):
        found.append(f"interrupt vectors left changed: {dos_report['vectorsLeftChanged']}")
    return found


def check(scenario, sim_command, dos_command, work):
    simulated = run_one(sim_command, scenario, os.path.join(work, "sim"))
    machine = scenario.get("dosboxMachine")
    if machine is not None:
        dos_command = dos_command + ["--dosbox-machine", machine]
    dosbox = run_one(dos_command, scenario, os.path.join(work, "dosbox"))
    return differences(simulated, dosbox, dos_version_of(scenario))


def load_scenarios(tables, only=None):
    """The scenarios of the JSON tables, in order; only the one named ONLY when it is given."""
    scenarios = []
    for table in tables:
        with open(table, encoding="utf-8") as table_file:
            scenarios += json.load(table_file)
    return [s for s in scenarios if s["name"] == only] if only else scenarios


def run_scenarios(scenarios, check_one, work_prefix, jobs, skip_reason=lambda scenario: None):
    """Runs check_one(scenario, work folder) for each scenario on JOBS threads and prints a
    PASS, FAIL (with its findings) or SKIP line for each, then the closing count. check_one
    returns the list of findings, empty for a pass. The exit status is 1 when any scenario failed
    or none passed."""
    passed = failed = skipped = 0
    with tempfile.TemporaryDirectory(prefix=work_prefix) as work:
        with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
            futures = {}
            for index, scenario in enumerate(scenarios):
                reason = skip_reason(scenario)
                if reason is not None:
                    print(f"SKIP {scenario['name']}: {reason}")
                    skipped += 1
                    continue
                futures[scenario["name"]] = pool.submit(
                    check_one, scenario, os.path.join(work, str(index)))
            for name, future in futures.items():
                try:
                    found = future.result()
                except (RuntimeError, OSError, subprocess.TimeoutExpired) as error:
                    found = [str(error)]
                if found:
                    failed += 1
                    print(f"FAIL {name}")
                    for finding in found:
                        print(f"    {finding}")
                else:
                    passed += 1
                    print(f"PASS {name}")
    print(f"{passed} passed, {failed} failed, {skipped} skipped")
    return 1 if failed or not passed else 0


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--sim", required=True, help="the yearkeep-sim executable")
    p.add_argument("--exe", required=True)
    p.add_argument("--harness", required=True)
    p.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 2))
    p.add_argument("--only", help="run only the scenario of this name")
    p.add_argument("tables", nargs="+", help="scenario tables (JSON arrays)")
    options = p.parse_args()

    scenarios = load_scenarios(options.tables, options.only)
    sim_command = [options.sim] + AS_DOS
    dos_command = [sys.executable, os.path.join(HERE, "run_dosbox.py"), "--exe", options.exe,
                   "--harness", options.harness] + AS_DOS
    return run_scenarios(
        scenarios, lambda scenario, work: check(scenario, sim_command, dos_command, work),
        "yearkeep-differential-", options.jobs, skip_reason)

if __name__ == "__main__":
    sys.exit(main())
