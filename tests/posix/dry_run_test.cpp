// A dry run ends the way the real run ends: the same report and status, at the first write that
// the real run may not do, without writing anything, and it says where it stopped. The clock
// stand-in refuses the clock writes as the kernel does to a process without the privilege.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/posix/yearkeep_process.h"

namespace posix_testing {
namespace {

constexpr uid_t kNobody = 65534;

std::string firstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

enum class Owner { user, root };

struct PredictionCase {
    const char* name;
    bool repair;
    Owner folder;
    bool record;
    Owner recordOwner;
    mode_t recordMode;
    const char* stop;  // where both runs stop; nullptr when both end normally
};

TEST(YearkeepDryRun, EndsAsTheRealRunEndsForAPlainUser) {
    const bool root = getuid() == 0;
    const PredictionCase cases[] = {
        {"repair over the user's own record", true, Owner::user, true, Owner::user, 0644,
         "set the clock "},
        {"record in a folder of root", false, Owner::root, true, Owner::root, 0644, "write "},
        {"no record in a folder of root", false, Owner::root, false, Owner::root, 0644, "write "},
        {"the user's record in a folder of root", false, Owner::root, true, Owner::user, 0644,
         "write "},
        {"a read-only record", false, Owner::user, true, Owner::user, 0444, "write "},
        {"the user's own folder and record", false, Owner::user, true, Owner::user, 0644, nullptr},
        {"the user's own folder, no record", false, Owner::user, false, Owner::user, 0644, nullptr},
    };
    for (const PredictionCase& c : cases) {
        if (!root && (c.folder == Owner::root || c.recordOwner == Owner::root)) {
            continue;  // only root can make another user's folder here
        }
        posix_testing::TemporaryFolder folder;
        const std::string dir = folder / "state";
        const std::string record = dir + "/YEARKEEP.DAT";
        mkdir(dir.c_str(), 0755);
        if (c.record) {
            writeFileBytes(record, kRecord2020);
            chmod(record.c_str(), c.recordMode);
        }
        if (root && ((c.folder == Owner::user && chown(dir.c_str(), kNobody, kNobody) != 0) ||
                     (c.record && c.recordOwner == Owner::user &&
                      chown(record.c_str(), kNobody, kNobody) != 0))) {
            FAIL() << "cannot hand the folder over";
        }
        // The dry run first, in the same folder, which it must leave as it is.
        RunOutcome outcomes[2];
        for (const bool dryRun : {true, false}) {
            YearkeepRun given;
            given.plainUser = true;
            given.clocks.checkPrivilege = true;
            if (c.repair) {
                given.clocks.rtcTime = "2094-01-15 08:30:12";
                given.clocks.now = kJanuary2094;
            }
            given.arguments = {"--state-dir", dir, "/Q"};
            if (dryRun) {
                given.arguments.emplace_back("--dry-run");
            }
            RunOutcome& outcome = outcomes[dryRun ? 1 : 0];
            outcome = posix_testing::runYearkeep(folder.path(), given);
            if (dryRun) {
                EXPECT_EQ(outcome.clockLog, "") << c.name;
                EXPECT_EQ(fileExists(record), c.record) << c.name;
                EXPECT_EQ(c.record ? readFileBytes(record) : "", c.record ? kRecord2020 : "")
                    << c.name;
            }
        }
        const RunOutcome& real = outcomes[0];
        const RunOutcome& dry = outcomes[1];
        EXPECT_EQ(real.status, c.stop != nullptr ? 255 : 0) << c.name << ": " << real.output;
        EXPECT_EQ(dry.status, real.status) << c.name;
        EXPECT_EQ(dry.output, real.output) << c.name;
        if (c.stop != nullptr) {
            // The host's account of the refusal is the real run's, word for word.
            EXPECT_EQ(firstLine(dry.errors), firstLine(real.errors)) << c.name;
            EXPECT_TRUE(contains(
                dry.errors, "yearkeep:   stopped with the same error at: " + std::string(c.stop)))
                << c.name << ": " << dry.errors;
        } else {
            EXPECT_FALSE(contains(dry.errors, "stopped")) << c.name << ": " << dry.errors;
            EXPECT_TRUE(contains(dry.errors, "YEARKEEP.DAT: \"")) << c.name << ": " << dry.errors;
        }
    }
}

}  // namespace
}  // namespace posix_testing
