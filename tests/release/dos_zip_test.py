#!/usr/bin/env python3
"""The DOS release archive: the release name (yearkeep-VERSION-dos.zip) only for the release
build's window, another window's archive named after its window; exactly its members, under DOS
file names; the YEARKEEP.EXE in it byte for byte the one the DOS tests run; its text files plain
ASCII with CR LF line ends and lines of at most 78 characters; YEARKEEP.TXT explaining every error
message that YEARKEEP.EXE holds and naming the window of valid years that the program has built in.

Usage: dos_zip_test.py ZIP EXE ERROR_LIST_SOURCE VERSION WINDOW RELEASE_WINDOW
"""
import os
import re
import sys
import zipfile

MEMBERS = ["YEARKEEP.EXE", "YEARKEEP.TXT", "LICENSE.TXT", "APPINFO/YEARKEEP.LSM"]
DOS_NAME = re.compile(r"^[A-Z0-9_-]{1,8}(\.[A-Z0-9_-]{1,3})?$")
LONGEST_LINE = 78

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print(f"FAIL: {message}")


def check_text(name, data):
    check(data.endswith(b"\r\n"), f"{name}: ends with CR LF")
    check(b"\n" not in data.replace(b"\r\n", b""), f"{name}: a LF without its CR")
    check(b"\r" not in data.replace(b"\r\n", b""), f"{name}: a CR without its LF")
    for number, line in enumerate(data.split(b"\r\n")[:-1], 1):
        check(len(line) <= LONGEST_LINE, f"{name}:{number}: {len(line)} characters")
        check(all(32 <= byte <= 126 for byte in line), f"{name}:{number}: not printable ASCII")


def check_contents(document):
    """The contents list names every section, in order: each title is a line with a line of
    dashes under it."""
    titles = [line for line, under in zip(document, document[1:]) if re.fullmatch(r"-{3,}", under)]
    start = document.index("Contents") + 1 if "Contents" in document else len(document)
    listed = []
    for line in document[start:]:
        if not line.startswith("  "):
            break
        listed.append(line.strip())
    check(listed == titles, f"YEARKEEP.TXT's contents {listed}, its sections {titles}")
    check(any("TYPE YEARKEEP.TXT | MORE" in line for line in document[:start]),
          "YEARKEEP.TXT shows TYPE YEARKEEP.TXT | MORE before its contents")


def program_messages(source):
    """The messages of the program's error table, as its error list holds them: the text of
    each X(name, number, "message") row."""
    with open(source) as file:
        return re.findall(r'^\s*X\(\w+, \d+, "([^"\\]+)"\)', file.read(), re.MULTILINE)


def main():
    zip_path, exe_path, messages_source, version, window, release_window = sys.argv[1:7]
    name = f"yearkeep-{version}-dos" + ("" if window == release_window else f"-{window}") + ".zip"
    check(os.path.basename(zip_path) == name, f"the archive's name {os.path.basename(zip_path)}, "
          f"not {name}")
    with zipfile.ZipFile(zip_path) as archive:
        names = archive.namelist()
        check(names == MEMBERS, f"listing: {names}")
        for name in names:
            check(all(DOS_NAME.match(part) for part in name.split("/")), f"{name}: a DOS name")
        members = {name: archive.read(name) for name in names}
        check(archive.testzip() is None, "the archive's checksums")

    with open(exe_path, "rb") as exe:
        check(members.get("YEARKEEP.EXE") == exe.read(), "YEARKEEP.EXE is the tested one")
    for name, data in members.items():
        if not name.endswith(".EXE"):
            check_text(name, data)

    document = members.get("YEARKEEP.TXT", b"").decode("ascii", "replace").split("\r\n")
    check_contents(document)
    messages = program_messages(messages_source)
    check(len(messages) > 10, f"the program's messages found: {messages}")
    for message in messages:
        # Each message stands alone on a line, its explanation indented below it.
        check(message in document, f"YEARKEEP.TXT explains {message!r}")
        check(message.encode() in members.get("YEARKEEP.EXE", b""), f"the program holds {message!r}")
    check(document[0].endswith(f"version {version}"), f"YEARKEEP.TXT names {version}: {document[0]}")
    check(f"Valid years built into this copy: {window}" in document,
          f"YEARKEEP.TXT names the window {window}")
    lsm = members.get("APPINFO/YEARKEEP.LSM", b"").decode("ascii", "replace").split("\r\n")
    check(f"Version:        {version}" in lsm, f"the LSM names {version}")
    for line in ("C:\\YEARKEEP.EXE /Q", "*Break*"):
        check(any(text.strip() == line for text in document), f"YEARKEEP.TXT shows {line!r}")
    # The refusals of a malformed /Y option.
    for message in ("/Y: needs FIRST-LAST, four-digit years", "valid years: first after last",
                    "valid years lie within 1980-2099"):
        check(f"YEARKEEP.EXE: {message}" in document, f"YEARKEEP.TXT explains {message!r}")
    # Messages of the program's start, before its error table is reached.
    for message in ("run-time error R6004", "YEARKEEP.EXE: needs an 80386 or later processor"):
        check(message in document, f"YEARKEEP.TXT explains {message!r}")
        check(message.encode() in members.get("YEARKEEP.EXE", b""), f"the program holds {message!r}")

    print(f"{len(failures)} failures" if failures else "the DOS release archive is as it should be")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
