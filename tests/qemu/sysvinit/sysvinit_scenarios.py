"""The boots of the test bed without systemd, and what each must show.

Each scenario: `what` it shows, the RTC's start (`rtc`, QEMU's -rtc base; the kernel reads a
CMOS year of 94 as 1994), the `record` put in /var/lib/yearkeep before the first boot (None: no
record), the number of `boots` (a reboot keeps the RTC and goes through the shutdown scripts),
`script` lines for the guest's scenario file, and `check` (run, problems), where run holds the
boots' reports, the console's text of each boot and the record read from the disk after the
power-off. A run is the installed disk of the platform's install boot, booted again.
"""

import re

from systemd_scenarios import (CLOCK_SLACK, DOS_WORDS, RECORD_PATH, clocks_agree, expect,
                               record_fields, rtc_runs_from)
from systemd_scenarios import INSTALL as SYSTEMD_INSTALL
from systemd_machine import epoch
from linux_scenarios import record  # noqa: E402

# What the command would send a terminal to draw its screen: cursor moves, scrolling regions,
# blanked rows, wrapping and the cursor switched, the cursor's place asked. Other boot scripts
# and OpenRC colour their words and clear the rest of their lines, which is theirs to do.
SCREEN_CODES = re.compile(rb"\x1b(?:\[[\d;]*[Hr]|\[2K|\[\?(?:7|25)[hl]|\[6n|[78])")
# Any control sequence or NUL byte, and the lines that yearkeep and its boot script write.
CODE = re.compile(r"\x1b(?:\[[\d;?]*[A-Za-z]|.)|\0")
OWN_LINE = re.compile(r"yearkeep|  \d\. ")
FAILURE_LINE = "yearkeep: FAILED: the year of the real-time clock is not checked and repaired"


def hex_record(boot, key):
    """A record reported in hexadecimal under `key`, as bytes; None when there was none."""
    text = boot.one(key, "absent").strip()
    return None if text == "absent" else bytes.fromhex(text)


def record_at(data, start, run, problems, what):
    """The record holds the date and time of day of `start` plus at most the run's time."""
    fields = record_fields(data)
    moment = None
    if fields is not None and len(fields) == 6:
        year, month, day, hour, minute, second = fields
        moment = epoch(f"{year:04d}-{month:02d}-{day:02d}T{hour:02d}:{minute:02d}:{second:02d}")
    ran = None if moment is None else moment - epoch(start)
    expect(problems, ran is not None and 0 <= ran <= run["seconds"] + CLOCK_SLACK,
           f"{what} is {data!r}, not {start} plus at most the {run['seconds']:.0f} s the "
           f"machine ran")


def console_free_of_codes(run, problems):
    """No screen control from anyone on the console, and no NUL byte or control sequence on a
    line of yearkeep's: its own lines and its steps, told apart from the others' by their text
    once any codes are taken out. (startpar relays the scripts' output through pseudo-terminals
    and now and then passes on a NUL of its own between two other scripts' lines; OpenRC and
    startpar colour their own words.)"""
    codes = sorted(set(SCREEN_CODES.findall(run["console"])))
    expect(problems, not codes, f"screen control sequences on the boot console: {codes!r}")
    for number, text in enumerate(run["consoles"], 1):
        coded = []
        for line in text.split("\n"):
            plain = CODE.sub("", line)
            if OWN_LINE.match(plain) and plain != line:
                coded.append(line)
        expect(problems, not coded, f"boot {number}: NUL bytes or control sequences on the "
               f"lines of yearkeep: {coded!r}")


def speaks_linux(text, number, problems):
    found = [words for words, pattern in DOS_WORDS.items() if re.search(pattern, text)]
    expect(problems, not found, f"boot {number}: yearkeep speaks of {', '.join(found)} on "
           f"Linux:\n{text}")


def console_says(run, number, pattern, what, problems):
    """The console of boot `number` (its start, and the shutdown of the boot before) says it."""
    text = run["consoles"][number - 1]
    expect(problems, re.search(pattern, text, re.M) is not None,
           f"boot {number}: the console does not say {what} (/{pattern}/):\n"
           + "\n".join(line for line in text.splitlines() if "yearkeep" in line))


def check_ok(boot, problems):
    number = boot.one("boot")
    expect(problems, boot.one("status-file").startswith("ok 0 "),
           f"boot {number}: the boot check's status file says {boot.one('status-file')!r}")
    if boot.all("script-status-status"):
        expect(problems, boot.one("script-status-status") == "0",
               f"boot {number}: /etc/init.d/yearkeep status ended with "
               f"{boot.one('script-status-status')}: {boot.all('script-status')}")


def sequence_number(links, name):
    for link in links.split():
        match = re.fullmatch(r"[SK](\d\d)(.*)", link)
        if match and match.group(2) == name:
            return int(match.group(1))
    return None


def script_ordered(boot, platform, problems):
    """The boot script lies after udev's clock copy and the mounts, and its stop before
    hwclock.sh's save, as insserv ordered them; under OpenRC in the sysinit runlevel."""
    if platform == "openrc-amd64":
        listed = " ".join(boot.all("rc-update"))
        expect(problems, re.search(r"\byearkeep\b.*\bsysinit\b", listed) is not None,
               f"rc-update does not list yearkeep in sysinit: {listed!r}")
        return
    start = boot.one("links-S")
    ours = sequence_number(start, "yearkeep")
    expect(problems, ours is not None and ours > (sequence_number(start, "udev") or 99)
           and ours > (sequence_number(start, "mountall.sh") or 99),
           f"the boot script is not after udev and mountall.sh in rcS.d: {start}")
    for level in ("0", "6"):
        links = boot.one(f"links-{level}")
        stop = sequence_number(links, "yearkeep")
        saved = sequence_number(links, "hwclock.sh")
        expect(problems, stop is not None and saved is not None and stop < saved,
               f"the boot script does not stop before hwclock.sh in rc{level}.d: {links}")


def check_installed(run, problems):
    """apt installed the package, the script is enabled and ordered, the first record is
    written from a clock that is right, and nothing on apt's terminal is a control code."""
    boot = run["boots"][0]
    expect(problems, boot.one("apt-status") == "0",
           f"apt-get install ended with {boot.one('apt-status')}:\n" + "\n".join(boot.all("apt")))
    script_ordered(boot, run["platform"], problems)
    record_at(hex_record(boot, "record-now"), INSTALL_START, run, problems,
              "the record after the install")
    coded = [line for line in boot.all("apt") if "\x1b" in line]
    expect(problems, not coded, f"the install writes control codes into apt's output: {coded!r}")
    rtc_runs_from(boot, INSTALL_START, run, problems)
    clocks_agree(boot, problems)


def check_repair(run, problems):
    """RTC at 2094 with a record five weeks old: the RTC, the system clock and the record at
    the right date and time; through the shutdown scripts (the date recorded, hwclock.sh's
    save of the system clock) the next boot finds a valid year and leaves the clocks alone; a
    stale record put in place before the power-off is refreshed by the shutdown."""
    first, second = run["boots"]
    repaired = "2026-12-25T10:00:00"
    rtc_runs_from(first, repaired, run, problems)
    clocks_agree(first, problems)
    record_at(hex_record(first, "record"), repaired, run, problems, "the record of the repair")
    check_ok(first, problems)
    console_says(run, 1, r"^yearkeep: RTC date changed from 12/25/(?:2094|1994) to 12/25/2026",
                 "that the RTC went from 2094 to 2026", problems)
    console_says(run, 1, r"^yearkeep: .*system clock.*\b2026\b",
                 "that the system clock followed the RTC", problems)
    speaks_linux(run["consoles"][0], 1, problems)
    # The boot after the reboot: the repaired year held through hwclock.sh's save.
    rtc_runs_from(second, repaired, run, problems)
    clocks_agree(second, problems)
    record_at(hex_record(second, "record"), repaired, run, problems,
              "the record of the boot after the reboot")
    check_ok(second, problems)
    console_says(run, 2, r"^yearkeep: recorded ", "that the shutdown recorded the date",
                 problems)
    console_says(run, 2, r"^yearkeep: RTC YEAR was OK", "that the year was valid", problems)
    console_says(run, 2, r"^Saving the system clock", "that hwclock.sh saved the system clock",
                 problems)
    expect(problems, second.one("stale") != "", "the stale record was not put in place")
    record_at(run["record after"], repaired, run, problems,
              "the record after the power-off (a stale one of 2026-06-01 before it)")
    console_free_of_codes(run, problems)


def check_no_record(run, problems):
    """RTC at 2094 and no record: a failure line on the console, the status failed, nothing
    written, the clocks as the kernel read them."""
    boot = run["boots"][0]
    start = "1994-12-25T10:00:00"
    rtc_runs_from(boot, start, run, problems)
    clocks_agree(boot, problems)
    console_says(run, 1, "^" + re.escape(FAILURE_LINE), "the failure line", problems)
    console_says(run, 1, "^yearkeep: " + re.escape(RECORD_PATH) + ": no record",
                 "that there is no record", problems)
    status = boot.one("status-file")
    expect(problems, status.startswith("failed 1 "), f"the status file says {status!r}")
    expect(problems, boot.one("script-status-status") == "1"
           and "FAILED" in " ".join(boot.all("script-status")),
           f"/etc/init.d/yearkeep status does not say it failed: "
           f"{boot.all('script-status')} (exit status {boot.one('script-status-status')})")
    expect(problems, hex_record(boot, "record") is None,
           f"a record was written: {hex_record(boot, 'record')!r}")
    expect(problems, run["record after"] is None,
           f"a record was written by the shutdown: {run['record after']!r}")
    speaks_linux(run["consoles"][0], 1, problems)
    console_free_of_codes(run, problems)


def check_remove_purge(run, problems):
    """A valid boot leaves the clocks alone and records; the daily job refreshes a stale
    record; removal keeps the record, the settings and the script, which then does nothing;
    purge removes them all."""
    boot = run["boots"][0]
    rtc_runs_from(boot, VALID_START, run, problems)
    clocks_agree(boot, problems)
    record_at(hex_record(boot, "record"), VALID_START, run, problems, "the record of the boot")
    check_ok(boot, problems)
    console_says(run, 1, r"^yearkeep: RTC YEAR was OK", "that the year was valid", problems)
    record_at(hex_record(boot, "after-cron"), VALID_START, run, problems,
              "the record after the daily job (a stale one of 2026-06-01 before it)")
    expect(problems, boot.all("cron") == [], f"the daily job wrote lines: {boot.all('cron')}")
    expect(problems, boot.one("remove-status") == "0",
           f"apt-get remove ended with {boot.one('remove-status')}: {boot.all('remove')}")
    expect(problems, hex_record(boot, "after-remove") is not None, "removal removes the record")
    expect(problems, boot.one("kept") == "settings script cron",
           f"removal keeps of the settings, the script and the daily job: {boot.one('kept')!r}")
    expect(problems, boot.one("left-script") == "0" and boot.all("left-script-line") == [],
           f"the script left behind does not end quietly: {boot.all('left-script-line')} "
           f"(exit status {boot.one('left-script')})")
    expect(problems, boot.one("purge-status") == "0",
           f"apt-get purge ended with {boot.one('purge-status')}: {boot.all('purge')}")
    expect(problems, hex_record(boot, "after-purge") is None, "purge keeps the record")
    expect(problems, boot.one("after-purge-files") == "",
           f"purge leaves {boot.one('after-purge-files')!r}")
    console_free_of_codes(run, problems)


INSTALL_START = "2026-12-01T08:00:00"
VALID_START = "2026-12-20T09:00:00"
STALE = r"printf ' 2026 , 6 , 1 , 8 , 0 , 0 \r\n' >" + RECORD_PATH

REMOVE_PURGE = r"""
before_report() {
    STALE
    /etc/cron.daily/yearkeep >/tmp/cron.log 2>&1
    while IFS= read -r line; do say cron "$line"; done </tmp/cron.log
    say after-cron "$(hexof $record)"
    DEBIAN_FRONTEND=noninteractive apt-get remove -y yearkeep >/tmp/apt.log 2>&1
    say remove-status $?
    while IFS= read -r line; do say remove "$line"; done </tmp/apt.log
    say after-remove "$(hexof $record)"
    kept=""
    [ -f /etc/default/yearkeep ] && kept="$kept settings"
    [ -x /etc/init.d/yearkeep ] && kept="$kept script"
    [ -x /etc/cron.daily/yearkeep ] && kept="$kept cron"
    say kept "${kept# }"
    /etc/init.d/yearkeep start >/tmp/left.log 2>&1
    say left-script $?
    /etc/cron.daily/yearkeep >>/tmp/left.log 2>&1
    while IFS= read -r line; do say left-script-line "$line"; done </tmp/left.log
    DEBIAN_FRONTEND=noninteractive apt-get purge -y yearkeep >/tmp/apt.log 2>&1
    say purge-status $?
    while IFS= read -r line; do say purge "$line"; done </tmp/apt.log
    say after-purge "$(hexof $record)"
    say after-purge-files "$(ls -d /etc/default/yearkeep /etc/init.d/yearkeep \
        /etc/cron.daily/yearkeep /etc/rc?.d/*yearkeep /var/lib/yearkeep 2>/dev/null | tr '\n' ' ')"
}
""".replace("STALE", STALE)

SCENARIOS = {
    "repair_2094": {
        "what": "RTC at 2094 with a record of 2026-11-20: repaired to 2026 with the system "
                "clock, still right after a reboot through hwclock.sh's save; a stale record "
                "refreshed at the power-off",
        "rtc": "2094-12-25T10:00:00", "record": record(2026, 11, 20, 9, 0, 0), "boots": 2,
        "script": "before_poweroff() { " + STALE + "; say stale \"$(hexof $record)\"; }",
        "check": check_repair,
    },
    "no_record": {
        "what": "RTC at 2094 and no record: the failure on the console, the status failed, "
                "nothing written",
        "rtc": "2094-12-25T10:00:00", "record": None, "boots": 1, "check": check_no_record,
    },
    "remove_purge": {
        "what": "a right clock left alone and recorded, the daily job, then remove and purge",
        "rtc": VALID_START, "record": record(2026, 12, 1, 9, 0, 0), "boots": 1,
        "script": REMOVE_PURGE, "check": check_remove_purge,
    },
}

# The install boot, whose disk the scenarios boot again: apt as on the systemd bed.
INSTALL = {
    "what": "apt install ./yearkeep_*.deb on the booted system",
    "rtc": INSTALL_START, "boots": 1, "script": SYSTEMD_INSTALL["script"],
    "check": check_installed,
}
