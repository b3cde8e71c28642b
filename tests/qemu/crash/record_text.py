"""What a cut left of the record: the bytes of YEARKEEP.DAT read as the program reads them, and
told apart as the old record, the new one, or lost.

The reader follows the program's item rules for the texts a save writes and a cut can leave
(blanks, commas, CR LF, NUL bytes, 1Ah, signed decimal digits); any other text counts as no
record. A record is the old or the new one when its year and month are theirs (the only values
the year inference uses) and all six values are there; a torn remainder with fewer than six
values would end the program with "Input past end of file"."""
import re

_NUMBER = re.compile(rb"-?[0-9]*")


def line_of(values):
    """The state file's line for six values, as a save writes it."""
    return b",".join((b" " if value >= 0 else b"-") + str(abs(value)).encode() + b" "
                     for value in values) + b"\r\n"


def _items(data):
    end = data.find(b"\x1a")
    data = data if end < 0 else data[:end]
    at = 0

    def skip_blanks():
        nonlocal at
        while at < len(data) and data[at] == 0x20:
            at += 1

    while True:
        skip_blanks()
        if at >= len(data):
            return
        text = b""
        ended_at_blank = False
        while at < len(data):
            byte = data[at]
            at += 1
            if byte == 0x0D:
                if at < len(data) and data[at] == 0x0A:
                    at += 1
                break
            if byte == 0x0A:
                if at < len(data) and data[at] == 0x0D:
                    at += 1
                continue
            if byte == 0:
                continue
            if byte in (0x20, 0x2C):
                ended_at_blank = byte == 0x20
                break
            text += bytes([byte])
        if ended_at_blank:
            skip_blanks()
            if at < len(data) and data[at] == 0x2C:
                at += 1
            elif at < len(data) and data[at] == 0x0D:
                at += 2 if data[at + 1:at + 2] == b"\n" else 1
        yield text


def read_values(data):
    """The six values, or None where the program would find no record or stop with an error."""
    if not data:
        return None
    values = []
    for text in _items(data):
        if not _NUMBER.fullmatch(text):
            return None
        values.append(int(text) if text.strip(b"-") else 0)
        if len(values) == 6:
            return values
    return None


def outcome(data, old, new):
    """"old", "new" or "lost" for the bytes of the file (None: no file)."""
    values = None if data is None else read_values(data)
    if values is not None:
        if new is not None and values[:2] == list(new[:2]):
            return "new"
        if old is not None and values[:2] == list(old[:2]):
            return "old"
    if old is None and not data:
        # No record before the save, and none after the cut: nothing was lost.
        return "old"
    return "lost"


def loss_kind(data, old, new):
    """What a lost record's file holds: "none" (no file, or an empty one), "torn" (the start of
    the old or the new line: the file's length and its data come from different writes),
    "unwritten" (only NUL bytes: a cluster that was never written) or "other"."""
    if not data:
        return "none"
    lines = [line_of(values) for values in (old, new) if values is not None]
    if any(len(data) < len(line) and line.startswith(data) for line in lines):
        return "torn"
    if not data.strip(b"\0"):
        return "unwritten"
    return "other"
