"""The DOSBox harness's two files: HARNESS.CFG, which the runner writes, and RESULT.BIN, which
the harness writes back. The layouts are those of tests/dos/harness/harness_data.h."""
import struct

MAX_TYPE_AHEAD = 15
MAX_KEYS = 64
MAX_TAIL = 127
MAX_SCREEN_CELLS = 132 * 60
MAX_CLOCK_CALLS = 16
MAX_DATE_SETS = 8
MAX_STDOUT = 4096
MAX_VECTOR_CHANGES = 16

SERVE_CLOCK = 0x0001
CLOCK_FROZEN = 0x0002
SERVE_DATE = 0x0004
REDIRECT_INPUT = 0x0008
REDIRECT_OUTPUT = 0x0010
SCRIPT_KEYS = 0x0020
MONOCHROME = 0x0040
DATE_WRITES_CLOCK = 0x0080

# The --fault kinds of yearkeep-sim, in the order of their bits in HARNESS.CFG.
FAULT_KINDS = ["read-only", "sharing", "lock", "no-handles", "dir-full", "create-denied",
               "create-lost", "second-open-fails", "path-not-found", "open-fails", "disk-full",
               "write-refused", "write-protected", "not-ready", "write-fault", "bad-media",
               "no-unit", "device-error", "seek-fails", "read-fails", "read-sharing",
               "close-fails"]


def fault_bits(kinds):
    bits = 0
    for kind in kinds:
        if kind not in FAULT_KINDS:
            raise ValueError(f"unknown fault kind '{kind}'")
        bits |= 1 << FAULT_KINDS.index(kind)
    return bits


PLAIN_KEY = 0
CTRL_BREAK_KEY = 1
CTRL_NUMLOCK_KEY = 2

# The character and scan code of each named key on a standard PC keyboard; the grey cursor and
# editing keys of the enhanced keyboard come with character code E0h.
NAMED_KEYS = {
    "ESC": (0x1B, 0x01), "ENTER": (0x0D, 0x1C), "SPACE": (0x20, 0x39), "TAB": (0x09, 0x0F),
    "BACKSPACE": (0x08, 0x0E), "F1": (0, 0x3B), "F2": (0, 0x3C), "F3": (0, 0x3D),
    "F4": (0, 0x3E), "F5": (0, 0x3F), "F6": (0, 0x40), "F7": (0, 0x41), "F8": (0, 0x42),
    "F9": (0, 0x43), "F10": (0, 0x44), "F11": (0, 0x85), "F12": (0, 0x86),
    "UP": (0xE0, 0x48), "DOWN": (0xE0, 0x50), "LEFT": (0xE0, 0x4B), "RIGHT": (0xE0, 0x4D),
    "HOME": (0xE0, 0x47), "END": (0xE0, 0x4F), "PGUP": (0xE0, 0x49), "PGDN": (0xE0, 0x51),
    "INS": (0xE0, 0x52), "DEL": (0xE0, 0x53), "CTRL-C": (0x03, 0x2E), "COMMA": (0x2C, 0x33),
}

_DIGIT_ROW = ["1!", "2@", "3#", "4$", "5%", "6^", "7&", "8*", "9(", "0)", "-_", "=+"]
_LETTER_ROWS = [("qwertyuiop[]", "QWERTYUIOP{}", 0x10), ("asdfghjkl;'`", 'ASDFGHJKL:"~', 0x1E),
                ("zxcvbnm,./", "ZXCVBNM<>?", 0x2C)]


def _scan_code_of(character):
    for index, pair in enumerate(_DIGIT_ROW):
        if character in pair:
            return 0x02 + index
    for plain, shifted, start in _LETTER_ROWS:
        for index in range(len(plain)):
            if character.lower() == plain[index] or character == shifted[index]:
                return start + index
    if character in "\\|":
        return 0x2B
    return 0x39


def key_of(token):
    """(kind, character, scan code) of one key token; ValueError for an unknown token."""
    if len(token) == 1:
        code = ord(token)
        if code < 0x20 or code > 0x7E:
            raise ValueError(f"unknown key '{token}'")
        return (PLAIN_KEY, code, _scan_code_of(token))
    name = token.upper()
    if name == "CTRL-BREAK":
        return (CTRL_BREAK_KEY, 0, 0x46)
    if name == "CTRL-NUMLOCK":
        return (CTRL_NUMLOCK_KEY, 0, 0x45)
    if name in NAMED_KEYS:
        character, scan = NAMED_KEYS[name]
        return (PLAIN_KEY, character, scan)
    raise ValueError(f"unknown key '{token}'" if token else "an empty key token")


def key_list(text):
    return [key_of(token) for token in text.split(",")] if text else []


def _keys_bytes(keys, capacity):
    packed = b"".join(struct.pack("<BBBB", kind, character, scan, 0)
                      for kind, character, scan in keys)
    return packed + bytes(4 * (capacity - len(keys)))


def pack_config(*, options, rtc_bytes, dos_date, max_polls, type_ahead, keys, columns, rows,
                cursor, tail, screen_text, faults):
    """HARNESS.CFG. dos_date is (year, month, day), cursor (row, column), tail bytes."""
    year, month, day = dos_date
    data = b"YKH1" + struct.pack("<H", options) + bytes(rtc_bytes) + b"\0"
    data += struct.pack("<HBBI", year, month, day, max_polls)
    data += struct.pack("<H", len(type_ahead)) + _keys_bytes(type_ahead, MAX_TYPE_AHEAD)
    data += struct.pack("<H", len(keys)) + _keys_bytes(keys, MAX_KEYS)
    data += struct.pack("<BBBBB", columns, rows, cursor[0], cursor[1], len(tail))
    data += tail + bytes(MAX_TAIL - len(tail))
    data += screen_text + bytes(MAX_SCREEN_CELLS - len(screen_text))
    data += struct.pack("<I", faults)
    return data


class _Reader:
    def __init__(self, data):
        self.data = data
        self.position = 0

    def take(self, layout):
        values = struct.unpack_from("<" + layout, self.data, self.position)
        self.position += struct.calcsize("<" + layout)
        return values

    def raw(self, count):
        chunk = self.data[self.position:self.position + count]
        self.position += count
        return chunk


def parse_result(data):
    """RESULT.BIN as a dictionary."""
    reader = _Reader(data)
    if reader.raw(4) != b"YKR1":
        raise ValueError("RESULT.BIN has no harness result")
    finished, still_waiting, exec_error, exit_code = reader.take("BBHH")
    rtc_bytes = list(reader.raw(7))
    reader.raw(1)
    dos_year, dos_month, dos_day = reader.take("HBB")
    (call_count,) = reader.take("H")
    calls = [reader.take("8H") for _ in range(MAX_CLOCK_CALLS)][:call_count]
    (set_count,) = reader.take("H")
    sets = [reader.take("HBBBB") for _ in range(MAX_DATE_SETS)][:set_count]
    (polls,) = reader.take("I")
    (change_count,) = reader.take("H")
    changes = [reader.take("BBII") for _ in range(MAX_VECTOR_CHANGES)][:change_count]
    (stdout_length,) = reader.take("H")
    stdout = reader.raw(MAX_STDOUT)[:stdout_length]
    mode, columns, rows, page, cursor_row, cursor_column, cursor_shape = reader.take("BBBBBBH")
    cells = reader.take(f"{MAX_SCREEN_CELLS}H")[:columns * rows]
    critical_errors, last_critical_answer = reader.take("BB")
    return {
        "finished": bool(finished),
        "stillWaiting": bool(still_waiting),
        "execError": exec_error,
        "exitCode": exit_code,
        "rtcBytes": rtc_bytes,
        "dosDate": (dos_year, dos_month, dos_day),
        "clockCalls": [dict(zip(("ax", "bx", "cx", "dx", "bp", "si", "di", "flags"), call))
                       for call in calls],
        "dateSets": [{"year": year, "month": month, "day": day, "accepted": bool(accepted)}
                     for year, month, day, accepted, _ in sets],
        "polls": polls,
        "vectorChanges": [{"vector": vector, "before": before, "after": after}
                          for vector, _, before, after in changes],
        "stdout": stdout,
        "mode": mode,
        "columns": columns,
        "rows": rows,
        "cursorRow": cursor_row,
        "cursorColumn": cursor_column,
        "cursorShape": cursor_shape,
        "cells": cells,
        "criticalErrors": critical_errors,
        "lastCriticalAnswer": None if last_critical_answer == 0xFF else last_critical_answer,
    }
