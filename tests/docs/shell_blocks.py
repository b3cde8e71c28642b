#!/usr/bin/env python3
"""Runs the shell blocks of user documents as a reader types them, on a staged machine.

    shell_blocks.py --source DIR --yearkeep FILE --preload FILE DOCUMENT.md...

A ```sh block runs whole in bash and must end with status 0. A ```console block holds
"$ COMMAND" lines, each followed by the exact output it prints (standard output and standard error
together). Comment lines directly before a block steer it:

    <!-- docs-test: skip: REASON -->        not run (a real machine, root, a long build): the
                                            reason is printed, and the block is still parsed by
                                            bash and its scripts and presets must exist
    <!-- docs-test: given rtc=2094-01-15T08:30:12 record=2027-01-03T19:00:00 -->
                                            the machine the block runs on (record=none: no record)

The staged machine: `yearkeep` is the built command over the tests' stand-in for the clocks (a
preloaded library: the machine's own clock is never read or set), installed with the package's
settings file, its state folder and clock device in a temporary folder that the output shows as
/var/lib/yearkeep and /dev/rtc0; `sudo` runs its command as it is. Commands that need a real
machine (hwclock, systemctl, apt...) are refused: such a block must be marked skip.

The DOS lines of a ```bat block must each be a line of the DOS guide (YEARKEEP.TXT), so that the
documents name one DOS procedure, the one that the guide test runs.
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
from datetime import datetime, timezone

DIRECTIVE = re.compile(r"^<!--\s*docs-test:\s*(\w+)\s*:?\s*(.*?)\s*-->$")
FENCE = re.compile(r"^```(\w*)\s*$")
DEFAULT_GIVEN = {"rtc": "2027-01-15T08:30:12", "record": "2027-01-03T19:00:00"}
# Commands that reach the machine itself; a block that uses one must be marked skip.
MACHINE_COMMANDS = ["apt", "apt-get", "dpkg", "systemctl", "journalctl", "hwclock", "timedatectl",
                    "reboot", "shutdown", "poweroff", "update-rc.d", "service", "rc-update",
                    "rc-service", "man"]
MACHINE_COMMAND = re.compile(r"(?:^|[\s;&|(])(" + "|".join(map(re.escape, MACHINE_COMMANDS)) +
                             r"|date\s+(?:-s|--set))(?=[\s;&|)]|$)", re.M)
# A change to the machine's own folders; the staged machine has none of them.
SYSTEM_WRITE = re.compile(r"(?:\b(?:rm|mv|cp|install|tee|ln|chmod|chown|truncate)\b[^;&|\n]*|>)"
                          r"\s*/(?:etc|var|usr|dev|lib|boot|run)/")
DOS_GUIDE = "packaging/dos/YEARKEEP.TXT.in"


class Block:
    def __init__(self, document, line, kind, text, directives):
        self.document, self.line, self.kind, self.text = document, line, kind, text
        self.directives = directives

    def where(self):
        return f"{self.document}:{self.line}"


def blocks_of(path, name):
    """Every fenced block of the document, with the directives of the comment lines before it."""
    lines = open(path, encoding="utf-8").read().split("\n")
    found, index = [], 0
    while index < len(lines):
        fence = FENCE.match(lines[index])
        if not fence:
            index += 1
            continue
        directives, before = {}, index - 1
        while before >= 0 and lines[before].rstrip().endswith("-->"):
            # A comment may run over several lines.
            first = before
            while first > 0 and not lines[first].lstrip().startswith("<!--"):
                first -= 1
            directive = DIRECTIVE.match(" ".join(line.strip() for line in lines[first:before + 1]))
            if not directive:
                break
            directives.setdefault(*directive.groups())
            before = first - 1
        end = index + 1
        while end < len(lines) and not lines[end].startswith("```"):
            end += 1
        if end == len(lines):
            raise SystemExit(f"{name}:{index + 1}: a block that never ends")
        found.append(Block(name, index + 1, fence.group(1), "\n".join(lines[index + 1:end]),
                           directives))
        index = end + 1
    return found


def moment(text):
    return datetime.strptime(text, "%Y-%m-%dT%H:%M:%S").replace(tzinfo=timezone.utc)


class Machine:
    """A temporary folder that stands in for the machine a reader has installed the package on."""

    def __init__(self, arguments, given):
        # The command lays its lines out in 80 columns, as on the PC's screen: the staged state
        # folder has the length of /var/lib/yearkeep, so that a line breaks where it would there.
        self.root = tempfile.mkdtemp(prefix="yk", dir="/tmp")
        self.state = os.path.join(self.root, "s")
        if len(self.state) != len("/var/lib/yearkeep"):
            raise SystemExit(f"the staged state folder {self.state} is not 17 characters long")
        self.device = os.path.join(self.root, "rtc0")
        prefix = os.path.join(self.root, "usr", "local")
        # The command reads the settings file of the prefix it was configured for; the staged
        # one, in a prefix of the test's own, is named to it with --settings.
        self.settings = os.path.join(prefix, "etc", "default", "yearkeep")
        command = os.path.join(prefix, "sbin", "yearkeep")
        os.makedirs(os.path.dirname(self.settings))
        os.makedirs(os.path.dirname(command))
        os.makedirs(self.state)
        self.bin = os.path.join(self.root, "bin")
        os.makedirs(self.bin)
        self.work = os.path.join(self.root, "work")
        os.makedirs(self.work)
        shutil.copy2(arguments.yearkeep, command)
        with open(os.path.join(arguments.source, "packaging", "yearkeep.default")) as packaged:
            settings = packaged.read()
        with open(self.settings, "w") as file:
            file.write(settings + f"\nYEARKEEP_STATE_DIR={self.state}\n"
                       f"YEARKEEP_RTC_DEVICE={self.device}\n")
        rtc = moment(given.get("rtc", DEFAULT_GIVEN["rtc"]))
        record = given.get("record", DEFAULT_GIVEN["record"])
        if record != "none":
            at = moment(record)
            values = [at.year, at.month, at.day, at.hour, at.minute, at.second]
            with open(os.path.join(self.state, "YEARKEEP.DAT"), "wb") as file:
                file.write(("".join(f" {value} ," for value in values)[:-1] + "\r\n").encode())
        stand_in = {"LD_PRELOAD": os.path.abspath(arguments.preload),
                    "YK_FAKE_RTC_DEVICE": self.device,
                    "YK_FAKE_RTC_TIME": rtc.strftime("%Y-%m-%d %H:%M:%S"),
                    "YK_FAKE_NOW": str(int(rtc.timestamp())),
                    "ASAN_OPTIONS": "verify_asan_link_order=0"}
        self.script("yearkeep", "exec env " + " ".join(f"{name}='{value}'" for name, value in
                                                        stand_in.items()) + f' {command} --settings {self.settings} "$@"')
        self.script("sudo", 'exec env "$@"')
        for name in MACHINE_COMMANDS + ["date"]:
            if name == "date":
                body = ('case " $* " in *" -s"*|*" --set"*) ;; *) exec /bin/date "$@" ;; esac\n')
            else:
                body = ""
            self.script(name, body + f'echo "docs-test: {name} needs a real machine" >&2; exit 97')

    def script(self, name, body):
        path = os.path.join(self.bin, name)
        with open(path, "w") as file:
            file.write("#!/bin/sh\n" + body + "\n")
        os.chmod(path, 0o755)

    def run(self, command):
        environment = dict(os.environ, PATH=self.bin + os.pathsep + os.environ["PATH"])
        for name in list(environment):
            if name.startswith("YEARKEEP_"):
                del environment[name]
        done = subprocess.run(["bash", "-c", command], cwd=self.work, env=environment,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=60)
        return done.returncode, self.as_shown(done.stdout.decode(errors="replace"))

    def as_shown(self, output):
        """The output as a terminal shows it (the command ends its standard output's lines with
        CR LF, as the DOS program does), with the staged paths as the installed package has them."""
        output = output.replace("\r\n", "\n")
        for staged, shown in [(self.settings, "/etc/default/yearkeep"),
                              (self.state, "/var/lib/yearkeep"), (self.device, "/dev/rtc0")]:
            output = output.replace(staged, shown)
        return output

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


def given_of(block):
    given = dict(DEFAULT_GIVEN)
    for pair in block.directives.get("given", "").split():
        name, _, value = pair.partition("=")
        if name not in DEFAULT_GIVEN:
            raise SystemExit(f"{block.where()}: unknown given {name!r}")
        given[name] = value
    return given


def check_skipped(block, source):
    """A skipped block still parses, and the scripts and presets it names exist."""
    problems = []
    text = console_commands(block) if block.kind == "console" else block.text
    parsed = subprocess.run(["bash", "-n"], input=text.encode(), capture_output=True)
    if parsed.returncode != 0:
        problems.append("bash cannot parse it: " + parsed.stderr.decode().strip())
    for path in re.findall(r"(?:^|\s)((?:scripts|bench|tests|\.ci)/[\w./-]+)", text):
        if not os.path.exists(os.path.join(source, path)):
            problems.append(f"{path} does not exist")
    with open(os.path.join(source, "CMakePresets.json")) as file:
        presets = json.load(file)
    names = {preset["name"] for kind, entries in presets.items() if kind.endswith("Presets")
             for preset in entries}
    for name in re.findall(r"--preset[= ](\w+)", text):
        if name not in names:
            problems.append(f"no preset {name}")
    return problems


def console_commands(block):
    return "\n".join(line[2:] for line in block.text.split("\n") if line.startswith("$ "))


def run_block(block, arguments):
    """Runs one block on a machine of its own; returns the problems found."""
    if block.kind == "sh":
        steps = [(block.text, None)]
    else:
        steps, expected = [], None
        for line in block.text.split("\n"):
            if line.startswith("$ "):
                steps.append([line[2:], []])
            elif not steps:
                return [f"output before the first $ line: {line!r}"]
            else:
                steps[-1][1].append(line)
    machine = Machine(arguments, given_of(block))
    problems = []
    try:
        for command, expected in steps:
            status, output = machine.run(command)
            if expected is None:
                if status != 0:
                    problems.append(f"ended with status {status}:\n{output}")
            elif output.rstrip("\n") != "\n".join(expected).rstrip("\n"):
                problems.append(f"$ {command}\nprinted:\n{output}\nwhere the document shows:\n" +
                                "\n".join(expected))
    finally:
        machine.remove()
    return problems


def dos_lines_of_the_guide(source):
    with open(os.path.join(source, DOS_GUIDE), encoding="utf-8") as file:
        return {re.sub(r"^C:\\>", "", line.strip()) for line in file}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--yearkeep", required=True)
    parser.add_argument("--preload", required=True)
    parser.add_argument("documents", nargs="+")
    arguments = parser.parse_args()

    failures, ran, skipped = [], 0, 0
    guide = dos_lines_of_the_guide(arguments.source)
    for name in arguments.documents:
        for block in blocks_of(os.path.join(arguments.source, name), name):
            if block.kind == "bat":
                for line in filter(None, (line.strip() for line in block.text.split("\n"))):
                    line = re.sub(r"^C:\\>", "", line)
                    if line not in guide:
                        failures.append(f"{block.where()}: {line!r} is no line of {DOS_GUIDE}")
                continue
            if block.kind not in ("sh", "console"):
                continue
            if "skip" in block.directives:
                reason = block.directives["skip"]
                print(f"skip: {block.where()}: {reason}")
                skipped += 1
                failures += [f"{block.where()}: {problem}"
                             for problem in check_skipped(block, arguments.source)]
                continue
            text = console_commands(block) if block.kind == "console" else block.text
            reaching = MACHINE_COMMAND.search(text)
            if reaching:
                failures.append(f"{block.where()}: runs {reaching.group(1)!r}, which needs a real "
                                "machine: mark it <!-- docs-test: skip: REASON -->")
                continue
            if SYSTEM_WRITE.search(text):
                failures.append(f"{block.where()}: changes the machine's own files: mark it "
                                "<!-- docs-test: skip: REASON -->")
                continue
            problems = run_block(block, arguments)
            ran += 1
            print(f"{'FAIL' if problems else 'ok'}: {block.where()}")
            failures += [f"{block.where()}: {problem}" for problem in problems]
    for failure in failures:
        print("FAILED: " + failure)
    print(f"docs: {ran} blocks run, {skipped} skipped, {len(failures)} failures")
    return 1 if failures or ran == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
