// yearkeep: the year check and repair on a Linux machine. The command takes exactly its own
// long options, anywhere on the line; any other argument that begins with "-" is a usage error,
// so that a mistyped option never runs a real repair. Every other argument, and everything
// after "--", is handed to the program unchanged as its command tail, joined with blanks, so
// that "yearkeep /Q" is the quiet run.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "driver/program.h"
#include "driver/year_window.h"
#include "platform/posix/host.h"
#include "platform/posix/journal_lines.h"
#include "platform/posix/message_text.h"
#include "platform/posix/record_date.h"
#include "platform/posix/settings_file.h"

namespace {

// The settings file, fixed when the build is configured, from its install prefix (the
// package's: /etc/default/yearkeep): no run needs /proc to find it.
constexpr const char* kSettingsFile = YEARKEEP_SETTINGS_FILE;
// A failing start, a usage error included, ends with the status of a failed run.
constexpr int kStartFailureStatus = 255;
// The operating system keeps a command tail of at most this many characters; a longer one is
// kept whole here, up to what the program can take.
constexpr size_t kLongestTail = 32000;

// The command's own options. Each one also needs its entry in the parser below.
struct OwnOption {
    const char* name;
    bool takesValue;
};
constexpr OwnOption kOwnOptions[] = {
    {"--state-dir", true}, {"--rtc-device", true}, {"--valid-years", true}, {"--settings", true},
    {"--record", false},   {"--dry-run", false},   {"--journal", false},    {"--verbose", false},
    {"--help", false},     {"--version", false},
};

std::string windowText(YearWindow window) {
    std::string text(kYearWindowLength, ' ');
    writeWindow(window, text.data());
    return text;
}

// The window of --valid-years, read and checked as the program reads and checks /Y:.
std::string readValidYears(const std::string& text, YearWindow& window) {
    WindowFault fault = WindowFault::notTwoYears;
    if (text.size() == kYearWindowLength) {
        fault = readYearWindow(TextView{text.data(), kYearWindowLength}, window);
    }
    if (fault == WindowFault::none) {
        fault = checkYearWindow(window);
    }
    switch (fault) {
        case WindowFault::none:
            return "";
        case WindowFault::notTwoYears:
            return "two four-digit years, as in 2021-2093";
        case WindowFault::firstAfterLast:
            return "the first year is after the last";
        case WindowFault::outsideSettable:
            break;
    }
    return "years within " + windowText(posix::kSettableYears);
}

struct SplitArguments {
    std::vector<std::string> own;  // the program's name first, then "--name" or "--name=value"
    std::string tail;
    std::string usageError;  // empty when the line is well formed
};

const OwnOption* ownOptionNamed(const std::string& name) {
    for (const OwnOption& option : kOwnOptions) {
        if (name == option.name) {
            return &option;
        }
    }
    return nullptr;
}

// Takes one argument that begins with "-" (at `i`, and its value after it); false with the
// usage error when it is not one of the command's own options written as they take them.
bool takeOwnOption(int argc, char** argv, int& i, SplitArguments& split) {
    const std::string argument = argv[i];
    const size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    const OwnOption* option = ownOptionNamed(name);
    if (option == nullptr) {
        split.usageError = "unknown option " + argument +
                           " (see yearkeep --help; an argument for the check that begins with "
                           "\"-\" goes after \"--\")";
        return false;
    }
    if (!option->takesValue) {
        if (equals != std::string::npos) {
            split.usageError = name + " takes no value: " + argument;
            return false;
        }
        split.own.push_back(name);
        return true;
    }
    std::string value;
    if (equals != std::string::npos) {
        value = argument.substr(equals + 1);
    } else if (i + 1 < argc) {
        value = argv[++i];
    } else {
        split.usageError = name + " needs a value";
        return false;
    }
    if (value.empty()) {
        split.usageError = name + " needs a value that is not empty";
        return false;
    }
    // Handed on joined, so that a value that begins with "-" stays a value.
    split.own.push_back(name + "=" + value);
    return true;
}

SplitArguments splitArguments(int argc, char** argv) {
    SplitArguments split;
    split.own.emplace_back(argc > 0 ? argv[0] : "yearkeep");
    std::vector<std::string> others;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (optionsEnded || argument.empty() || argument[0] != '-') {
            others.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (!takeOwnOption(argc, argv, i, split)) {
            return split;
        }
    }
    // As the operating system hands a tail over: a blank before the first argument.
    for (const std::string& argument : others) {
        split.tail += ' ';
        split.tail += argument;
    }
    return split;
}

// Under systemd the journal reads each line's priority from its start: standard output or error
// is then the stream that JOURNAL_STREAM names.
bool underJournal() {
    const char* stream = std::getenv("JOURNAL_STREAM");
    return posix::isJournalStream(stream, STDOUT_FILENO) ||
           posix::isJournalStream(stream, STDERR_FILENO);
}

// Whether the start's own lines carry the journal's priority: under the journal, or with
// --journal among the options, found before the line is read, so that a usage error has it too.
bool startLinesForJournal(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--") {
            break;
        }
        if (argument == "--journal") {
            return true;
        }
    }
    return underJournal();
}

bool journalStart = false;

// One line naming why the command did not start, and the status of a failed run.
int failStart(const std::string& message) {
    std::cerr << (journalStart ? "<3>" : "") << "yearkeep: " << posix::escapedForMessage(message)
              << "\n";
    return kStartFailureStatus;
}

// The settings that the command line did not give: from the environment, else from the
// settings file. A bad value names where it came from: the variable, or the file and the line.
std::string applyOtherSettings(const CLI::App& app, const posix::SettingsText& file,
                               posix::HostSettings& settings) {
    struct Target {
        const char* option;
        const char* name;
        std::string* text;  // nullptr for the window, which is read as --valid-years reads it
    };
    const Target targets[] = {
        {"--state-dir", "YEARKEEP_STATE_DIR", &settings.stateDir},
        {"--rtc-device", "YEARKEEP_RTC_DEVICE", &settings.rtcDevice},
        {"--valid-years", "YEARKEEP_VALID_YEARS", nullptr},
    };
    for (const Target& target : targets) {
        if (app.get_option(target.option)->count() != 0) {
            continue;
        }
        // An empty variable or value counts as unset.
        const char* variable = std::getenv(target.name);
        const posix::Setting* setting = posix::settingNamed(file, target.name);
        std::string value;
        std::string source;
        if (variable != nullptr && *variable != '\0') {
            value = variable;
            source = std::string("the environment variable ") + target.name;
        } else if (setting != nullptr && !setting->value.empty()) {
            value = setting->value;
            source = file.path + ":" + std::to_string(setting->line) + ": " + target.name;
        } else {
            continue;
        }
        std::string fault = posix::settingValueFault(target.name, value);
        if (fault.empty() && target.text != nullptr) {
            *target.text = value;
        } else if (fault.empty()) {
            fault = readValidYears(value, settings.validYears);
        }
        if (!fault.empty()) {
            return source + ": " + fault;
        }
    }
    return "";
}

int runCommand(int argc, char** argv) {
    journalStart = startLinesForJournal(argc, argv);
    const SplitArguments split = splitArguments(argc, argv);
    if (!split.usageError.empty()) {
        return failStart(split.usageError);
    }

    posix::HostSettings settings;
    CLI::App app{
        "Checks the year of the real-time clock and repairs it when it lies outside the window "
        "of valid years, from the last valid date kept in YEARKEEP.DAT, and then sets the "
        "system clock to the repaired clock. The settings file holds the settings of every run; "
        "an option wins over its environment variable, which wins over the file. The options "
        "below may stand anywhere; any other argument that begins with \"-\" is an error. Every "
        "other argument, and every argument after \"--\", is handed to the check unchanged: /Q "
        "anywhere leaves the help lines out, and /Y:FIRST-LAST sets the window of valid years "
        "for this run.",
        "yearkeep"};
    app.set_help_flag("--help", "Print this help and exit, touching nothing");
    app.set_version_flag("--version", "yearkeep " YEARKEEP_VERSION);
    // The environment variables are read after the parse, so that a bad value names the
    // variable and not the option; the help still names them.
    app.add_option("--state-dir", settings.stateDir,
                   "The folder that holds YEARKEEP.DAT (drive C: of the check)")
        ->option_text(std::string("TEXT=") + posix::kDefaultStateDir + " (Env:YEARKEEP_STATE_DIR)");
    app.add_option("--rtc-device", settings.rtcDevice, "The real-time clock device")
        ->option_text(std::string("TEXT=") + posix::kDefaultRtcDevice +
                      " (Env:YEARKEEP_RTC_DEVICE)");
    std::string validYears;
    app.add_option("--valid-years", validYears,
                   "The window of valid years, FIRST-LAST, of a run whose tail has no /Y:")
        ->check([&settings](
                    const std::string& text) { return readValidYears(text, settings.validYears); },
                "FIRST-LAST")
        ->option_text("TEXT:FIRST-LAST=" + windowText(kBuildValidYears) +
                      " (Env:YEARKEEP_VALID_YEARS)");
    std::string settingsPath = kSettingsFile;
    app.add_option("--settings", settingsPath,
                   "The settings file: one named here must exist, the default one may be missing")
        ->default_str(kSettingsFile);
    app.add_flag("--record", settings.record,
                 "Record the system clock's date when it lies inside the window and the clock "
                 "can be trusted (synchronized, or later than the record); never sets a clock");
    app.add_flag("--dry-run", settings.dryRun,
                 "Read everything, write nothing, and tell what a real run would write");
    app.add_flag("--journal", settings.journal,
                 "Begin every line with its journal priority (<3> for an error), as under "
                 "systemd, where the journal's stream makes this the default");
    app.add_flag("--verbose", settings.verbose,
                 "Name the code address of the failing step in an error report");
    // Only for the help: the tail is taken apart before the parser sees the line.
    std::vector<std::string> tailForHelp;
    app.add_option("argument", tailForHelp,
                   "Handed to the check unchanged, with everything after \"--\"; /Q is the "
                   "quiet run");
    app.footer(
        "A usage error (an unknown option, a value missing or given where none is taken) ends "
        "the command before anything is read or written.\n"
        "Exit status: 0 for a normal end with the record written; 1 for an end without it (a "
        "damaged year and no record, a break before the save, a --record whose clock cannot be "
        "trusted); 255 for an error.");

    std::vector<const char*> own;
    for (const std::string& argument : split.own) {
        own.push_back(argument.c_str());
    }
    try {
        app.parse(static_cast<int>(own.size()), own.data());
    } catch (const CLI::Success& success) {
        return app.exit(success);
    } catch (const CLI::ParseError& error) {
        return failStart(error.what());
    }
    const posix::SettingsText file = posix::readSettingsFile(settingsPath);
    if (!file.error.empty()) {
        return failStart(file.error);
    }
    // The default file may be missing; one that is named must be there.
    if (file.missing && app.get_option("--settings")->count() != 0) {
        return failStart("the settings file " + settingsPath +
                         " that --settings names does not exist");
    }
    const std::string settingsError = applyOtherSettings(app, file, settings);
    if (!settingsError.empty()) {
        return failStart(settingsError);
    }
    if (split.tail.size() > kLongestTail) {
        return failStart("the command tail is too long");
    }
    settings.commandTail = split.tail;

    settings.journal = settings.journal || underJournal();
    posix::startHost(settings);
    if (settings.record) {
        posix::recordSystemClock();
    }
    yearkeepMain();
}

}  // namespace

int main(int argc, char** argv) {
    // Only the reading of the command line can fail this way, before anything has been touched.
    try {
        return runCommand(argc, argv);
    } catch (const std::exception& error) {
        return failStart(error.what());
    } catch (...) {
        return failStart("the command line could not be read");
    }
}
