/*
 * Turns the simulator's command line into a complete machine configuration plus output paths, or
 * into a message with an exit status. parseSimOptions splits the words at the first "--", lets
 * CLI11 store the option texts in a RawOptions, and then runs the apply functions, which check
 * those texts and write into one shared SimConfig. Their order matters: the DOS date falls back on
 * the clock bytes, and the cursor is checked against the screen size. A bad value is thrown as
 * UsageError from whatever depth finds it and is caught in parseSimOptions, so the first fault
 * found is the one reported.
 */
#include "tools/yearkeep_sim/sim_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/host/bcd.h"
#include "platform/host/calendar.h"
#include "platform/sim/sim_host_files.h"
#include "platform/sim/sim_keys.h"

namespace {

// Carries the finished text of a usage error up to parseSimOptions, which adds the program name in
// front. Code that can throw it has to run inside the try block there.
struct UsageError {
    std::string message;
};

// Being noreturn, it lets callers go on after a failed check as if the check had passed, with no
// return of their own.
[[noreturn]] void fail(const std::string& option, const std::string& what) {
    throw UsageError{option + ": " + what};
}

// Smallest and largest count of digits accepted for one group, both inclusive.
struct DigitGroup {
    std::size_t fewest;
    std::size_t most;
};

// Decimal groups of the given lengths, separated by the given characters, and nothing else.
std::vector<int> numbersOf(const std::string& option, const std::string& text,
                           const std::vector<DigitGroup>& groups, const std::string& separators) {
    // There must be one separator fewer than there are groups, since group g is preceded by
    // separators[g - 1]. So "--" means one dash after the first group and one after the second:
    // "2024-2-9" with {1,4}, {1,2}, {1,2} gives 2024, 2, 9.
    std::vector<int> numbers;
    std::size_t position = 0;
    for (std::size_t group = 0; group < groups.size(); ++group) {
        if (group > 0) {
            if (position >= text.size() || text[position] != separators[group - 1]) {
                fail(option, "malformed value '" + text + "'");
            }
            ++position;
        }
        const std::size_t start = position;
        while (position < text.size() && std::isdigit(static_cast<unsigned char>(text[position]))) {
            ++position;
        }
        // An empty group has length 0 and fails because the callers ask for at least one digit.
        // The upper limit, at most 4 digits in this file, also keeps std::stoi from overflowing.
        const std::size_t length = position - start;
        if (length < groups[group].fewest || length > groups[group].most) {
            fail(option, "malformed value '" + text + "'");
        }
        numbers.push_back(std::stoi(text.substr(start, length)));
    }
    // Refuses anything left after the last group, such as a fourth part or a trailing blank.
    if (position != text.size()) {
        fail(option, "malformed value '" + text + "'");
    }
    return numbers;
}

// Two hexadecimal digits per byte, separated by commas.
std::vector<uint8_t> hexBytesOf(const std::string& option, const std::string& text) {
    std::vector<uint8_t> bytes;
    std::size_t position = 0;
    while (true) {
        // The length test comes first so that both digit reads stay inside the text. It also
        // refuses an empty text and one that ends in a comma, because after a comma the loop
        // returns here and needs two more digits.
        if (position + 2 > text.size() ||
            !std::isxdigit(static_cast<unsigned char>(text[position])) ||
            !std::isxdigit(static_cast<unsigned char>(text[position + 1]))) {
            fail(option, "expected two hexadecimal digits per byte in '" + text + "'");
        }
        bytes.push_back(static_cast<uint8_t>(std::stoi(text.substr(position, 2), nullptr, 16)));
        position += 2;
        if (position == text.size()) {
            return bytes;
        }
        if (text[position] != ',') {
            fail(option, "expected a comma between the bytes of '" + text + "'");
        }
        ++position;
    }
}

// The month is checked before daysInMonth is asked, so that function is called only with months 1
// to 12 and years 1980 to 2099.
bool isRealDosDate(int year, int month, int day) {
    if (year < 1980 || year > 2099 || month < 1 || month > 12 || day < 1) {
        return false;
    }
    return day <= host::daysInMonth(year, month);
}

std::string readWholeFile(const std::string& option, const std::string& path) {
    // Binary mode keeps the bytes as they are in the file, which matters for standard input; the
    // screen file's line ends are dealt with by its caller.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fail(option, "cannot read file '" + path + "'");
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<sim::SimKey> keysOf(const std::string& option, const std::string& text,
                                bool hookKeysAllowed) {
    // An option that was not given leaves its text empty, so callers can pass it without asking
    // app.count first.
    if (text.empty()) {
        return {};
    }
    sim::KeyListResult parsed = sim::parseKeyList(text);
    if (!parsed.error.empty()) {
        fail(option, parsed.error);
    }
    // Type-ahead keys start out in the keyboard buffer, so a key of another kind than normal is
    // refused there, while --keys accepts it.
    if (!hookKeysAllowed) {
        for (const sim::SimKey& key : parsed.keys) {
            if (key.kind != sim::SimKey::Kind::normal) {
                fail(option, key.name + " never reaches the keyboard buffer");
            }
        }
    }
    return parsed.keys;
}

std::tm hostLocalTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

const std::vector<std::pair<std::string, sim::FaultKind>>& faultNames() {
    using sim::FaultKind;
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid. A new fault kind can be given to --fault only after it has a row here.
    static const std::vector<std::pair<std::string, FaultKind>> kNames = {
        {"read-only", FaultKind::readOnly},
        {"sharing", FaultKind::sharing},
        {"lock", FaultKind::lock},
        {"no-handles", FaultKind::noHandles},
        {"dir-full", FaultKind::dirFull},
        {"create-denied", FaultKind::createDenied},
        {"create-lost", FaultKind::createLost},
        {"second-open-fails", FaultKind::secondOpenFails},
        {"path-not-found", FaultKind::pathNotFound},
        {"open-fails", FaultKind::openFails},
        {"disk-full", FaultKind::diskFull},
        {"write-refused", FaultKind::writeRefused},
        {"write-protected", FaultKind::writeProtected},
        {"not-ready", FaultKind::notReady},
        {"write-fault", FaultKind::writeFault},
        {"bad-media", FaultKind::badMedia},
        {"no-unit", FaultKind::noUnit},
        {"device-error", FaultKind::deviceError},
        {"seek-fails", FaultKind::seekFails},
        {"read-fails", FaultKind::readFails},
        {"read-sharing", FaultKind::readSharing},
        {"close-fails", FaultKind::closeFails},
    };
    return kNames;
}

// Option values as typed, before any check of their meaning. An empty string or a zero cannot by
// itself tell "not given" from "given", so the apply functions ask app.count where that matters.
struct RawOptions {
    std::string rtc, rtcTime, rtcBytes, dosDate, dosVersion, driveC, screen, cursor, screenFile,
        typeAhead, keys, stdinPath, stdoutPath, reportPath;
    std::vector<std::string> faults;
    bool rtcFrozen = false;
    bool dosWritesClock = false;
    long breakAt = 0, pauseAt = 0, maxPolls = 100000;
};

void applyClock(const RawOptions& raw, CLI::App& app, sim::SimConfig& config) {
    // The host's date and time fill in whatever is not given, so --rtc alone still gets a running
    // time of day. tm_year counts from 1900 and tm_mon from 0, hence the two corrections.
    const std::tm now = hostLocalTime();
    int year = now.tm_year + 1900, month = now.tm_mon + 1, day = now.tm_mday;
    int hour = now.tm_hour, minute = now.tm_min, second = now.tm_sec;
    // Only the digit counts are checked, not the ranges, so a clock can be set to an impossible
    // date such as 2023-02-31. The names passed to count must match those registered in
    // parseSimOptions, as CLI11 throws on a name it does not know.
    if (app.count("--rtc") != 0) {
        const std::vector<int> n = numbersOf("--rtc", raw.rtc, {{1, 4}, {1, 2}, {1, 2}}, "--");
        year = n[0], month = n[1], day = n[2];
    }
    if (app.count("--rtc-time") != 0) {
        const std::vector<int> n =
            numbersOf("--rtc-time", raw.rtcTime, {{1, 2}, {1, 2}, {1, 2}}, "::");
        hour = n[0], minute = n[1], second = n[2];
    }
    // Order of the registers: century, year, month, day, hour, minute, second. The year 2024 is
    // split into 20 and 24 and stored as the bytes 0x20 and 0x24.
    config.rtcBytes = {host::packBcd(year / 100), host::packBcd(year % 100), host::packBcd(month),
                       host::packBcd(day),        host::packBcd(hour),       host::packBcd(minute),
                       host::packBcd(second)};
    if (app.count("--rtc-bytes") != 0) {
        const std::vector<uint8_t> bytes = hexBytesOf("--rtc-bytes", raw.rtcBytes);
        // Four bytes replace only the date and leave the time set above; seven replace both. This
        // step must follow the assignment of rtcBytes, which would otherwise overwrite the raw
        // bytes. The size check also keeps the copy inside the seven-byte array.
        if (bytes.size() != 4 && bytes.size() != 7) {
            fail("--rtc-bytes", "expected CC,YY,MM,DD[,hh,mm,ss], got '" + raw.rtcBytes + "'");
        }
        std::copy(bytes.begin(), bytes.end(), config.rtcBytes.begin());
    }
    config.rtcFrozen = raw.rtcFrozen;
}

// The DOS date of a boot: the clock's date where DOS can hold it, else 1 January 1980.
SystemDate clockDateOrFirstDay(const sim::SimConfig& config) {
    // Needs the bytes that applyClock has stored. They may hold any value given with --rtc-bytes,
    // so the decoded date is tested before use: 20,23,02,31 decodes to 31 February 2023 and yields
    // 1 January 1980.
    const std::array<uint8_t, 7>& b = config.rtcBytes;
    const int year = host::digitsOfBcd(b[0]) * 100 + host::digitsOfBcd(b[1]);
    const int month = host::digitsOfBcd(b[2]);
    const int day = host::digitsOfBcd(b[3]);
    // A frozen clock gives the first day even when its bytes hold a real date.
    if (!config.rtcFrozen && isRealDosDate(year, month, day)) {
        return SystemDate{int16_t(year), int16_t(month), int16_t(day)};
    }
    return SystemDate{1980, 1, 1};
}

void applyDosDate(const RawOptions& raw, CLI::App& app, sim::SimConfig& config) {
    if (app.count("--dos-date") != 0) {
        // The month comes first here, unlike --rtc, so n[2] is the year, n[0] the month and n[1]
        // the day. Leading zeros are required: "02-29-2024" is accepted, "2-29-2024" is not.
        const std::vector<int> n =
            numbersOf("--dos-date", raw.dosDate, {{2, 2}, {2, 2}, {4, 4}}, "--");
        if (!isRealDosDate(n[2], n[0], n[1])) {
            fail("--dos-date", "'" + raw.dosDate + "' is not a date DOS keeps (1980 to 2099)");
        }
        config.dosDate = SystemDate{int16_t(n[2]), int16_t(n[0]), int16_t(n[1])};
    } else {
        config.dosDate = clockDateOrFirstDay(config);
    }
    config.dosDateWritesClock = raw.dosWritesClock;
}

void applyMachine(const RawOptions& raw, CLI::App& app, sim::SimConfig& config) {
    if (app.count("--dos-version") != 0) {
        const std::vector<int> n =
            numbersOf("--dos-version", raw.dosVersion, {{1, 2}, {2, 2}}, ".");
        // The major number goes in the high byte and the minor in the low byte: 6.22 becomes 6 *
        // 256 + 22, or 0x0616. The minor part needs two digits, so "6.2" is refused rather than
        // read as 6.02.
        config.dosVersion = static_cast<uint16_t>((n[0] << 8) | n[1]);
    }
    if (app.count("--drive-c") != 0) {
        if (!sim::isHostFolder(raw.driveC)) {
            fail("--drive-c", "'" + raw.driveC + "' is not an existing folder");
        }
        config.driveC = std::filesystem::path(raw.driveC);
    }
    // Faults add up over repeated options, and one unknown name rejects the whole command line.
    for (const std::string& fault : raw.faults) {
        bool known = false;
        for (const auto& [name, kind] : faultNames()) {
            if (name == fault) {
                config.faults.insert(kind);
                known = true;
            }
        }
        if (!known) {
            fail("--fault", "unknown fault kind '" + fault + "'");
        }
    }
}

void applyScreen(const RawOptions& raw, CLI::App& app, sim::SimConfig& config) {
    if (app.count("--screen") != 0) {
        const std::vector<int> n = numbersOf("--screen", raw.screen, {{1, 3}, {1, 3}}, "x");
        // Columns come first in --screen, but the row comes first in --cursor.
        if (n[0] < 1 || n[0] > 255 || n[1] < 2 || n[1] > 255) {
            fail("--screen", "columns must be 1 to 255 and rows 2 to 255");
        }
        config.columns = n[0];
        config.rows = n[1];
    }
    if (app.count("--cursor") != 0) {
        const std::vector<int> n = numbersOf("--cursor", raw.cursor, {{1, 3}, {1, 3}}, ",");
        // Uses the size just set above, or the configuration's own default, so this block must
        // stay after --screen. With --screen 40x25 the position 25,40 is accepted and 1,41 is
        // refused.
        if (n[0] < 1 || n[0] > config.rows || n[1] < 1 || n[1] > config.columns) {
            fail("--cursor", "the position lies outside the screen");
        }
        config.cursorRow = n[0];
        config.cursorColumn = n[1];
    }
    if (app.count("--screen-file") != 0) {
        std::istringstream lines(readWholeFile("--screen-file", raw.screenFile));
        std::string line;
        while (std::getline(lines, line)) {
            // Drops the carriage return that a DOS text file leaves before each line feed. Empty
            // lines are kept as screen lines, and a line feed at the end of the file adds no extra
            // one.
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            config.screenLines.push_back(line);
        }
    }
}

void applyKeysAndStreams(const RawOptions& raw, CLI::App& app, sim::SimConfig& config) {
    config.typeAhead = keysOf("--type-ahead", raw.typeAhead, false);
    config.keys = keysOf("--keys", raw.keys, true);
    config.breakAt = raw.breakAt;
    config.pauseAt = raw.pauseAt;
    config.maxPolls = raw.maxPolls;
    if (app.count("--stdin") != 0) {
        config.stdinBytes = readWholeFile("--stdin", raw.stdinPath);
    }
    // The machine learns only that output is redirected; parseSimOptions passes the path itself on
    // separately.
    config.stdoutRedirected = app.count("--stdout") != 0;
}

std::string joinTail(const std::vector<std::string>& words) {
    std::string tail;
    for (const std::string& word : words) {
        // Each word gets a blank in front, the first included, so "a" and "b" give " a b", four
        // characters. With no words the tail is empty. The blanks count towards the limit below.
        tail += ' ';
        tail += word;
    }
    if (tail.size() > 126) {
        fail("--", "the command tail is longer than the 126 characters DOS allows");
    }
    return tail;
}

}  // namespace

ParseOutcome parseSimOptions(int argc, char** argv) {
    std::vector<std::string> optionWords;
    std::vector<std::string> tailWords;
    bool inTail = false;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        // Only the first "--" divides the words; a later one belongs to the program's tail.
        // Splitting before CLI11 runs keeps it from reading the tail's words as simulator options.
        if (!inTail && word == "--") {
            inTail = true;
        } else if (inTail) {
            tailWords.push_back(word);
        } else {
            optionWords.push_back(word);
        }
    }

    CLI::App app{"Runs yearkeep on a simulated PC and reports everything the run did.",
                 "yearkeep-sim"};
    app.footer("Everything after -- is joined with blanks into the program's command tail.");
    // The options registered below are bound to these fields by reference, so this object has to
    // live until parsing is done.
    RawOptions raw;
    app.add_option("--rtc", raw.rtc, "RTC date YYYY-MM-DD, stored as packed BCD");
    app.add_option("--rtc-time", raw.rtcTime, "RTC time HH:MM:SS, stored as packed BCD");
    app.add_option("--rtc-bytes", raw.rtcBytes, "raw clock bytes CC,YY,MM,DD[,hh,mm,ss] in hex");
    app.add_flag("--rtc-frozen", raw.rtcFrozen, "a dead clock that changes no register");
    app.add_option("--dos-date", raw.dosDate, "the DOS date MM-DD-YYYY");
    app.add_flag("--dos-writes-clock", raw.dosWritesClock,
                 "a DOS that writes every date it is given into the clock, as FreeDOS does");
    app.add_option("--dos-version", raw.dosVersion, "the DOS version X.YY (default 6.22)");
    app.add_option("--drive-c", raw.driveC, "host folder that is drive C: (default: no drive C:)");
    app.add_option("--fault", raw.faults, "a file-service fault (repeatable)");
    app.add_option("--screen", raw.screen, "text mode size COLSxROWS (default 80x25)");
    app.add_option("--cursor", raw.cursor, "cursor position ROW,COL at start (default 1,1)");
    app.add_option("--screen-file", raw.screenFile, "text lines shown on the screen at start");
    app.add_option("--type-ahead", raw.typeAhead, "keys already in the buffer at start");
    app.add_option("--keys", raw.keys, "keys typed while the program runs");
    // The check refuses zero and negative numbers, so a breakAt of 0 can only mean that the option
    // was not given. The same holds for pauseAt.
    app.add_option("--break-at", raw.breakAt, "press Ctrl+Break before the Nth break check")
        ->check(CLI::PositiveNumber);
    app.add_option("--pause-at", raw.pauseAt, "press Ctrl+Num Lock before the Nth break check")
        ->check(CLI::PositiveNumber);
    app.add_option("--stdin", raw.stdinPath, "redirect standard input from FILE");
    app.add_option("--stdout", raw.stdoutPath, "redirect standard output to FILE");
    app.add_option("--max-polls", raw.maxPolls, "stop the program as still waiting after N polls")
        ->check(CLI::PositiveNumber);
    app.add_option("--report", raw.reportPath, "write a JSON report of the run to FILE");

    ParseOutcome outcome;
    // CLI11's parse overload for a vector takes the words from the back, so they are handed over
    // in reverse order.
    std::vector<std::string> reversed(optionWords.rbegin(), optionWords.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        outcome.message = app.help();
        outcome.exitStatus = 0;
        return outcome;
    } catch (const CLI::ParseError& error) {
        outcome.message = std::string("yearkeep-sim: ") + error.what();
        outcome.exitStatus = 2;
        return outcome;
    }

    SimOptions options;
    try {
        // applyClock has to come before applyDosDate, which may read the clock bytes.
        applyClock(raw, app, options.config);
        applyDosDate(raw, app, options.config);
        applyMachine(raw, app, options.config);
        applyScreen(raw, app, options.config);
        applyKeysAndStreams(raw, app, options.config);
        options.config.commandTail = joinTail(tailWords);
    } catch (const UsageError& error) {
        outcome.message = "yearkeep-sim: " + error.message;
        outcome.exitStatus = 2;
        return outcome;
    }
    // The optional path stays empty when the option is absent, so the caller can tell "no report"
    // from a path.
    if (app.count("--report") != 0) {
        options.reportPath = raw.reportPath;
    }
    if (app.count("--stdout") != 0) {
        options.stdoutPath = raw.stdoutPath;
    }
    // Set only on full success. Help also leaves exitStatus at 0, so callers must test whether
    // options is present, not the status.
    outcome.options = options;
    return outcome;
}
