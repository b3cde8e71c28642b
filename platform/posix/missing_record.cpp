/*
 * Works out why the record could not be read and turns that into lines for the user.
 * missingRecordNow takes a cause and its step from inTheWay, puts that step before the fixed ones
 * and numbers them all. The answer rests on the host's last call outcome, so it must be asked for
 * before another call replaces or clears that.
 */
#include "platform/posix/missing_record.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>

#include "platform/posix/explanations.h"
#include "platform/posix/host.h"
#include "platform/posix/message_text.h"

namespace posix {

namespace {

const char* const kRecordSteps[] = {
    "Set the system clock right (from the network, or with date -s).",
    "Then set the RTC from it: hwclock --systohc.",
    "Then record the date: yearkeep --record (see yearkeep(8)).",
};

// What stands in the way of the record, and the step that clears it; no cause when nothing
// does (no file, or an empty one).
struct InTheWay {
    bool fileThere = false;  // the record is there, and could not be opened
    std::string cause;
    std::string step;
};

InTheWay inTheWay() {
    const std::string folder = escapedForMessage(hostSettings().stateDir);
    const std::string record = escapedForMessage(recordPath());
    struct stat status {};
    // stat follows links, so a link to a folder passes as the folder. An error other than ENOENT
    // or ENOTDIR, such as EACCES, falls through to the outcome of the last call.
    if (stat(hostSettings().stateDir.c_str(), &status) != 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            return {false, missingStateFolder(folder, error),
                    "Make the folder: mkdir -p " + folder + " (or set YEARKEEP_STATE_DIR)."};
        }
    } else if (!S_ISDIR(status.st_mode)) {
        return {
            false, missingStateFolder(folder, 0),
            "Move " + folder + " away, then: mkdir " + folder + " (or set YEARKEEP_STATE_DIR)."};
    }
    const HostOutcome& failure = lastCallOutcome();
    if (!failure || failure->error == ENOENT) {
        return {};
    }
    InTheWay way{true, failure->cause, "Mend that, or remove the record: rm " + record};
    // lstat looks at the name itself, so a link reaches the last branch, whose rm removes the link
    // and not its target. A path that cannot be looked at is treated like a plain file.
    if (lstat(recordPath().c_str(), &status) != 0 || S_ISREG(status.st_mode)) {
        way.cause = "it cannot be opened: " + failure->cause;
        if (failure->error == EACCES || failure->error == EPERM) {
            way.step = "Run yearkeep as root, who may read the record.";
        }
    } else if (S_ISDIR(status.st_mode)) {
        way.step = "Move the folder away: mv " + record + " " + record + ".old";
    } else {
        way.step = "Remove it (the record is a plain file): rm " + record;
    }
    return way;
}

}  // namespace

MissingRecord missingRecordNow() {
    const InTheWay way = inTheWay();
    MissingRecord missing;
    missing.rest =
        way.fileThere ? ": not read, year not repaired." : ": no record, year not repaired.";
    std::vector<std::string> steps;
    if (!way.cause.empty()) {
        std::string cause = way.cause + ".";
        cause[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(cause[0])));
        missing.lines.push_back("  " + cause);
        steps.push_back(way.step);
    }
    steps.insert(steps.end(), std::begin(kRecordSteps), std::end(kRecordSteps));
    // With a cause, its own step is number 1 and the fixed three become 2 to 4; without one they
    // are 1 to 3.
    for (size_t i = 0; i < steps.size(); ++i) {
        missing.lines.push_back("  " + std::to_string(i + 1) + ". " + steps[i]);
    }
    return missing;
}

}  // namespace posix
