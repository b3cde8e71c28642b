// yearkeep: the year check and repair on a Linux machine. The command takes exactly its own
// long options; every other argument, unknown options included, is handed to the program
// unchanged as its command tail, joined with blanks, so that "yearkeep /Q" is the quiet run.
#include <CLI/CLI.hpp>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "driver/program.h"
#include "platform/posix/host.h"

#ifndef YEARKEEP_VERSION
#define YEARKEEP_VERSION "1.4"
#endif

namespace {

// A failing start ends with the status of a failed run.
constexpr int kStartFailureStatus = 255;
// The operating system keeps a command tail of at most this many characters; a longer one is
// kept whole here, up to what the program can take.
constexpr size_t kLongestTail = 32000;

bool startsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

bool isOwnFlag(const std::string& argument) {
    for (const char* flag : {"--dry-run", "--help", "--version"}) {
        if (argument == flag || startsWith(argument, (std::string(flag) + "=").c_str())) {
            return true;
        }
    }
    return false;
}

bool isOwnValueOption(const std::string& argument) {
    return argument == "--state-dir" || argument == "--rtc-device";
}

bool isOwnValueOptionWithValue(const std::string& argument) {
    return startsWith(argument, "--state-dir=") || startsWith(argument, "--rtc-device=");
}

struct SplitArguments {
    std::vector<std::string> own;  // the program's name first
    std::string tail;
};

SplitArguments splitArguments(int argc, char** argv) {
    SplitArguments split;
    split.own.emplace_back(argc > 0 ? argv[0] : "yearkeep");
    std::vector<std::string> others;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (isOwnFlag(argument) || isOwnValueOptionWithValue(argument)) {
            split.own.push_back(argument);
        } else if (isOwnValueOption(argument)) {
            split.own.push_back(argument);
            if (i + 1 < argc) {
                split.own.emplace_back(argv[++i]);
            }
        } else {
            others.push_back(argument);
        }
    }
    // As the operating system hands a tail over: a blank before the first argument.
    for (const std::string& argument : others) {
        split.tail += ' ';
        split.tail += argument;
    }
    return split;
}

int runCommand(int argc, char** argv) {
    const SplitArguments split = splitArguments(argc, argv);

    posix::HostSettings settings;
    CLI::App app{
        "Checks the year of the real-time clock and repairs it when it lies outside 1999 to "
        "2020, from the last valid date kept in YEARKEEP.DAT. Every argument that is not one "
        "of the options below is handed to the check unchanged: /Q anywhere leaves the screen "
        "as it is and the help lines out.",
        "yearkeep"};
    app.set_help_flag("--help", "Print this help and exit, touching nothing");
    app.set_version_flag("--version", "yearkeep " YEARKEEP_VERSION);
    app.add_option("--state-dir", settings.stateDir,
                   "The folder that holds YEARKEEP.DAT (drive C: of the check)")
        ->envname("YEARKEEP_STATE_DIR")
        ->default_str(posix::kDefaultStateDir);
    app.add_option("--rtc-device", settings.rtcDevice, "The real-time clock device")
        ->envname("YEARKEEP_RTC_DEVICE")
        ->default_str(posix::kDefaultRtcDevice);
    app.add_flag("--dry-run", settings.dryRun,
                 "Read everything, write nothing, and tell what a real run would write");
    app.footer("Exit status: 0 for a normal end, 255 for an error.");

    std::vector<const char*> own;
    for (const std::string& argument : split.own) {
        own.push_back(argument.c_str());
    }
    try {
        app.parse(static_cast<int>(own.size()), own.data());
    } catch (const CLI::Success& success) {
        return app.exit(success);
    } catch (const CLI::ParseError& error) {
        app.exit(error);
        return kStartFailureStatus;
    }
    if (split.tail.size() > kLongestTail) {
        std::cerr << "yearkeep: the command tail is too long\n";
        return kStartFailureStatus;
    }
    settings.commandTail = split.tail;

    posix::startHost(settings);
    yearkeepMain();
}

}  // namespace

int main(int argc, char** argv) {
    // Only the reading of the command line can fail this way, before anything has been touched.
    try {
        return runCommand(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << "yearkeep: " << error.what() << "\n";
    } catch (...) {
        std::cerr << "yearkeep: the command line could not be read\n";
    }
    return kStartFailureStatus;
}
