#!/usr/bin/env python3
"""Runs PLATCHK.EXE, the check of the DOS program's software-interrupt call, on DOSBox and
reports its lines."""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_dosbox  # noqa: E402


def main():
    program = sys.argv[1]
    with tempfile.TemporaryDirectory(prefix="yearkeep-platform-check-") as work:
        drive = os.path.join(work, "d")
        os.mkdir(drive)
        shutil.copyfile(program, os.path.join(drive, "PLATCHK.EXE"))
        conf = os.path.join(work, "dosbox.conf")
        with open(conf, "w") as out:
            out.write(run_dosbox.DOSBOX_CONFIG.replace("{machine}", "svga_s3"))
            out.write(f'@echo off\nmount d "{drive}"\nd:\nPLATCHK.EXE\nexit\n')
        environment = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
        subprocess.run(["timeout", "-k", "5", "30", "dosbox", "-conf", conf, "-noconsole", "-exit"],
                       env=environment, cwd=work, capture_output=True, stdin=subprocess.DEVNULL)
        result = os.path.join(drive, "PLATFORM.TXT")
        if not os.path.exists(result):
            print("PLATCHK.EXE wrote no result")
            return 1
        with open(result, encoding="ascii") as lines:
            checks = lines.read().splitlines()
    passed = sum(line.startswith("ok ") for line in checks)
    failed = len(checks) - passed
    for line in checks:
        print(line)
    print(f"{passed} passed, {failed} failed")
    return 0 if passed and not failed else 1


if __name__ == "__main__":
    sys.exit(main())
