"""The steps that the beds of the Debian package under QEMU (booted with systemd, and without it)
take alike: the root's skip kept for the tests after it, the scenario's files, a run's folder,
its verdict and what it leaves behind.

A bed's cache folder here is the folder of one root: the systemd bed's cache, or one platform's
folder in the bed without systemd.
"""

import shutil
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent / "systemd"))

from systemd_machine import SKIP, STATE_RECORD, Failure, Skip  # noqa: E402


def skip_file(cache):
    return Path(cache) / "skip.txt"


def make_root(cache, make):
    """Runs make() -> (root, kernel's name) and says what it made; where the root cannot be made
    here, says why and keeps the reason for the tests that need the root."""
    skip = skip_file(cache)
    try:
        root, kernel = make()
    except Skip as reason:
        skip.parent.mkdir(parents=True, exist_ok=True)
        skip.write_text(f"{reason}\n")
        print(f"SKIP: the Debian system cannot be made here: {reason}")
        return SKIP
    except Failure as failure:
        print(f"FAIL: {failure}")
        return 1
    skip.unlink(missing_ok=True)
    print(f"root {root}: {(Path(str(root) + '.done')).read_text().strip()}")
    print(f"Linux {kernel}")
    return 0


def skipped(cache, what):
    """The skip of the root, told again by the tests that need it; None when it was not."""
    skip = skip_file(cache)
    if skip.is_file():
        print(f"SKIP: {what}: the Debian system could not be made here: {skip.read_text()}")
        return SKIP
    return None


def scenario_files(scenario, record):
    """The files put in the guest before a run: the scenario's plan and the record (False: the
    record is left as it is)."""
    script = f"BOOTS={scenario['boots']}\n{scenario.get('script', '')}\n"
    files = {"/usr/local/lib/yk-test/scenario": script.encode(),
             "/var/lib/yk-test/boots": None}
    if record is not False:
        files[STATE_RECORD] = record
    return files


def install_files(scenario, deb):
    """The install's files: its scenario's, and the package where the guest's apt finds it."""
    files = scenario_files(scenario, False)
    files["/root/yearkeep.deb"] = Path(deb).read_bytes()
    return files


def fresh_work(work):
    """The run's folder, emptied, and the path of its disk in it."""
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    return work / "disk.img"


def boots_counted(scenario, boots, work, problems):
    """Whether the guest reported as many boots as the scenario makes; a problem when not."""
    if len(boots) == scenario["boots"]:
        return True
    problems.append(f"{len(boots)} boots reported, {scenario['boots']} expected (console: "
                    f"{work / 'console.txt'})")
    return False


def verdict(name, run, problems):
    """The end of a run's report: the record left on the disk, and the problems or the pass."""
    if "record after" in run:
        print(f"  the record after the power-off, read from the disk: {run['record after']!r}")
    if problems:
        print(f"FAIL {name}:\n" + "\n".join(f"- {problem}" for problem in problems))
        return 1
    print(f"PASS {name}")
    return 0


def keep_installed(status, work, image):
    """The install's disk becomes the one every scenario boots again, once the install held."""
    if status == 0:
        image.rename(work / "installed.img")
    return status


def keep_failed(status, work, image):
    """A scenario's disk is removed when it held, kept and shown when it did not."""
    if status == 0:
        image.unlink()
    else:
        print(f"(the console is in {work / 'console.txt'}, the disk in {image})")
    return status
