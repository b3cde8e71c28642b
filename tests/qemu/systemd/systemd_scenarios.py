"""The boots of the systemd test bed, and what each must show.

Each scenario: `what` it shows, the RTC's start (`rtc`, QEMU's -rtc base; the kernel reads a
CMOS year of 94 as 1994), the `record` put in /var/lib/yearkeep before the first boot (None: no
record), the number of `boots` (a reboot keeps the RTC), whether systemd-timesyncd runs
(`timesyncd`; there is no network either way), `script` lines for the guest's scenario file, and
`check` (boots, run, problems); optionally `files` for the guest ({path: a file of guest/ or a
tool the runner is given}) and `kernel_options`. A run is the installed disk of
qemu.systemd.install booted again; `install_seeds` boots nothing and reads that install's own
report.
"""

import re

from systemd_machine import epoch

# The record's text as the command writes it, from the Linux bed beside this one (whose folder
# systemd_machine puts on the path).
from linux_scenarios import record  # noqa: E402

# Words of the DOS program that have no place in what the command says on Linux.
DOS_WORDS = {"YEARKEEP.EXE": r"YEARKEEP\.EXE", "C:\\": r"C:\\", "DOS": r"\bDOS\b",
             "ESC": r"\bESC\b", "AUTOEXEC.BAT": r"AUTOEXEC"}
RECORD_PATH = "/var/lib/yearkeep/YEARKEEP.DAT"
# The guest's clocks are read one after the other and set to whole seconds.
CLOCK_SLACK = 2


def record_fields(data):
    try:
        return [int(item) for item in data.split(b",")]
    except (ValueError, AttributeError):
        return None


def expect(problems, condition, text):
    if not condition:
        problems.append(text)


def unit_succeeded(boot, problems):
    unit = boot.properties("unit")
    expect(problems, unit.get("ActiveState") == "active" and unit.get("Result") == "success",
           f"boot {boot.one('boot')}: yearkeep.service is {unit.get('ActiveState')} "
           f"({unit.get('Result')}), not active after a successful run")
    expect(problems, not any("yearkeep" in line for line in boot.all("failed")),
           f"boot {boot.one('boot')}: systemctl --failed lists yearkeep")


def unit_failed(boot, problems):
    unit = boot.properties("unit")
    number = boot.one("boot")
    expect(problems, unit.get("ActiveState") == "failed",
           f"boot {number}: yearkeep.service is {unit.get('ActiveState')} "
           f"(status {unit.get('ExecMainStatus')}, {unit.get('Result')}), not failed")
    expect(problems, any("yearkeep.service" in line for line in boot.all("failed")),
           f"boot {number}: systemctl --failed does not list yearkeep.service")
    expect(problems, any(entry["PRIORITY"] <= 3 for entry in boot.own_lines()),
           f"boot {number}: no line of yearkeep at error priority (<3> or below) in the journal")


def clocks_agree(boot, problems):
    system, rtc = boot.clocks()
    expect(problems, system is not None and abs(system - rtc) <= CLOCK_SLACK,
           f"boot {boot.one('boot')}: the system clock ({boot.one('system')}) and the RTC "
           f"({boot.one('rtc')}) differ by more than {CLOCK_SLACK} s")


def rtc_runs_from(boot, start, run, problems):
    """The RTC holds `start` (ISO, as the kernel reads it) plus at most the run's time."""
    _, rtc = boot.clocks()
    ran = None if rtc is None else rtc - epoch(start)
    expect(problems, ran is not None and 0 <= ran <= run["seconds"] + CLOCK_SLACK,
           f"boot {boot.one('boot')}: the RTC reads {boot.one('rtc')}, not {start} plus at "
           f"most the {run['seconds']:.0f} s the machine ran")


def own_text(boot):
    return "\n".join(entry["MESSAGE"] for entry in boot.own_lines())


def speaks_linux(boot, problems):
    """The command names itself yearkeep, in plain lines, and says nothing of the DOS
    program's world."""
    plain_lines(boot, problems)
    text = own_text(boot)
    number = boot.one("boot")
    expect(problems, re.search(r"^yearkeep: ", text, re.M) is not None,
           f"boot {number}: no line of yearkeep in the journal begins with \"yearkeep: \":\n{text}")
    found = [words for words, pattern in DOS_WORDS.items() if re.search(pattern, text)]
    expect(problems, not found, f"boot {number}: yearkeep speaks of {', '.join(found)} on "
           f"Linux:\n{text}")


def plain_lines(boot, problems, key="journal"):
    """The command's journal lines hold no terminal control sequences: the boot run's standard
    output is the journal's stream, not a terminal, and so is the shutdown's."""
    coded = [entry["MESSAGE"] for entry in boot.own_lines(key) if "\x1b" in entry["MESSAGE"]]
    expect(problems, not coded, f"boot {boot.one('boot')}: terminal control codes in the "
           f"journal lines of yearkeep ({key}): {coded!r}")


def recorded_at_shutdown(boot, problems):
    """The boot before ended with the record written by the unit's ExecStop=, in plain lines."""
    lines = [entry["MESSAGE"] for entry in boot.own_lines("journal-before")]
    expect(problems, any(line.startswith("yearkeep: recorded ") for line in lines),
           f"boot {boot.one('boot')}: the boot before has no \"yearkeep: recorded\" line of the "
           f"shutdown: {lines!r}")
    plain_lines(boot, problems, "journal-before")


def says(boot, pattern, what, problems):
    expect(problems, re.search(pattern, own_text(boot), re.I | re.M) is not None,
           f"boot {boot.one('boot')}: the journal does not say {what} (/{pattern}/):\n"
           f"{own_text(boot)}")


def quiet(boot, problems):
    """A boot with nothing to repair: no change, nothing at warning priority or above."""
    unit_succeeded(boot, problems)
    text = own_text(boot)
    expect(problems, "changed" not in text.lower(), f"boot {boot.one('boot')}: a change is "
           f"reported on a boot with a right clock:\n{text}")
    loud = [entry["MESSAGE"] for entry in boot.own_lines() if entry["PRIORITY"] <= 4]
    expect(problems, not loud, f"boot {boot.one('boot')}: lines at warning priority or above "
           f"on a quiet boot: {loud}")


def kept_right(boot, start, run, problems):
    """A right RTC left alone, the system clock with it, and nothing to report."""
    quiet(boot, problems)
    plain_lines(boot, problems)
    rtc_runs_from(boot, start, run, problems)
    clocks_agree(boot, problems)


def record_holds(boot_or_data, date, problems, what="the record"):
    data = boot_or_data if isinstance(boot_or_data, (bytes, type(None))) else boot_or_data.record()
    fields = record_fields(data)
    expect(problems, fields is not None and len(fields) == 6 and fields[:3] == list(date),
           f"{what} is {data!r}, not of {date[0]:04d}-{date[1]:02d}-{date[2]:02d}")


def repaired(repaired_start, old_years, new_year):
    """A damaged year repaired from the record at the first boot, and a second boot quiet.
    old_years: the damaged year as the chip holds it and as the kernel reads it."""
    old = "|".join(str(year) for year in old_years)

    def check(boots, run, problems):
        first = boots[0]
        unit_succeeded(first, problems)
        rtc_runs_from(first, repaired_start, run, problems)
        clocks_agree(first, problems)
        speaks_linux(first, problems)
        says(first, rf"^.*\b(?:{old})\b.*\b{new_year}\b", f"that the RTC went from "
             f"{old_years[0]} to {new_year}", problems)
        says(first, rf"^.*system clock.*\b\d+[-/]\d+[-/]\d+\b.*\b{new_year}\b",
             "what the system clock was (a date) and what it is now", problems)
        record_holds(first, [int(part) for part in repaired_start[:10].split("-")], problems)
        kept_right(boots[1], repaired_start, run, problems)
        recorded_at_shutdown(boots[1], problems)
    return check


def no_record(start):
    """A damaged year without a record: nothing written, the unit failed, the way out told."""
    def check(boots, run, problems):
        boot = boots[0]
        unit_failed(boot, problems)
        rtc_runs_from(boot, start, run, problems)
        speaks_linux(boot, problems)
        says(boot, re.escape(RECORD_PATH), f"what to do: the record {RECORD_PATH} to write",
             problems)
        broken = [entry["MESSAGE"] for entry in boot.own_lines()
                  if entry["MESSAGE"].strip() in (RECORD_PATH, "yearkeep: " + RECORD_PATH)]
        expect(problems, not broken, f"the record's path stands alone on a journal line, its "
               f"sentence broken off: {broken}")
        expect(problems, boot.record() is None, f"a record was written: {boot.record()!r}")
        expect(problems, run["record after"] is None,
               f"a record was written by the shutdown: {run['record after']!r}")
    return check


def ordered_before_timesyncd(boots, problems):
    """yearkeep has set the clocks before timesyncd starts, and the units say so."""
    for boot in boots:
        unit = boot.properties("unit")
        timesyncd = boot.properties("timesyncd")
        expect(problems, timesyncd.get("ActiveState") == "active",
               f"boot {boot.one('boot')}: systemd-timesyncd is {timesyncd.get('ActiveState')}")
        ended = int(unit.get("ExecMainExitTimestampMonotonic") or 0)
        started = int(timesyncd.get("ExecMainStartTimestampMonotonic") or 0)
        expect(problems, 0 < ended <= started,
               f"boot {boot.one('boot')}: yearkeep ended at {ended / 1e6:.3f} s, timesyncd "
               f"started at {started / 1e6:.3f} s")
        expect(problems, "yearkeep.service" in timesyncd.get("After", "").split(),
               f"boot {boot.one('boot')}: systemd-timesyncd is not ordered after yearkeep "
               f"(After={timesyncd.get('After')})")


def with_timesyncd(check):
    def both(boots, run, problems):
        check(boots, run, problems)
        ordered_before_timesyncd(boots, problems)
    return both


def check_valid(boots, run, problems):
    boot = boots[0]
    kept_right(boot, VALID_START, run, problems)
    speaks_linux(boot, problems)
    record_holds(boot, (2026, 12, 20), problems)
    expect(problems, any("yearkeep" in line for line in boot.all("timers")),
           "no timer of yearkeep is listed: the record is not refreshed daily\n"
           + "\n".join(boot.all("timers")))


def check_installed(boots, run, problems):
    """The install itself: apt installed the package and enabled the unit."""
    boot = boots[0]
    expect(problems, boot.one("apt-status") == "0",
           f"apt-get install ended with {boot.one('apt-status')}:\n" + "\n".join(boot.all("apt")))
    expect(problems, boot.one("enabled") == "enabled",
           f"yearkeep.service is {boot.one('enabled')!r} after the install, not enabled")


def check_install_seeds(boots, run, problems):
    """The install wrote the first record from a clock that is right, and moved no clock."""
    boot = boots[0]
    record_holds(boot, (2026, 12, 1), problems, "the record after the install")
    # apt's output is a log, not a terminal: no screen clearing or cursor codes in it.
    coded = [line for line in boot.all("apt") if "\x1b" in line]
    expect(problems, not coded, f"the install writes terminal control codes into apt's output: "
           f"{coded!r}")
    rtc_runs_from(boot, INSTALL_START, run, problems)
    clocks_agree(boot, problems)


def check_shutdown_refresh(boots, run, problems):
    """The stale record written just before the power-off is refreshed by the shutdown."""
    expect(problems, boots[0].one("stale") != "", "the stale record was not put in place")
    record_holds(run["record after"], (2026, 12, 20), problems,
                 "the record after the shutdown (a stale one of 2026-06-01 before it)")
    # Written at the shutdown: not before the record that the boot itself wrote.
    fields = record_fields(run["record after"]) or []
    at_boot = record_fields(boots[0].record()) or []
    expect(problems, len(fields) == 6 and len(at_boot) == 6 and fields[3:] >= at_boot[3:],
           f"the record after the shutdown ({fields}) is older than the boot's ({at_boot})")


def check_settings_fifo(boots, run, problems):
    """A named pipe at the settings file holds up neither the shutdown's record nor the next
    boot: the command ends at once with a line that names it, the unit failed, the boot goes on
    to multi-user.target, and nothing is written."""
    made, boot = boots
    expect(problems, made.one("settings") == "fifo",
           f"the named pipe was not put in place: {made.one('settings')!r}")
    message = (r"^yearkeep: the settings file /etc/default/yearkeep: it is a named pipe, not a "
               r"plain file$")
    unit_failed(boot, problems)
    unit = boot.properties("unit")
    expect(problems, unit.get("Result") == "exit-code" and unit.get("ExecMainStatus") == "255",
           f"yearkeep.service ended with {unit.get('Result')} (status "
           f"{unit.get('ExecMainStatus')}), not at once with its own status 255")
    says(boot, message, "that the settings file is a named pipe", problems)
    before = [entry["MESSAGE"] for entry in boot.own_lines("journal-before")]
    expect(problems, any(re.search(message, line) for line in before),
           f"the record at the shutdown before does not name the named pipe: {before!r}")
    expect(problems, boot.one("multi-user") == "active",
           f"multi-user.target is {boot.one('multi-user')!r} after the boot, not active")
    expect(problems, boot.record() == made.record(),
           f"the record changed after the pipe was put in place: {made.record()!r} became "
           f"{boot.record()!r}")


# The first boot puts the named pipe in place; its shutdown and the second boot meet it.
SETTINGS_FIFO = (
    "before_report() {\n"
    "    if [ \"$boot\" = 1 ]; then\n"
    "        rm -f /etc/default/yearkeep && mkfifo /etc/default/yearkeep\n"
    "        [ -p /etc/default/yearkeep ] && say settings fifo\n"
    "    else\n"
    "        timeout 90 systemctl start multi-user.target >/dev/null 2>&1\n"
    "        say multi-user \"$(systemctl is-active multi-user.target)\"\n"
    "    fi\n"
    "}")

INSTALL_START = "2026-12-01T08:00:00"
VALID_START = "2026-12-20T09:00:00"
RECORD_DEC_20 = record(2026, 12, 20, 9, 0, 0)
STALE = r"printf ' 2026 , 6 , 1 , 8 , 0 , 0 \r\n' >" + RECORD_PATH

SCENARIOS = {
    "install_seeds": {
        "what": "apt install of the package on a booted system with a right clock (the "
                "install of qemu.systemd.install) writes the first record",
        "from_install": True, "check": check_install_seeds,
    },
    "valid": {
        "what": "a right clock: the date recorded, nothing changed, the daily timer there",
        "rtc": VALID_START, "record": record(2026, 11, 30, 9, 0, 0), "boots": 1,
        "check": check_valid,
    },
    "repair_2094": {
        "what": "RTC at 2094 with a record of 2026-12-20: repaired to 2026 with the system "
                "clock, a second boot quiet",
        "rtc": "2094-12-25T10:00:00", "record": RECORD_DEC_20, "boots": 2,
        "check": repaired("2026-12-25T10:00:00", (2094, 1994), 2026),
    },
    "repair_2094_q35": {
        "what": "repair_2094 on the q35 machine, whose firmware tables name the clock's century "
                "register: the kernel reads the chip's 2094 as it is (and systemd then puts a "
                "clock that far ahead back to its build date)",
        "rtc": "2094-12-25T10:00:00", "record": RECORD_DEC_20, "boots": 2, "machine": "q35",
        "check": repaired("2026-12-25T10:00:00", (2094,), 2026),
    },
    "repair_2000": {
        "what": "RTC reset to 2000-01-01 with a record of 2026-12-20: repaired to 2027, a "
                "second boot quiet",
        "rtc": "2000-01-01T00:00:00", "record": RECORD_DEC_20, "boots": 2,
        "check": repaired("2027-01-01T00:00:00", (2000,), 2027),
    },
    "no_record": {
        "what": "RTC at 2094 and no record: nothing written, the unit failed, the way told",
        "rtc": "2094-12-25T10:00:00", "record": None, "boots": 1,
        "check": no_record("1994-12-25T10:00:00"), "read_record_after": True,
    },
    "timesyncd_repair_2094": {
        "what": "repair_2094 with systemd-timesyncd enabled and no network",
        "rtc": "2094-12-25T10:00:00", "record": RECORD_DEC_20, "boots": 2, "timesyncd": True,
        "check": with_timesyncd(repaired("2026-12-25T10:00:00", (2094, 1994), 2026)),
    },
    "timesyncd_no_record": {
        "what": "no_record with systemd-timesyncd enabled and no network",
        "rtc": "2094-12-25T10:00:00", "record": None, "boots": 1, "timesyncd": True,
        "check": with_timesyncd(no_record("1994-12-25T10:00:00")),
        "read_record_after": True,
    },
    "settings_fifo": {
        "what": "a named pipe at /etc/default/yearkeep: the shutdown's record and the next boot "
                "end at once naming it, the unit failed, the boot reaches multi-user.target",
        "rtc": VALID_START, "record": RECORD_DEC_20, "boots": 2, "script": SETTINGS_FIFO,
        "check": check_settings_fifo,
    },
    "shutdown_refresh": {
        "what": "a stale record put in place while the system runs is refreshed at shutdown",
        "rtc": VALID_START, "record": RECORD_DEC_20, "boots": 1,
        "script": "before_poweroff() { " + STALE + "; say stale \"$(hexof $record)\"; }",
        "check": check_shutdown_refresh, "read_record_after": True,
    },
}

# The install boot that qemu.systemd.install makes, whose disk the scenarios boot again.
INSTALL = {
    "what": "apt install ./yearkeep_*.deb on the booted system",
    "rtc": INSTALL_START, "boots": 1,
    "script": "before_report() {\n"
              "    DEBIAN_FRONTEND=noninteractive timeout 240 apt-get install -y /root/yearkeep.deb"
              " >/tmp/apt.log 2>&1\n"
              "    say apt-status $?\n"
              "    while IFS= read -r line || [ -n \"$line\" ]; do say apt \"$line\"; done </tmp/apt.log\n"
              "}",
    "check": check_installed,
}


# A boot whose clock the kernel refuses, under the units' sandbox: yk-damage.service makes the
# chip's date 94-02-29 (in 2094, no leap year) after the kernel has read a right clock and
# before yearkeep runs, so that the command reads the date through the CMOS ports (ioperm, with
# CAP_SYS_RAWIO and @raw-io) and repairs it from a record of 2028-01-10. The chip's updates stay
# held off (see the unit), so the RTC does not run on after the repair. The boot also reads
# systemd's own rating of the units' sandbox.
EXPOSURE_BOUND = 2.0
SANDBOXED_UNITS = ("yearkeep.service", "yearkeep-record.service")
REFUSED_START = "2028-01-20T10:00:00"
OLDER_RECORD = r"printf ' 2028 , 2 , 1 , 8 , 0 , 0 \r\n' >" + RECORD_PATH


def exposures(boot):
    """{unit: the overall exposure that systemd-analyze security gave it in the guest}."""
    found = {}
    for line in boot.all("security"):
        match = re.search(r"Overall exposure level for (\S+): (\d+\.\d+)", line)
        if match:
            found[match.group(1)] = float(match.group(2))
    return found


def within_exposure_bound(boot, problems):
    found = exposures(boot)
    for unit in SANDBOXED_UNITS:
        expect(problems, unit in found and found[unit] <= EXPOSURE_BOUND,
               f"systemd-analyze security in the guest rates {unit} {found.get(unit)}, not at "
               f"most {EXPOSURE_BOUND}:\n" + "\n".join(boot.all("security")))


def check_refused_clock(boots, run, problems):
    boot = boots[0]
    damage = boot.properties("damage")
    started = int(boot.properties("unit").get("ExecMainStartTimestampMonotonic") or 0)
    damaged = int(damage.get("ExecMainExitTimestampMonotonic") or 0)
    expect(problems, damage.get("Result") == "success" and 0 < damaged <= started,
           f"the chip was not damaged before yearkeep ran: yk-damage.service {damage}")
    unit_succeeded(boot, problems)
    speaks_linux(boot, problems)
    says(boot, r"^.*\b2094\b.*\b2028\b", "that the RTC went from 2094 to 2028", problems)
    # The kernel reads the repaired chip; the system clock runs on from it, the chip does not.
    expect(problems, boot.one("rtc").startswith("2028-02-29 "),
           f"the kernel reads the RTC as {boot.one('rtc')}, not 2028-02-29")
    system, rtc = boot.clocks()
    ran = None if system is None else system - rtc
    expect(problems, ran is not None and -CLOCK_SLACK <= ran <= run["seconds"] + CLOCK_SLACK,
           f"the system clock ({boot.one('system')}) does not follow the repaired RTC "
           f"({boot.one('rtc')})")
    # The journal takes the lines' priorities: the repair at notice, nothing at error.
    lines = [(entry["PRIORITY"], entry["MESSAGE"]) for entry in boot.own_lines()]
    expect(problems, any(priority == 5 and "2028" in message for priority, message in lines),
           f"no line of the repair at notice priority (<5>): {lines}")
    expect(problems, not any(priority <= 3 or re.match(r"<\d>", message)
                             for priority, message in lines),
           f"a line at error priority, or a priority prefix left in a line: {lines}")
    at_boot = boot.one("boot-record", "absent")
    record_holds(None if at_boot == "absent" else bytes.fromhex(at_boot), (2028, 2, 29),
                 problems, "the record of the boot")
    record_holds(run["record after"], (2028, 2, 29), problems, "the record after the shutdown")
    # The timer's unit, in its own sandbox, records the repaired clock over an older record.
    record_holds(boot, (2028, 2, 29), problems, "the record of yearkeep-record.service")
    unit = boot.properties("record-unit")
    lines = [entry["MESSAGE"] for entry in boot.own_lines("record-journal")]
    expect(problems, unit.get("Result") == "success" and unit.get("ExecMainStatus") == "0"
           and any(line.startswith("yearkeep: recorded ") for line in lines),
           f"yearkeep-record.service did not record: {unit}, {boot.all('record-start')}, "
           f"{lines}")
    within_exposure_bound(boot, problems)
    # The sandbox orders the repair after nothing that runs on the damaged clock (PrivateTmp=
    # would: systemd-tmpfiles-setup.service).
    after = boot.properties("unit-order").get("After", "").split()
    expect(problems, "systemd-tmpfiles-setup.service" not in after,
           f"yearkeep.service waits for systemd-tmpfiles-setup.service: After={after}")


SCENARIOS["refused_clock_sandboxed"] = {
    "what": "CMOS 94-02-29, which the kernel refuses, read through the ports by the sandboxed "
            "unit and repaired to 2028-02-29 from a 2028-01 record; each unit rated at most "
            f"{EXPOSURE_BOUND} by systemd-analyze security",
    "rtc": REFUSED_START, "record": record(2028, 1, 10, 9, 0, 0), "boots": 1,
    "files": {"/etc/systemd/system/yk-damage.service": "yk-damage.service",
              "/usr/local/lib/yk-test/cmos-bytes": "cmos-bytes"},
    "kernel_options": ["systemd.wants=yk-damage.service"],
    # The record unit of the daily timer, started by hand once the clock is repaired, after
    # the boot's record is replaced by an older one of this year.
    "script": "before_report() {\n"
              "    each damage systemctl show yk-damage.service -p Result"
              " -p ExecMainExitTimestampMonotonic\n"
              "    say boot-record \"$(hexof $record)\"\n"
              "    " + OLDER_RECORD + "\n"
              "    each record-start systemctl start yearkeep-record.service\n"
              "    each record-unit systemctl show yearkeep-record.service -p Result"
              " -p ExecMainStatus\n"
              "    each record-journal journalctl -b -u yearkeep-record.service -o json"
              " --no-pager --output-fields=MESSAGE,PRIORITY,SYSLOG_IDENTIFIER\n"
              "    each cmos /usr/local/lib/yk-test/cmos-bytes\n"
              "    each unit-order systemctl show yearkeep.service -p After\n"
              "    each security systemd-analyze security --no-pager " + " ".join(SANDBOXED_UNITS)
              + "\n}",
    "check": check_refused_clock, "read_record_after": True,
}
