#!/usr/bin/env python3
"""Every key that yearkeep-sim's KEYS lists can name has a name that QEMU's sendkey knows (a
stopped machine is handed each one, and the monitor must take it without a word) and scan codes
that the Bochs machine's key feeder can hand to the keyboard controller."""
import os
import string
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE, os.path.dirname(HERE)]
import bochs_machine  # noqa: E402
import freedos_machine  # noqa: E402
import qemu_machine  # noqa: E402


def main():
    tokens = [c for c in string.printable if 0x20 <= ord(c) <= 0x7E]
    tokens += list(freedos_machine.NAMED_KEYS)
    refused = []
    with tempfile.TemporaryDirectory(prefix="yearkeep-key-names-") as work:
        with qemu_machine.Machine(["-display", "none", "-m", "4", "-S"], work) as machine:
            for token in tokens:
                answer = machine.command("sendkey " + freedos_machine.sendkey_name(token))
                if answer.strip():
                    refused.append(f"{token!r}: {answer.strip()}")
    for token in tokens:
        try:
            codes = bochs_machine.scan_codes(freedos_machine.sendkey_name(token))
        except qemu_machine.MachineError as error:
            refused.append(f"{token!r} on Bochs: {error}")
            continue
        if len(codes) > bochs_machine.MAILBOX_CODES:
            refused.append(f"{token!r} on Bochs: {len(codes)} scan codes")
    for line in refused:
        print(f"FAIL {line}")
    print(f"{len(tokens)} keys; {len(refused)} unknown to QEMU or to the Bochs machine")
    return 1 if refused else 0


if __name__ == "__main__":
    sys.exit(main())
