"""The scenarios of the Linux test bed: what each guest does and what must come of it.

Each scenario: `what` it shows, the clock's start (`rtc`, QEMU's -rtc base), the `record` seeded
as /seed/YEARKEEP.DAT, the /init steps (`init`, after the common prologue of linux_machine),
`answers` typed on the serial console, and a `check` of the reported outcomes, one per phase.
`sim` names where the clock bytes for the simulated PC come from ("kernel": the kernel's reading;
"cmos": the chip's registers, for a date the kernel refuses), when the outcome must also be the
simulated PC's for the same bytes, DOS date and record.
"""
from datetime import datetime


def record(year, month, day, hour, minute, second):
    return ("".join(f" {value} ," for value in (year, month, day, hour, minute))
            + f" {second} \r\n").encode()


SEED = "cp /seed/YEARKEEP.DAT /state/ 2>/dev/null\n"
# A user's session: the clock device readable by all, as a distribution's rules may make it,
# the state folder the user's own.
PLAIN_USER_SETUP = ("mkdir -p /etc\necho 'root:x:0:0::/:/bin/sh' >/etc/passwd\n"
                    "echo 'user:x:1000:1000::/tmp:/bin/sh' >>/etc/passwd\n"
                    "printf 'root:x:0:\\nuser:x:1000:\\n' >/etc/group\n"
                    "chmod 0644 /dev/rtc0\nchown -R 1000:1000 /state\n")
END = "report end\npoweroff -f\n"


def run_step(arguments="", setup="", console=False, plain_user=False):
    """One run of yearkeep as a phase: the clock before, the run, the results, the clock after.
    Standard output goes to a file unless the run is on the serial console."""
    streams = ("</dev/console >/dev/console 2>/tmp/err" if console
               else "</dev/null >/tmp/out 2>/tmp/err")
    command = f"/bin/yearkeep --state-dir /state {arguments}"
    if plain_user:
        setup = PLAIN_USER_SETUP + setup
        command = f"su -s /bin/sh user -c '{command}'"
    return (f"report phase\n{setup}\nclock before\n{command} {streams}\n"
            "results $?\nclock after\n")


def expect(problems, holds, message):
    if not holds:
        problems.append(message)


def date_of(rtc):
    return rtc.split(" ")[0]


def clock_date_bytes(cmos):
    return tuple(cmos.get(index) for index in (0x32, 0x09, 0x08, 0x07))


def unchanged(problems, outcome, record_bytes):
    """Nothing written: the chip's date, the system date and the record as they were."""
    expect(problems, clock_date_bytes(outcome.cmos_after) == clock_date_bytes(outcome.cmos_before),
           "the clock's date changed")
    expect(problems, date_of(outcome.date_after) == date_of(outcome.date_before),
           "the system date changed")
    expect(problems, outcome.state == record_bytes,
           f"YEARKEEP.DAT is {outcome.state!r}, not {record_bytes!r} as before")


def contains(data, text):
    return data is not None and text.encode() in data


RECORD_2000 = record(2000, 12, 1, 10, 0, 0)
RECORD_2020 = record(2020, 12, 1, 9, 0, 0)
RECORD_2024 = record(2024, 1, 20, 10, 0, 0)
RECORD_2005 = record(2005, 6, 1, 8, 0, 0)


def check_valid(outcomes, problems):
    outcome = outcomes[0]
    expect(problems, outcome.status == 0, "status is not 0")
    expect(problems, contains(outcome.stdout, "RTC YEAR was OK"), "no OK line")
    expect(problems, date_of(outcome.rtc_after) == "2005-06-15", "the clock moved")


def check_repair_2094(outcomes, problems):
    outcome = outcomes[0]
    expect(problems, date_of(outcome.rtc_before) == "1994-01-15",
           "the kernel did not read CMOS year 94 as 1994")
    expect(problems, outcome.status == 0, "status is not 0")
    expect(problems, date_of(outcome.rtc_after) == "2001-01-15", "the clock was not repaired")
    expect(problems, date_of(outcome.date_after) == "2001-01-15", "the system date was not set")
    clocks_agree(problems, outcome)


def clocks_agree(problems, outcome):
    """After a repair the system clock holds the repaired RTC's date and time of day."""
    try:
        rtc = datetime.strptime(outcome.rtc_after, "%Y-%m-%d %H:%M:%S")
        system = datetime.strptime(outcome.date_after, "%Y-%m-%d %H:%M:%S")
    except ValueError:
        problems.append(f"clocks not read: RTC {outcome.rtc_after!r}, system {outcome.date_after!r}")
        return
    expect(problems, abs((system - rtc).total_seconds()) <= 2,
           f"the system clock {outcome.date_after} does not follow the RTC {outcome.rtc_after}")


def check_2021_after_2020(outcomes, problems):
    outcome = outcomes[0]
    expect(problems, outcome.status == 0, "status is not 0")
    expect(problems, date_of(outcome.rtc_after) == "2021-03-10", "the clock is not 2021-03-10")
    expect(problems, contains(outcome.state, " 2021 , 3 , 10 ,"), "the record is not 2021-03-10")


def check_escape_wait(outcomes, problems):
    outcome = outcomes[0]
    shown = outcome.console.split("@@yk before-date")[-1].split("@@yk status")[0]
    expect(problems, "yearkeep: /state/YEARKEEP.DAT: no record" in shown
           and "[Press ESC to end]" in shown, "the console shows no instructions and no ESC prompt")
    # A boot that could not repair must not pass for a success.
    expect(problems, outcome.status == 1, "status is not 1")
    expect(problems, outcome.state is None, "a record was written")
    unchanged(problems, outcome, None)


def check_plain_user(outcomes, problems):
    outcome = outcomes[0]
    expect(problems, outcome.status == 255, "status is not 255")
    expect(problems, contains(outcome.stdout, "yearkeep: Permission denied\r\n"),
           "no Permission denied report")
    unchanged(problems, outcome, RECORD_2000)


def check_read_only(outcomes, problems):
    outcome = outcomes[0]
    expect(problems, outcome.status == 255, "status is not 255")
    expect(problems, contains(outcome.stdout, "yearkeep: Device I/O error\r\n")
           or contains(outcome.stdout, "yearkeep: Disk full\r\n")
           or contains(outcome.stdout, "yearkeep: Permission denied\r\n"), "no error report")
    unchanged(problems, outcome, RECORD_2005)


def check_full(outcomes, problems):
    outcome = outcomes[0]
    expect(problems, outcome.status == 255, "status is not 255")
    expect(problems, contains(outcome.stdout, "yearkeep: Device I/O error\r\n")
           or contains(outcome.stdout, "yearkeep: Disk full\r\n")
           or contains(outcome.stdout, "yearkeep: Permission denied\r\n"), "no error report")
    # A save replaces the record whole or not at all: no empty or partial file is left.
    expect(problems, outcome.state is None, f"YEARKEEP.DAT holds {outcome.state!r}")


def check_full_keeps_record(outcomes, problems):
    outcome = outcomes[0]
    expect(problems, outcome.status == 255, "status is not 255")
    expect(problems, contains(outcome.stdout, "yearkeep: Disk full\r\n"),
           "no Disk full report")
    unchanged(problems, outcome, RECORD_2005)


def check_dry_run(outcomes, problems):
    outcome = outcomes[0]
    expect(problems, outcome.status == 0, "status is not 0")
    expect(problems, contains(outcome.stdout, "to  1/15/2001"), "no change line")
    expect(problems, contains(outcome.stderr, "dry run"), "no dry-run note")
    unchanged(problems, outcome, RECORD_2000)
    expect(problems, date_of(outcome.rtc_after) == "1994-01-15", "the kernel's clock changed")


def check_second_boot(outcomes, problems):
    first, second = outcomes
    expect(problems, first.status == 0 and date_of(first.rtc_after) == "2001-01-15",
           "the first boot did not repair the clock")
    expect(problems, date_of(second.rtc_before) == "2001-01-15",
           "after the restart the kernel does not read the repaired date")
    expect(problems, second.status == 0, "the second boot's status is not 0")
    expect(problems, contains(second.stdout, "RTC YEAR was OK"),
           "the second boot found no valid year")
    expect(problems, contains(second.state, " 2001 , 1 , 15 ,"), "the second record is not 2001")


def check_refused_leap_day(outcomes, problems):
    outcome = outcomes[0]
    expect(problems, "Invalid argument" in outcome.rtc_before,
           f"the kernel read the clock: {outcome.rtc_before}")
    expect(problems, outcome.status == 0, "status is not 0")
    expect(problems, date_of(outcome.rtc_after) == "2024-02-29",
           f"the clock is not 2024-02-29: {outcome.rtc_after}")
    clocks_agree(problems, outcome)


def check_refused_as_plain_user(outcomes, problems):
    outcome = outcomes[0]
    expect(problems, outcome.status == 255, "status is not 255")
    expect(problems, contains(outcome.stderr, "the kernel refused to read the clock /dev/rtc0"),
           "no word of the refused read")
    expect(problems, contains(outcome.stderr, "run yearkeep as root"), "no advice")
    expect(problems, not contains(outcome.stderr, "setting"), "a failing operation is named")
    unchanged(problems, outcome, RECORD_2024)


def check_refused_dry_run(outcomes, problems):
    outcome = outcomes[0]
    expect(problems, outcome.status == 0, "status is not 0")
    expect(problems, contains(outcome.stdout, "from  2/29/2094 to  2/29/2024"), "no change line")
    expect(problems, contains(outcome.stderr, "set the clock /dev/rtc0 to 2024-02-29"),
           "the dry run does not tell the clock write")
    unchanged(problems, outcome, RECORD_2024)


def check_refused_binary(outcomes, problems):
    outcome = outcomes[0]
    expect(problems, outcome.status == 0, "status is not 0")
    expect(problems, contains(outcome.stdout, "from  0/15/2094 to  0/15/2024"),
           "the binary bytes did not reach the check as the BIOS gives them")
    expect(problems, contains(outcome.state, " 2024 , 0 , 15 , 22 , 5 ,"), "the record is wrong")
    expect(problems, clock_date_bytes(outcome.cmos_after) == (20, 24, 0, 15),
           "the chip does not hold 2024-00-15 in binary")


def check_refused_write(outcomes, problems):
    outcome = outcomes[0]
    expect(problems, date_of(outcome.rtc_before) == "1996-02-29",
           "the kernel did not read the clock")
    expect(problems, "Invalid argument" in outcome.rtc_after,
           f"the kernel reads the repaired clock: {outcome.rtc_after}")
    expect(problems, clock_date_bytes(outcome.cmos_after) == (0x20, 0x23, 0x02, 0x29),
           "the chip does not hold 2023-02-29")
    # The system date has no such day: the run ends there, and says that the clock was set.
    expect(problems, outcome.status == 255, "status is not 255")
    expect(problems, contains(outcome.stdout, "yearkeep: Illegal function call\r\n"),
           "no error report for the refused system date")
    expect(problems, date_of(outcome.date_after) == "1996-02-29", "the system date changed")


def check_window_valid(outcomes, problems):
    outcome = outcomes[0]
    expect(problems, outcome.status == 0, "status is not 0")
    expect(problems, contains(outcome.stdout, "RTC YEAR was OK"), "no OK line")
    expect(problems, contains(outcome.state, " 2026 , 3 , 1 ,"), "2026-03-01 not recorded")
    unchanged(problems, outcome, outcome.state)


def check_window_repair(outcomes, problems):
    outcome = outcomes[0]
    expect(problems, outcome.status == 0, "status is not 0")
    expect(problems, date_of(outcome.rtc_after) == "2026-03-01",
           f"the clock is not 2026-03-01: {outcome.rtc_after}")
    clocks_agree(problems, outcome)


def check_refused_repaired(outcomes, problems):
    outcome = outcomes[0]
    expect(problems, "Invalid argument" in outcome.rtc_before,
           f"the kernel read the clock: {outcome.rtc_before}")
    expect(problems, outcome.status == 0, "status is not 0")



# A clock that the kernel cannot read: the chip's bytes damaged in place, below the driver.
# QEMU's chip keeps a time, not bytes, while it runs, and turns any impossible date into a real
# one; the damaged bytes stay as they are only while its updates are held off (the SET bit).
def damaged_clock(year, month, day):
    return f"cmos-bytes --hold 09={year} 08={month} 07={day} 32=20\n"


LEAP_DAY_94 = damaged_clock("94", "02", "29")

SCENARIOS = {
    "valid_year": {
        "what": "a valid year is recorded and the clock left alone",
        "rtc": "2005-06-15T08:30:00", "record": None, "sim": "kernel", "tail": ["/Q"],
        "init": run_step("/Q") + END, "check": check_valid,
    },
    "repair_2094": {
        "what": "CMOS year 94, which the kernel reads as 1994, is repaired from a 2000 record",
        "rtc": "2094-01-15T10:00:00", "record": RECORD_2000, "sim": "kernel", "tail": ["/Q"],
        "init": SEED + run_step("/Q") + END, "check": check_repair_2094,
    },
    "record_2020_clock_2021": {
        "what": "a 2021 clock after a 2020 record",
        "rtc": "2021-03-10T07:00:00", "record": RECORD_2020, "sim": "kernel", "tail": ["/Q"],
        "init": SEED + run_step("/Q") + END, "check": check_2021_after_2020,
    },
    "no_record_escape_wait": {
        "what": "no record: the instructions, and the ESC wait answered on the serial console",
        "rtc": "2094-01-15T10:00:00", "record": None,
        "init": run_step(console=True) + END, "check": check_escape_wait,
        "answers": [("[Press ESC to end]", b"\x1b", "@@yk status")],
    },
    "plain_user": {
        "what": "a plain user's repair: the kernel refuses the clock write, nothing changes",
        "rtc": "2094-01-15T10:00:00", "record": RECORD_2000,
        "init": SEED + run_step("/Q", plain_user=True) + END,
        "check": check_plain_user,
    },
    "read_only_state_folder": {
        "what": "a state folder on a read-only file system",
        "rtc": "2005-06-15T08:30:00", "record": RECORD_2005,
        "init": ("mount -t tmpfs tmpfs /state\n" + SEED + "mount -o remount,ro /state\n"
                 + run_step("/Q") + END),
        "check": check_read_only,
    },
    "full_file_system": {
        "what": "a state folder on a full file system, no record yet",
        "rtc": "2005-06-15T08:30:00", "record": None,
        "init": ("mount -t tmpfs -o size=8k tmpfs /state\n"
                 "dd if=/dev/zero of=/state/filler bs=1k count=64 2>/dev/null\n"
                 + run_step("/Q") + END),
        "check": check_full,
    },
    "full_file_system_keeps_the_record": {
        "what": "a state folder on a full file system: the record stays as it was",
        "rtc": "2005-06-15T08:30:00", "record": RECORD_2005,
        "init": ("mount -t tmpfs -o size=8k tmpfs /state\n" + SEED
                 + "dd if=/dev/zero of=/state/filler bs=1k count=64 2>/dev/null\n"
                 + run_step("/Q") + END),
        "check": check_full_keeps_record,
    },
    "dry_run": {
        "what": "--dry-run leaves the CMOS, the system date and the record as they were",
        "rtc": "2094-01-15T10:00:00", "record": RECORD_2000,
        "init": SEED + run_step("--dry-run /Q") + END, "check": check_dry_run,
    },
    "second_boot_after_repair": {
        "what": "a restart after a repair keeps the CMOS: the second boot finds the year valid",
        "rtc": "2094-01-15T10:00:00", "record": None, "reboot": True, "phases": 2,
        "disk": {"state/YEARKEEP.DAT": RECORD_2000},
        "init": ("mount -t tmpfs tmpfs /persist\ncd /persist && tar -xf /dev/vda && cd /\n"
                 "mount --bind /persist/state /state\n"
                 "if [ -e /persist/restarted ]; then\n"
                 + run_step("/Q") + END +
                 "fi\n"
                 + run_step("/Q") +
                 "touch /persist/restarted\n"
                 "cd /persist && tar -cf /dev/vda state restarted && cd /\nsync\n"
                 "reboot -f\n"),
        "check": check_second_boot,
    },
    "valid_years_2026_valid": {
        "what": "--valid-years 2021-2099: a 2026 clock is valid and recorded, no record before",
        "rtc": "2026-03-01T09:00:00", "record": None, "sim": "kernel",
        "tail": ["/Q", "/Y:2021-2099"],
        "init": run_step("--valid-years 2021-2099 /Q") + END, "check": check_window_valid,
    },
    "valid_years_2094_repaired": {
        "what": "--valid-years 2021-2099: CMOS 94 (read as 1994) is repaired from a 2026 record",
        "rtc": "2094-03-01T09:00:00", "record": record(2026, 2, 1, 9, 0, 0), "sim": "kernel",
        "tail": ["/Q", "/Y:2021-2099"],
        "init": SEED + run_step("--valid-years 2021-2099 /Q") + END,
        "check": check_window_repair,
    },
    "refused_leap_day_repaired": {
        "what": "CMOS 94-02-29 (the kernel refuses 1994-02-29) with a 2024-01 record "
                "becomes 2024-02-29",
        "rtc": "2024-01-20T10:00:00", "record": RECORD_2024, "sim": "cmos", "tail": ["/Q"],
        "init": SEED + LEAP_DAY_94 + run_step("/Q") + END, "check": check_refused_leap_day,
    },
    "refused_month_00": {
        "what": "CMOS month 00 ends as on the simulated PC",
        "rtc": "2024-01-20T10:00:00", "record": RECORD_2024, "sim": "cmos", "tail": ["/Q"],
        "init": SEED + damaged_clock("94", "00", "15") + run_step("/Q") + END,
        "check": check_refused_repaired,
    },
    "refused_day_00": {
        "what": "CMOS day 00 ends as on the simulated PC",
        "rtc": "2024-01-20T10:00:00", "record": RECORD_2024, "sim": "cmos", "tail": ["/Q"],
        "init": SEED + damaged_clock("94", "03", "00") + run_step("/Q") + END,
        "check": check_refused_repaired,
    },
    "leap_day_of_a_common_year": {
        "what": "1996-02-29 with a 2022-12 record: the kernel refuses 2023-02-29, the registers "
                "take it as the BIOS would, the system date has no such day",
        "rtc": "1996-02-29T10:00:00", "record": record(2022, 12, 1, 9, 0, 0), "sim": "cmos",
        "tail": ["/Q"],
        "init": SEED + "cmos-bytes --hold\n" + run_step("/Q") + END,
        "check": check_refused_write,
    },
    "refused_dry_run": {
        "what": "a clock the kernel refuses, --dry-run: read through the registers, nothing "
                "written",
        "rtc": "2024-01-20T10:00:00", "record": RECORD_2024,
        "init": SEED + LEAP_DAY_94 + run_step("--dry-run /Q") + END,
        "check": check_refused_dry_run,
    },
    "refused_binary_clock": {
        "what": "a chip in binary mode holding 94-00-15 22:05 (the kernel reads every x86 CMOS "
                "as BCD): the fields reach the check in BCD, the repair is written in binary",
        "rtc": "2024-01-20T10:00:00", "record": RECORD_2024,
        "init": (SEED + "cmos-bytes --hold 0b=06 09=5e 08=00 07=0f 32=14 04=16 02=05\n"
                 + run_step("/Q") + END),
        "check": check_refused_binary,
    },
    "refused_as_plain_user": {
        "what": "a clock the kernel refuses, as a plain user: advice, nothing changed",
        "rtc": "2024-01-20T10:00:00", "record": RECORD_2024,
        "init": (SEED + LEAP_DAY_94
                 + run_step("/Q", plain_user=True) + END),
        "check": check_refused_as_plain_user,
    },
}
