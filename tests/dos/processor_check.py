#!/usr/bin/env python3
"""The processor check at the start of YEARKEEP.EXE, from its disassembly: every instruction from
the entry point to the 386 code is an 8086 instruction, and the check, run on a model of the
FLAGS register of each processor, goes on to the 386 code on a 386 or later and ends with the
message and status 255 on an 8086, 8088 or 286."""
import argparse
import re
import subprocess
import sys

ENTRY = "_start"
PASSED = "processorIs386"
MESSAGE = b"YEARKEEP.EXE: needs an 80386 or later processor\r\n$"

# Mnemonics the check may use; all are 8086 instructions in every form objdump shows them in.
MNEMONICS_8086 = {"pushf", "popf", "push", "pop", "mov", "and", "or", "xor", "cmp", "test",
                  "je", "jne", "jmp", "int"}
# Prefix bytes and opcodes of the 186, 286 and 386: operand and address size, the 0Fh escape,
# FS and GS, and the immediate forms of push, shifts, imul, pusha/popa, enter/leave and bound.
LATER_BYTES = {0x66, 0x67, 0x0F, 0x64, 0x65, 0x68, 0x6A, 0x69, 0x6B, 0xC0, 0xC1, 0x60, 0x61,
               0xC8, 0xC9, 0x62}
LATER_OPERANDS = re.compile(r"%(e[a-z]{2}|fs|gs|cr\d|dr\d)\b")
LINE = re.compile(r"^\s*([0-9a-f]+):\s+((?:[0-9a-f]{2} )+)\s*(\S+)\s*(.*)$")


class Instruction:
    def __init__(self, address, code, mnemonic, operands):
        self.address = address
        self.code = code
        self.mnemonic = mnemonic
        self.operands = operands


def disassembly(objdump, elf):
    listing = subprocess.run([objdump, "-d", "-m", "i8086", elf], check=True,
                             capture_output=True, text=True).stdout
    symbols = {}
    instructions = []
    for line in listing.splitlines():
        label = re.match(r"^([0-9a-f]+) <([^>]+)>:$", line)
        if label:
            symbols[label.group(2)] = int(label.group(1), 16)
            continue
        match = LINE.match(line)
        if match:
            code = bytes(int(byte, 16) for byte in match.group(2).split())
            instructions.append(Instruction(int(match.group(1), 16), code, match.group(3),
                                            match.group(4).split("<")[0].strip()))
    return symbols, instructions


def immediate(operand):
    return int(operand.split(",")[0].lstrip("$"), 16)


def jump_target(operand):
    return int(operand.split()[0], 16)


class Model:
    """FLAGS as a processor keeps them: an 8086 keeps bits 12 to 15 set, a 286 in real mode keeps
    them clear, a 386 lets bits 12 to 14 be written and keeps bit 15 clear."""

    def __init__(self, processor):
        self.processor = processor
        self.flags = self.stored(0x0202)
        self.ax = 0
        self.dx = 0
        self.stack = []
        self.interrupts = []
        self.zero = False

    def stored(self, value):
        if self.processor == "8086":
            return value | 0xF000
        if self.processor == "286":
            return value & 0x0FFF
        return value & 0x7FFF

    def run(self, program, start, passed):
        by_address = {instruction.address: instruction for instruction in program}
        address = start
        for _ in range(100):
            if address == passed:
                return "passed"
            instruction = by_address[address]
            address += len(instruction.code)
            mnemonic, operands = instruction.mnemonic, instruction.operands
            if mnemonic == "pushf":
                self.stack.append(self.flags)
            elif mnemonic == "popf":
                self.flags = self.stored(self.stack.pop())
            elif mnemonic == "push" and operands == "%ax":
                self.stack.append(self.ax)
            elif mnemonic == "pop" and operands == "%ax":
                self.ax = self.stack.pop()
            elif mnemonic == "and" and operands.endswith(",%ax"):
                self.ax &= immediate(operands)
                self.zero = self.ax == 0
            elif mnemonic == "cmp" and operands.endswith(",%ax"):
                self.zero = self.ax == immediate(operands)
            elif mnemonic == "test" and operands.endswith(",%ax"):
                self.zero = (self.ax & immediate(operands)) == 0
            elif mnemonic == "mov" and operands.endswith(",%ax"):
                self.ax = immediate(operands)
            elif mnemonic == "mov" and operands.endswith(",%ah"):
                self.ax = (self.ax & 0x00FF) | (immediate(operands) << 8)
            elif mnemonic == "mov" and operands.endswith(",%dx"):
                self.dx = immediate(operands)
            elif mnemonic in ("je", "jne"):
                if self.zero == (mnemonic == "je"):
                    address = jump_target(operands)
            elif mnemonic == "jmp":
                address = jump_target(operands)
            elif mnemonic == "int" and operands == "$0x21":
                self.interrupts.append((self.ax, self.dx))
                if self.ax >> 8 == 0x4C:
                    return "ended"
            else:
                raise ValueError(f"{instruction.address:x}: {mnemonic} {operands} not modelled")
        return "looped"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--objdump", default="objdump")
    parser.add_argument("--elf", required=True)
    parser.add_argument("--exe", required=True)
    options = parser.parse_args()

    symbols, instructions = disassembly(options.objdump, options.elf)
    start, passed = symbols[ENTRY], symbols[PASSED]
    check = [i for i in instructions if start <= i.address < passed]
    failures = []
    if not check:
        failures.append("no instructions before the 386 code")
    for instruction in check:
        text = f"{instruction.address:x}: {instruction.mnemonic} {instruction.operands}"
        if instruction.mnemonic not in MNEMONICS_8086:
            failures.append(f"not an 8086 instruction: {text}")
        if instruction.code[0] in LATER_BYTES:
            failures.append(f"a later processor's opcode or prefix: {text}")
        if LATER_OPERANDS.search(instruction.operands):
            failures.append(f"a later processor's register: {text}")

    with open(options.exe, "rb") as exe:
        image = exe.read()
    header_bytes = int.from_bytes(image[8:10], "little") * 16
    if not failures:
        for processor, expected in (("8086", "ended"), ("286", "ended"), ("386", "passed")):
            model = Model(processor)
            outcome = model.run(check, start, passed)
            if outcome != expected:
                failures.append(f"on a {processor} the check {outcome}, expected {expected}")
                continue
            if model.flags != Model(processor).flags or model.stack:
                failures.append(f"on a {processor} the check leaves the flags or stack changed")
            if expected == "ended":
                calls = [(ax >> 8, ax & 0xFF, dx) for ax, dx in model.interrupts]
                if len(calls) != 2 or calls[0][0] != 0x09 or calls[1][:2] != (0x4C, 0xFF):
                    failures.append(f"on a {processor}: DOS calls {calls}, expected 09h, 4CFFh")
                    continue
                # The message is addressed in the prefix segment; the load module begins at 100h.
                offset = header_bytes + calls[0][2] - 0x100
                if image[offset:offset + len(MESSAGE)] != MESSAGE:
                    failures.append(f"on a {processor} the message is "
                                    f"{image[offset:offset + len(MESSAGE)]!r}")
            print(f"{processor}: {outcome}")
    for failure in failures:
        print(failure)
    print(f"{len(check)} instructions before the 386 code")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
