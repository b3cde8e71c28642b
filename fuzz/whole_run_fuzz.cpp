// Whole runs of the program on the simulated PC from arbitrary clock bytes, DOS date, state
// file, command tail and file faults, each run checked against what the system may leave behind:
//  - it ends with exit status 0 or 255 (ESC is typed four times: each drop of typed keys can
//    take one, and the missing-file wait and the key prompt after a report one each, so no run
//    is left waiting);
//  - the state file is unchanged, or holds exactly one line of six values in the saved form
//    (the reading, or the repaired year with the reading's month, day and time), or is empty
//    after a run that created it and failed, or after a refused write of the line, or holds the
//    first half of the line after a full disk;
//  - the clock's time bytes are never written; its date bytes only on the repair path, with
//    the encoding of one year and the month and day as read, that year being the one in the
//    saved line and, for a record in the saved form, the year inferred from it;
//  - the DOS date is set at most once, only on the repair path, to the captured month and day
//    and the repaired year's date text;
//  - nothing on drive C: but its state file changes;
//  - the valid years are those of the tail's first "/Y:", else 1999 to 2020; a
//    window that is not two four-digit years within 1980 to 2099, the first not after the
//    last, ends the run with status 255 and changes nothing.
//
// Input layout (missing bytes read as 0): 7 clock bytes; a flags byte (bit 0 a dead clock, bit 1
// standard output redirected, bit 2 a state file present, bit 3 a Ctrl+Break, bits 4 to 6 the DOS
// version); DOS year, month and day; two fault kinds; the break check at which Ctrl+Break is
// pressed; the length of the command tail, then the tail, then the state file's bytes.
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "platform/sim/sim_keys.h"
#include "platform/sim/sim_machine.h"
#include "platform/sim/sim_run.h"

namespace {

using sim::FaultKind;

constexpr FaultKind kFaultKinds[] = {
    FaultKind::readOnly,       FaultKind::sharing,         FaultKind::lock,
    FaultKind::noHandles,      FaultKind::dirFull,         FaultKind::createDenied,
    FaultKind::createLost,     FaultKind::secondOpenFails, FaultKind::pathNotFound,
    FaultKind::openFails,      FaultKind::diskFull,        FaultKind::writeRefused,
    FaultKind::writeProtected, FaultKind::notReady,        FaultKind::writeFault,
    FaultKind::badMedia,       FaultKind::noUnit,          FaultKind::deviceError,
    FaultKind::seekFails,      FaultKind::readFails,       FaultKind::readSharing,
    FaultKind::closeFails,
};
constexpr int kFaultChoices = static_cast<int>(sizeof kFaultKinds / sizeof kFaultKinds[0]) + 1;
constexpr uint16_t kDosVersions[] = {0x0616, 0x0300, 0x020A, 0x0200, 0x0100};
constexpr std::size_t kHeaderLength = 15;
constexpr std::size_t kMaxTailLength = 126;

struct Input {
    const uint8_t* data;
    std::size_t size;
    uint8_t at(std::size_t index) const { return index < size ? data[index] : 0; }
};

std::string describeBytes(const std::optional<std::string>& bytes) {
    if (!bytes) {
        return "(no file)";
    }
    std::string text = "\"";
    for (const char c : *bytes) {
        const auto code = static_cast<unsigned char>(c);
        if (code >= 32 && code < 127 && c != '"' && c != '\\') {
            text.push_back(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", code);
            text += escaped;
        }
    }
    return text + "\"";
}

// One folder for the whole fuzzing session, removed when it ends. Beside the state file it
// holds a file that no run may touch.
class FuzzDrive {
  public:
    FuzzDrive() {
        std::string pattern = std::filesystem::temp_directory_path() / "yearkeep-run-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        folder_ = pattern;
        std::ofstream(folder_ / kBystanderName, std::ios::binary) << kBystanderBytes;
    }
    ~FuzzDrive() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    const std::filesystem::path& folder() const { return folder_; }

    void setStateFile(const std::optional<std::string>& bytes) const {
        const std::filesystem::path path = folder_ / "YEARKEEP.DAT";
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
        if (bytes) {
            std::ofstream(path, std::ios::binary) << *bytes;
        }
    }

    // Only the state file and the bystander, with its own bytes, are in the folder.
    bool holdsNothingElse() const {
        for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
            const std::string name = entry.path().filename().string();
            if (name != "YEARKEEP.DAT" && name != kBystanderName) {
                return false;
            }
        }
        std::ifstream in(folder_ / kBystanderName, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {}) == kBystanderBytes;
    }

  private:
    static constexpr const char* kBystanderName = "AUTOEXEC.BAT";
    static constexpr const char* kBystanderBytes = "C:\\YEARKEEP.EXE /Q\r\n";
    std::filesystem::path folder_;
};

const FuzzDrive& fuzzDrive() {
    static const FuzzDrive drive;
    return drive;
}

// ---- The rules the checks rest on, written apart from the core. ----

int decodedBcd(uint8_t byte) {
    return (byte >> 4) * 10 + (byte & 0x0F);
}

struct Reading {
    int hour, minute, second, year, month, day;
};

// A dead clock changes no register: both reads decode the record's zeros.
Reading readingOf(const sim::SimConfig& config) {
    if (config.rtcFrozen) {
        return Reading{0, 0, 0, 0, 0, 0};
    }
    const auto& b = config.rtcBytes;
    return Reading{decodedBcd(b[4]), decodedBcd(b[5]),
                   decodedBcd(b[6]), decodedBcd(b[0]) * 100 + decodedBcd(b[1]),
                   decodedBcd(b[2]), decodedBcd(b[3])};
}

bool fits16(long value) {
    return value >= INT16_MIN && value <= INT16_MAX;
}

long floorDivide(long a, long b) {
    const long quotient = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? quotient - 1 : quotient;
}

// Packed BCD by the 16-bit arithmetic, each step checked for overflow.
std::optional<long> packedBcd(long n) {
    const long high = floorDivide(n, 10);
    if (!fits16(high * 10)) {
        return std::nullopt;
    }
    const long low = n - high * 10;
    long shifted = high;
    for (int i = 0; i < 4; ++i) {
        shifted *= 2;
        if (!fits16(shifted)) {
            return std::nullopt;
        }
    }
    return fits16(shifted + low) ? std::optional<long>(shifted + low) : std::nullopt;
}

// Two values into one register: the first in the high byte by eight checked doublings.
std::optional<uint16_t> registerOf(long high, long low) {
    const std::optional<long> h = packedBcd(high);
    if (!h) {
        return std::nullopt;
    }
    const std::optional<long> l = packedBcd(low);
    if (!l) {
        return std::nullopt;
    }
    long shifted = *h;
    for (int i = 0; i < 8; ++i) {
        shifted *= 2;
        if (!fits16(shifted)) {
            return std::nullopt;
        }
    }
    if (!fits16(shifted + *l)) {
        return std::nullopt;
    }
    return static_cast<uint16_t>(static_cast<int16_t>(shifted + *l));
}

// The four date bytes the clock gets for a year, month and day, or none when they cannot be
// encoded.
std::optional<std::array<uint8_t, 4>> dateBytesOf(long year, long month, long day) {
    const long century = floorDivide(year, 100);
    const std::optional<uint16_t> cx = registerOf(century, year - 100 * century);
    const std::optional<uint16_t> dx = registerOf(month, day);
    if (!cx || !dx) {
        return std::nullopt;
    }
    return std::array<uint8_t, 4>{static_cast<uint8_t>(*cx >> 8), static_cast<uint8_t>(*cx),
                                  static_cast<uint8_t>(*dx >> 8), static_cast<uint8_t>(*dx)};
}

// The year whose encoding gives these century and year bytes, if one does.
std::optional<long> yearOfDateBytes(uint8_t centuryByte, uint8_t yearByte) {
    for (long century = -80; century <= 79; ++century) {
        const std::optional<uint16_t> cx = registerOf(century, 0);
        if (cx && static_cast<uint8_t>(*cx >> 8) == centuryByte) {
            const int ofCentury = decodedBcd(yearByte);
            if ((yearByte & 0x0F) <= 9 && ofCentury <= 99) {
                return century * 100 + ofCentury;
            }
        }
    }
    return std::nullopt;
}

std::string integerText(long value) {
    return (value < 0 ? "-" : " ") + std::to_string(value < 0 ? -value : value);
}

std::string savedLine(const long (&values)[6]) {
    std::string line;
    for (int i = 0; i < 6; ++i) {
        line += integerText(values[i]) + (i < 5 ? " ," : " \r\n");
    }
    return line;
}

std::string savedLineOf(long year, const Reading& r) {
    const long values[6] = {year, r.month, r.day, r.hour, r.minute, r.second};
    return savedLine(values);
}

// The six values of a line in exactly the saved form.
std::optional<std::array<long, 6>> savedValues(const std::string& line) {
    std::array<long, 6> values{};
    std::size_t position = 0;
    for (long& value : values) {
        if (position >= line.size()) {
            return std::nullopt;
        }
        const bool negative = line[position] == '-';
        ++position;
        long magnitude = 0;
        std::size_t digits = 0;
        while (position < line.size() && line[position] >= '0' && line[position] <= '9' &&
               digits < 6) {
            magnitude = magnitude * 10 + (line[position] - '0');
            ++position;
            ++digits;
        }
        value = negative ? -magnitude : magnitude;
        if (digits == 0 || !fits16(value)) {
            return std::nullopt;
        }
        position = line.find(' ', position) == position ? position + 2 : line.size();
    }
    long asArray[6];
    for (int i = 0; i < 6; ++i) {
        asArray[i] = values[std::size_t(i)];
    }
    return savedLine(asArray) == line ? std::optional<std::array<long, 6>>(values) : std::nullopt;
}

// The year inference, or none when its arithmetic overflows.
std::optional<long> inferredYear(long storedYear, long storedMonth, long rtcMonth) {
    const long monthsBefore = storedMonth - rtcMonth;
    const bool withinThreeMonths = monthsBefore >= 0 && monthsBefore <= 3;
    const bool acrossTheTurn = (storedMonth == 1 && rtcMonth >= 10 && rtcMonth <= 12) ||
                               (storedMonth == 2 && rtcMonth >= 11 && rtcMonth <= 12) ||
                               (storedMonth == 3 && rtcMonth == 12);
    long offset = 1;
    if (withinThreeMonths || (!acrossTheTurn && rtcMonth > storedMonth)) {
        offset = 0;
    } else if (acrossTheTurn) {
        offset = -1;
    }
    const long result = storedYear + offset;
    return fits16(result) ? std::optional<long>(result) : std::nullopt;
}

// The year the DOS date is set to for a repaired year: its digits after the captured month and
// day, read back as a date text; none when that text does not parse.
std::optional<long> dosYearFor(long year) {
    if (year < 0 || (year >= 100 && year <= 999)) {
        return std::nullopt;
    }
    return year < 100 ? 1900 + year : year;
}

bool isRealDosDate(long year, long month, long day) {
    if (year < 1980 || year > 2099 || month < 1 || month > 12 || day < 1) {
        return false;
    }
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= (month == 2 && leap ? 29 : kDays[month - 1]);
}

// ---- The run and its checks. ----

// The window of valid years that the tail sets: 1999 to 2020 without a "/Y:", nothing for one
// that the run must refuse.
std::optional<std::pair<long, long>> windowOf(const std::string& tail) {
    const std::string text = tail.substr(0, tail.find_first_of(std::string("\r\0", 2)));
    std::size_t at = 0;
    while (
        at + 2 < text.size() &&
        !(text[at] == '/' && (text[at + 1] == 'Y' || text[at + 1] == 'y') && text[at + 2] == ':')) {
        ++at;
    }
    if (at + 2 >= text.size()) {
        return std::make_pair(1999L, 2020L);
    }
    // The program's prefix area ends 127 bytes in, behind the tail's CR.
    const std::string value = (tail + '\r').substr(at + 3, 10);
    const auto digitsAt = [&](std::size_t from) {
        long year = 0;
        for (std::size_t i = from; i < from + 4; ++i) {
            if (i >= value.size() || value[i] < '0' || value[i] > '9') {
                return -1L;
            }
            year = year * 10 + (value[i] - '0');
        }
        return year;
    };
    const long first = digitsAt(0);
    const long last = digitsAt(5);
    const auto next = static_cast<uint8_t>(value.size() > 9 ? value[9] : 0);
    if (first < 0 || last < 0 || value[4] != '-' || (next > ' ' && next != '/') || first < 1980 ||
        last > 2099 || first > last) {
        return std::nullopt;
    }
    return std::make_pair(first, last);
}

struct Run {
    sim::SimConfig config;
    std::optional<std::string> fileBefore;
    sim::SimResult result;
};

[[noreturn]] void fail(const Run& run, const std::string& what) {
    const sim::SimConfig& c = run.config;
    std::fprintf(stderr, "invariant broken: %s\n", what.c_str());
    std::fprintf(stderr,
                 "clock %02X %02X %02X %02X %02X %02X %02X%s, DOS %04d-%02d-%02d, version %X\n",
                 c.rtcBytes[0], c.rtcBytes[1], c.rtcBytes[2], c.rtcBytes[3], c.rtcBytes[4],
                 c.rtcBytes[5], c.rtcBytes[6], c.rtcFrozen ? " (dead)" : "", c.dosDate.year,
                 c.dosDate.month, c.dosDate.day, c.dosVersion);
    std::fprintf(stderr, "faults:");
    for (const FaultKind kind : c.faults) {
        std::fprintf(stderr, " %d", static_cast<int>(kind));
    }
    std::fprintf(stderr, ", break at %ld, tail %s\n", c.breakAt,
                 describeBytes(c.commandTail).c_str());
    std::fprintf(stderr, "file before %s\nfile after  %s\n", describeBytes(run.fileBefore).c_str(),
                 describeBytes(run.result.stateFile).c_str());
    const auto& after = run.result.rtcBytes;
    std::fprintf(stderr,
                 "exit %d%s, clock after %02X %02X %02X %02X %02X %02X %02X, DOS %04d-%02d-%02d\n",
                 run.result.exitStatus.value_or(-1), run.result.stillWaiting ? " (waiting)" : "",
                 after[0], after[1], after[2], after[3], after[4], after[5], after[6],
                 run.result.dosDate.year, run.result.dosDate.month, run.result.dosDate.day);
    std::fprintf(stderr, "output %s\n", describeBytes(run.result.stdoutBytes).c_str());
    // The abort skips the drive's destructor.
    std::error_code ignored;
    std::filesystem::remove_all(fuzzDrive().folder(), ignored);
    std::abort();
}

void require(const Run& run, bool condition, const std::string& what) {
    if (!condition) {
        fail(run, what);
    }
}

Run runOf(const Input& input) {
    Run run;
    sim::SimConfig& c = run.config;
    for (std::size_t i = 0; i < 7; ++i) {
        c.rtcBytes[i] = input.at(i);
    }
    const uint8_t flags = input.at(7);
    c.rtcFrozen = (flags & 0x01) != 0;
    c.stdoutRedirected = (flags & 0x02) != 0;
    const bool filePresent = (flags & 0x04) != 0;
    c.breakAt = (flags & 0x08) != 0 ? 1 + input.at(13) % 64 : 0;
    c.dosVersion = kDosVersions[((flags >> 4) & 0x07) % 5];

    const auto year = static_cast<int16_t>(1980 + input.at(8) % 120);
    const auto month = static_cast<int16_t>(1 + input.at(9) % 12);
    int16_t day = static_cast<int16_t>(1 + input.at(10) % 31);
    while (!isRealDosDate(year, month, day)) {
        --day;
    }
    c.dosDate = SystemDate{year, month, day};
    for (std::size_t i : {std::size_t{11}, std::size_t{12}}) {
        const int choice = input.at(i) % kFaultChoices;
        if (choice != 0) {
            c.faults.insert(kFaultKinds[choice - 1]);
        }
    }

    const std::size_t tailLength = input.at(14) % (kMaxTailLength + 1);
    const std::size_t tailStart = std::min(kHeaderLength, input.size);
    const std::size_t tailEnd = std::min(tailStart + tailLength, input.size);
    c.commandTail.assign(reinterpret_cast<const char*>(input.data) + tailStart,
                         tailEnd - tailStart);
    if (filePresent) {
        run.fileBefore.emplace(reinterpret_cast<const char*>(input.data) + tailEnd,
                               input.size - tailEnd);
    }

    c.driveC = fuzzDrive().folder();
    c.columns = 80;
    c.rows = 25;
    c.maxPolls = 1000;
    const std::optional<sim::SimKey> esc = sim::keyFromToken("ESC");
    c.keys = {*esc, *esc, *esc, *esc};
    return run;
}

void checkStateFile(const Run& run, const Reading& reading, bool validPath,
                    std::optional<long> repairedYear) {
    const std::optional<std::string>& before = run.fileBefore;
    const std::optional<std::string>& after = run.result.stateFile;
    if (after == before) {
        return;
    }
    require(run, after.has_value(), "the state file disappeared");
    const int status = run.result.exitStatus.value_or(-1);
    const auto& faults = run.config.faults;
    if (const std::optional<std::array<long, 6>> values = savedValues(*after)) {
        const long year = (*values)[0];
        require(run, savedLineOf(year, reading) == *after,
                "the saved line does not hold the reading's month, day and time");
        require(run, !validPath || year == reading.year, "the valid run saved another year");
        require(run, validPath || repairedYear == year,
                "the repaired line's year is not the year written into the clock");
        return;
    }
    require(run, status == 255, "a run that ended normally left a broken line");
    if (after->empty()) {
        require(run, !before || faults.count(FaultKind::writeRefused) != 0,
                "an existing file was emptied without a refused write");
        return;
    }
    require(run, faults.count(FaultKind::diskFull) != 0, "a part line without a full disk");
    if (validPath || repairedYear) {
        const std::string line = savedLineOf(validPath ? reading.year : *repairedYear, reading);
        require(run, *after == line.substr(0, line.size() / 2),
                "a full disk left other than the line's first half");
    }
}

void checkRun(const Run& run) {
    const sim::SimResult& result = run.result;
    const sim::SimConfig& config = run.config;
    require(run, !result.stillWaiting, "the run was left waiting");
    const int status = result.exitStatus.value_or(-1);
    require(run, status == 0 || status == 255, "an exit status other than 0 or 255");
    require(run, fuzzDrive().holdsNothingElse(), "something beside the state file changed");

    const Reading reading = readingOf(config);
    const std::optional<std::pair<long, long>> window = windowOf(config.commandTail);
    if (!window && config.dosVersion >= 0x020A) {
        // A break before the refusal's line ends the run normally, with nothing changed either.
        require(run, status == 255 || config.breakAt != 0, "a refused window ended normally");
        require(run, result.rtcBytes == config.rtcBytes && result.rtcCalls.empty(),
                "a refused window read or wrote the clock");
        require(run, result.stateFile == run.fileBefore, "a refused window changed the state file");
        require(run, result.dosDateSets.empty(), "a refused window set the DOS date");
        return;
    }
    const bool validPath =
        window && reading.year >= window->first && reading.year <= window->second;
    const auto& before = config.rtcBytes;
    const auto& after = result.rtcBytes;
    for (std::size_t i = 4; i < 7; ++i) {
        require(run, after[i] == before[i], "a time byte of the clock was written");
    }
    const bool rtcChanged = after != before;
    const auto clockHolds = [&](long year) {
        const auto bytes = dateBytesOf(year, reading.month, reading.day);
        return bytes && (*bytes)[0] == after[0] && (*bytes)[1] == after[1] &&
               (*bytes)[2] == after[2] && (*bytes)[3] == after[3];
    };
    const std::optional<std::string>& fileAfter = result.stateFile;
    // The year the repair wrote, where the run shows it: in the clock's new bytes, or in a
    // line of the reading whose year the clock holds (a repair may rewrite what was there).
    std::optional<long> repairedYear;
    if (rtcChanged) {
        require(run, !validPath && !config.rtcFrozen, "the clock was written off the repair path");
        repairedYear = yearOfDateBytes(after[0], after[1]);
        require(run, repairedYear.has_value(), "the clock's new year bytes encode no year");
        require(run, clockHolds(*repairedYear),
                "the clock's new date is not the encoding of a year with the month and day read");
    } else if (!validPath && fileAfter && savedValues(*fileAfter)) {
        const long year = (*savedValues(*fileAfter))[0];
        const bool clockHoldsIt = config.rtcFrozen || clockHolds(year);
        require(run, clockHoldsIt || fileAfter == run.fileBefore,
                "a repaired line without the clock write");
        if (clockHoldsIt && savedLineOf(year, reading) == *fileAfter) {
            repairedYear = year;
        }
    }
    checkStateFile(run, reading, validPath, repairedYear);

    if (repairedYear && run.fileBefore) {
        if (const auto stored = savedValues(*run.fileBefore)) {
            require(run, inferredYear((*stored)[0], (*stored)[1], reading.month) == repairedYear,
                    "the repaired year is not the one inferred from the saved record");
        }
    }

    require(run, result.dosDateSets.size() <= 1, "the DOS date was set more than once");
    // A normal end without a break has done all of its path, or, on the repair path, found no
    // usable file and changed nothing. Under a DOS older than 2.10 the program does not run.
    if (status == 0 && config.breakAt == 0 && config.dosVersion >= 0x020A) {
        if (validPath) {
            require(run, fileAfter == savedLineOf(reading.year, reading),
                    "a valid run ended normally without its line");
        } else {
            const bool untouched =
                !rtcChanged && result.dosDateSets.empty() && fileAfter == run.fileBefore;
            bool repaired = false;
            if (repairedYear) {
                const bool dosYearAlreadyRight = *repairedYear == config.dosDate.year;
                repaired = fileAfter == savedLineOf(*repairedYear, reading) &&
                           (dosYearAlreadyRight ? result.dosDateSets.empty()
                                                : result.dosDateSets.size() == 1 &&
                                                      result.dosDateSets.front().accepted);
            }
            require(run, untouched || repaired,
                    "a repair ended normally with its clock, line and DOS date in between");
        }
    }
    if (result.dosDateSets.empty()) {
        require(run,
                result.dosDate.year == config.dosDate.year &&
                    result.dosDate.month == config.dosDate.month &&
                    result.dosDate.day == config.dosDate.day,
                "the DOS date changed without a set");
        return;
    }
    const sim::DateSetRequest& set = result.dosDateSets.front();
    require(run, !validPath, "the DOS date was set off the repair path");
    require(run, set.month == config.dosDate.month && set.day == config.dosDate.day,
            "the DOS date was set to another month or day");
    if (repairedYear) {
        require(run, *repairedYear != config.dosDate.year,
                "the DOS date was set though its year was the repaired one");
        require(run, dosYearFor(*repairedYear) == set.year,
                "the DOS date was set to a year other than the repaired year's text");
    }
    const SystemDate expected =
        set.accepted ? SystemDate{static_cast<int16_t>(set.year), static_cast<int16_t>(set.month),
                                  static_cast<int16_t>(set.day)}
                     : config.dosDate;
    require(run,
            result.dosDate.year == expected.year && result.dosDate.month == expected.month &&
                result.dosDate.day == expected.day,
            "the DOS date is not what the one set left");
    require(run, set.accepted || status == 255, "a refused DOS date ended normally");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Run run = runOf(Input{data, size});
    fuzzDrive().setStateFile(run.fileBefore);
    run.result = sim::runSimulated(run.config);
    checkRun(run);
    return 0;
}
