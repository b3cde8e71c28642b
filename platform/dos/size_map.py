#!/usr/bin/env python3
"""Prints where the bytes of a linked DOS program go, from ld's map file: the bytes of each
output section that the file holds, then of each function (each in a section of its own, as
the link asks for) and of each assembler file's code, largest first. Functions below a size
are summed on one line; the whole list is written to a file beside the map."""
import argparse
import os
import re
import subprocess
import sys

# An output section: its name at the start of the line, then address and size.
OUTPUT_SECTION = re.compile(r"^(\.[\w.]+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)")
# An input section: one blank, its name, then (on the same line or the next) address, size and
# the object that it comes from.
INPUT_SECTION = re.compile(r"^ (\.[\w.$]+)(?:\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S+))?\s*$")
PLACEMENT = re.compile(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S+)\s*$")
FILE_SECTIONS = (".header", ".text", ".rodata", ".data")


def parse(map_path):
    outputs = {}
    inputs = []
    current = None
    pending = None
    with open(map_path, encoding="utf-8", errors="replace") as lines:
        for line in lines:
            line = line.rstrip("\n")
            match = OUTPUT_SECTION.match(line)
            if match:
                current = match.group(1)
                outputs[current] = int(match.group(3), 16)
                pending = None
                continue
            match = INPUT_SECTION.match(line)
            if match:
                if match.group(2) is None:
                    pending = match.group(1)
                else:
                    inputs.append((current, match.group(1), int(match.group(3), 16),
                                   match.group(4)))
                    pending = None
                continue
            match = PLACEMENT.match(line)
            if match and pending:
                inputs.append((current, pending, int(match.group(2), 16), match.group(3)))
            pending = None
    return outputs, inputs


def demangle(names):
    if not names:
        return {}
    try:
        output = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True,
                                text=True, check=True).stdout.splitlines()
    except (OSError, subprocess.CalledProcessError):
        return {name: name for name in names}
    return dict(zip(names, output))


def source_name(path):
    """An object of the build is named after its source: platform_dos_start.S.o."""
    name = os.path.basename(path)
    if name.endswith(".o"):
        name = name[:-2]
    return name


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--map", required=True)
    parser.add_argument("--list", required=True, help="file for the whole list")
    parser.add_argument("--exe", help="the program, whose size the sections leave short by the "
                        "alignment between them")
    parser.add_argument("--smallest-shown", type=int, default=48)
    options = parser.parse_args()

    outputs, inputs = parse(options.map)
    file_bytes = sum(outputs.get(name, 0) for name in FILE_SECTIONS)
    mangled = [name[len(".text."):] for section, name, size, _ in inputs
               if section == ".text" and name.startswith(".text.") and size]
    names = demangle(mangled)
    pieces = {}
    for section, name, size, origin in inputs:
        if section != ".text" or size == 0:
            continue
        if name.startswith(".text."):
            label = names.get(name[len(".text."):], name)
        elif "ltrans" in origin:
            label = "compiled code outside a function section"
        else:
            label = f"{source_name(origin)} ({name})"
        pieces[label] = pieces.get(label, 0) + size
    ranked = sorted(pieces.items(), key=lambda item: (-item[1], item[0]))

    name = os.path.basename(options.map)
    if options.exe:
        size = os.path.getsize(options.exe)
        lines = [f"{name}: {size} bytes in the file, {size - file_bytes} of them alignment"]
    else:
        lines = [f"{name}: {file_bytes} bytes in the sections of the file"]
    for name, size in sorted(outputs.items(), key=lambda item: -item[1]):
        if size and name in FILE_SECTIONS + (".bss",):
            where = "" if name in FILE_SECTIONS else " (not in the file)"
            lines.append(f"  {size:6d}  section {name}{where}")
    full = lines + [f"  {size:6d}  {name}" for name, size in ranked]
    shown = [(name, size) for name, size in ranked if size >= options.smallest_shown]
    rest = ranked[len(shown):]
    printed = lines + [f"  {size:6d}  {name}" for name, size in shown]
    if rest:
        printed.append(f"  {sum(size for _, size in rest):6d}  {len(rest)} more below "
                       f"{options.smallest_shown} bytes each (all in {options.list})")
    with open(options.list, "w", encoding="utf-8") as out:
        out.write("\n".join(full) + "\n")
    print("\n".join(printed))
    return 0


if __name__ == "__main__":
    sys.exit(main())
