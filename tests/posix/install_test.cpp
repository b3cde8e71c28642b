// cmake --install of the build that runs the tests: the command, its manual page, the settings
// file and the systemd unit, each naming the paths that the install gave the others.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/posix/yearkeep_process.h"

namespace {

using posix_testing::CommandOutcome;
using posix_testing::contains;
using posix_testing::fileExists;
using posix_testing::readFileBytes;

constexpr const char* kSystemdAnalyze = "/usr/bin/systemd-analyze";
constexpr const char* kMan = "/usr/bin/man";

CommandOutcome install(const std::string& prefix, const std::string& destination = "") {
    std::vector<std::string> environment = {"PATH=/usr/bin:/bin"};
    if (!destination.empty()) {
        environment.push_back("DESTDIR=" + destination);
    }
    return posix_testing::runCommand(
        {YEARKEEP_CMAKE_COMMAND, "--install", YEARKEEP_BUILD_DIR, "--prefix", prefix}, environment,
        120);
}

TEST(YearkeepInstall, PlacesEveryFileUnderAPrefixOfItsOwn) {
    posix_testing::TemporaryFolder prefix;
    const CommandOutcome outcome = install(prefix.path());
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_EQ(access((prefix / "sbin/yearkeep").c_str(), X_OK), 0);
    const std::string settings = prefix / "etc/default/yearkeep";
    EXPECT_TRUE(fileExists(settings));
    const std::string unit = readFileBytes(prefix / "lib/systemd/system/yearkeep.service");
    EXPECT_TRUE(contains(unit, "ExecStart=" + prefix.path() + "/sbin/yearkeep /Q")) << unit;
    EXPECT_TRUE(contains(unit, "EnvironmentFile=-" + settings + "\n")) << unit;
    EXPECT_TRUE(contains(unit, "Type=oneshot"));
    // The manual page names the settings file where this install put it.
    const std::string manual = readFileBytes(prefix / "share/man/man8/yearkeep.8");
    EXPECT_TRUE(contains(manual, "\n.I " + settings + "\n")) << manual;
    EXPECT_FALSE(contains(manual, "@")) << manual;
}

TEST(YearkeepInstall, KeepsTheSettingsOfASystemInstallInEtc) {
    // -DCMAKE_INSTALL_PREFIX=/usr, staged under DESTDIR as a package build does.
    posix_testing::TemporaryFolder stage;
    const CommandOutcome outcome = install("/usr", stage.path());
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_EQ(access((stage / "usr/sbin/yearkeep").c_str(), X_OK), 0);
    EXPECT_TRUE(fileExists(stage / "etc/default/yearkeep"));
    EXPECT_FALSE(fileExists(stage / "usr/etc"));
    const std::string unit = readFileBytes(stage / "usr/lib/systemd/system/yearkeep.service");
    EXPECT_TRUE(contains(unit, "ExecStart=/usr/sbin/yearkeep /Q\n")) << unit;
    EXPECT_TRUE(contains(unit, "EnvironmentFile=-/etc/default/yearkeep\n")) << unit;
    const std::string manual = readFileBytes(stage / "usr/share/man/man8/yearkeep.8");
    EXPECT_TRUE(contains(manual, "\n.I /etc/default/yearkeep\n")) << manual;
}

TEST(YearkeepInstall, GivesAUnitThatSystemdAccepts) {
    if (access(kSystemdAnalyze, X_OK) != 0 || access(kMan, X_OK) != 0) {
        GTEST_SKIP() << "systemd-analyze or man is not installed";
    }
    posix_testing::TemporaryFolder prefix;
    ASSERT_EQ(install(prefix.path()).status, 0);
    // The unit's manual page is found where the install put it.
    const CommandOutcome verified = posix_testing::runCommand(
        {kSystemdAnalyze, "verify", "--man=yes", prefix / "lib/systemd/system/yearkeep.service"},
        {"PATH=/usr/bin:/bin", "MANPATH=" + prefix / "share/man", "SYSTEMD_LOG_COLOR=0"}, 60);
    EXPECT_EQ(verified.status, 0) << verified.output;
    EXPECT_EQ(verified.output, "");
}

}  // namespace
