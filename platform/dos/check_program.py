#!/usr/bin/env python3
"""Checks a linked DOS program: no symbol left undefined by its objects, no floating-point
instruction in its code, and prints its size. Deletes the executable and fails otherwise."""
import argparse
import os
import re
import subprocess
import sys

# An x87 instruction's mnemonic begins with "f"; "fs" is the segment prefix.
FLOATING_POINT = re.compile(r"^f(?!s$)[a-z0-9]*$")
VECTOR_OPERAND = re.compile(r"%(xmm|ymm|mm|st)\b")


def symbols(tool, paths, undefined):
    arguments = [tool, "--undefined-only" if undefined else "--defined-only", "-P"] + paths
    output = subprocess.run(arguments, check=True, capture_output=True, text=True).stdout
    names = set()
    for line in output.splitlines():
        fields = line.split()
        if len(fields) >= 2 and not line.endswith(":"):
            names.add(fields[0])
    return names


def floating_point_lines(objdump, elf):
    listing = subprocess.run([objdump, "-d", "-m", "i8086", elf], check=True,
                             capture_output=True, text=True).stdout
    found = []
    for line in listing.splitlines():
        parts = line.split("\t")
        if len(parts) < 3:
            continue
        instruction = parts[2].strip()
        mnemonic = instruction.split(" ")[0]
        if FLOATING_POINT.match(mnemonic) or VECTOR_OPERAND.search(instruction):
            found.append(line.strip())
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--nm", default="nm")
    parser.add_argument("--objdump", default="objdump")
    parser.add_argument("--elf", required=True)
    parser.add_argument("--exe", required=True)
    parser.add_argument("objects", nargs="+")
    options = parser.parse_args()

    problems = []
    missing = symbols(options.nm, options.objects, True) - symbols(options.nm, options.objects, False)
    # The linker script defines the layout symbols that the start-up code uses.
    missing -= symbols(options.nm, [options.elf], False)
    if missing:
        problems.append("undefined symbols: " + ", ".join(sorted(missing)))
    floating = floating_point_lines(options.objdump, options.elf)
    if floating:
        problems.append("floating-point instructions:\n  " + "\n  ".join(floating[:20]))

    size = os.path.getsize(options.exe)
    name = os.path.basename(options.exe)
    if problems:
        os.remove(options.exe)
        for problem in problems:
            print(f"{name}: {problem}", file=sys.stderr)
        return 1
    print(f"{name}: {size} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
