#!/usr/bin/env python3
"""Makes the DOS release archive: YEARKEEP.EXE as built, and the text files that go with it, each
turned into what DOS expects of a text file (plain ASCII, CR LF line ends, lines of at most 78
characters). A text file that is not fit for that fails the build instead of shipping.

The archive's file times and the LSM's entry date are the release date, the date of the latest
entry of packaging/debian/changelog, so that a rebuild gives the same archive.

Usage: make_dos_zip.py --out ZIP --changelog FILE --set NAME=VALUE... MEMBER=SOURCE...
A source ending in .in has its @NAME@ placeholders filled; every member but an .EXE is text.
"""
import argparse
import email.utils
import os
import re
import sys
import tempfile
import zipfile

LONGEST_LINE = 78
DOS_NAME = re.compile(r"^[A-Z0-9_-]{1,8}(\.[A-Z0-9_-]{1,3})?$")


def fail(message):
    sys.exit(f"make_dos_zip: {message}")


def release_date(changelog):
    """The date of the changelog's latest entry (its first trailer line)."""
    with open(changelog, encoding="utf-8") as file:
        for line in file:
            if line.startswith(" -- "):
                return email.utils.parsedate_to_datetime(line.split(">", 1)[1].strip())
    fail(f"{changelog} has no entry")


def fill(text, values, source):
    def value(match):
        name = match.group(1)
        if name not in values:
            fail(f"{source}: no value for @{name}@")
        return values[name]

    return re.sub(r"@([A-Z_]+)@", value, text)


def dos_text(text, source):
    lines = text.split("\n")
    if lines[-1] == "":
        lines.pop()
    for number, line in enumerate(lines, 1):
        if len(line) > LONGEST_LINE:
            fail(f"{source}:{number}: {len(line)} characters, more than {LONGEST_LINE}")
        if any(not " " <= character <= "~" for character in line):
            fail(f"{source}:{number}: a character other than printable ASCII")
    return "".join(line + "\r\n" for line in lines).encode("ascii")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--changelog", required=True)
    parser.add_argument("--set", action="append", default=[], metavar="NAME=VALUE")
    parser.add_argument("members", nargs="+", metavar="MEMBER=SOURCE")
    arguments = parser.parse_args()

    date = release_date(arguments.changelog)
    values = dict(setting.split("=", 1) for setting in arguments.set)
    values["YEARKEEP_RELEASE_DATE"] = date.strftime("%Y-%m-%d")

    members = []
    for member in arguments.members:
        name, source = member.split("=", 1)
        if not all(DOS_NAME.match(part) for part in name.split("/")):
            fail(f"{name} is not a DOS file name (8.3, upper case)")
        if name.endswith(".EXE"):
            with open(source, "rb") as file:
                data = file.read()
        else:
            with open(source, encoding="ascii") as file:
                text = file.read()
            if source.endswith(".in"):
                text = fill(text, values, source)
            data = dos_text(text, source)
        members.append((name, data))

    # Written beside the target and renamed, so that a failed build leaves no half archive.
    directory = os.path.dirname(os.path.abspath(arguments.out))
    with tempfile.NamedTemporaryFile(dir=directory, delete=False) as temporary:
        with zipfile.ZipFile(temporary, "w", zipfile.ZIP_DEFLATED) as archive:
            for name, data in members:
                info = zipfile.ZipInfo(name, date.timetuple()[:6])
                info.compress_type = zipfile.ZIP_DEFLATED
                info.create_system = 0  # MS-DOS: no Unix modes, the attributes of a plain file
                archive.writestr(info, data)
    os.replace(temporary.name, arguments.out)
    os.chmod(arguments.out, 0o644)


if __name__ == "__main__":
    main()
