// cmake --install of the build that runs the tests: the command, its manual page, the settings
// file and the systemd units, each naming the paths that the install gave the others. The
// command reads the settings file that the build was configured with, which the manual page
// names, wherever it is installed and whether or not /proc is there.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/posix/yearkeep_process.h"

namespace posix_testing {
namespace {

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
    EXPECT_TRUE(contains(unit, "ExecStart=" + prefix.path() + "/sbin/yearkeep /Q\n")) << unit;
    EXPECT_TRUE(contains(unit, "ExecStop=" + prefix.path() + "/sbin/yearkeep --record\n")) << unit;
    EXPECT_FALSE(contains(unit, "EnvironmentFile")) << "the command reads its settings itself";
    EXPECT_TRUE(contains(unit, "Type=oneshot"));
    const std::string daily = readFileBytes(prefix / "lib/systemd/system/yearkeep-record.service");
    EXPECT_TRUE(contains(daily, "ExecStart=" + prefix.path() + "/sbin/yearkeep --record\n"));
    EXPECT_TRUE(fileExists(prefix / "lib/systemd/system/yearkeep-record.timer"));
    // The manual page names the settings file that the command reads.
    const std::string manual = readFileBytes(prefix / "share/man/man8/yearkeep.8");
    EXPECT_TRUE(contains(manual, "\n.I " YEARKEEP_TEST_CONFIGURED_SETTINGS_FILE "\n")) << manual;
    EXPECT_FALSE(contains(manual, "@")) << manual;
    // The install says that the file it put under the prefix is not the command's.
    EXPECT_TRUE(contains(
        outcome.output, "yearkeep reads its settings from " YEARKEEP_TEST_CONFIGURED_SETTINGS_FILE))
        << outcome.output;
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
}

TEST(YearkeepInstall, GivesAUnitThatSystemdAccepts) {
    if (access(kSystemdAnalyze, X_OK) != 0 || access(kMan, X_OK) != 0) {
        GTEST_SKIP() << "systemd-analyze or man is not installed";
    }
    posix_testing::TemporaryFolder prefix;
    ASSERT_EQ(install(prefix.path()).status, 0);
    // The units' manual page is found where the install put it.
    const CommandOutcome verified = posix_testing::runCommand(
        {kSystemdAnalyze, "verify", "--man=yes", prefix / "lib/systemd/system/yearkeep.service",
         prefix / "lib/systemd/system/yearkeep-record.service",
         prefix / "lib/systemd/system/yearkeep-record.timer"},
        {"PATH=/usr/bin:/bin", "MANPATH=" + prefix / "share/man", "SYSTEMD_LOG_COLOR=0"}, 60);
    EXPECT_EQ(verified.status, 0) << verified.output;
    EXPECT_EQ(verified.output, "");
}

// The settings file is fixed when the build is configured: the command finds it without /proc,
// and an install elsewhere reads its own file when --settings names it.
TEST(YearkeepInstall, ARunByHandReadsTheSettingsFileThatTheBuildHasBuiltIn) {
    posix_testing::TemporaryFolder prefix;
    ASSERT_EQ(install(prefix.path()).status, 0);
    const CommandOutcome help =
        posix_testing::runCommand({prefix / "sbin/yearkeep", "--help"}, {"PATH=/usr/bin:/bin"});
    EXPECT_TRUE(contains(help.output, "--settings TEXT=" YEARKEEP_TEST_CONFIGURED_SETTINGS_FILE))
        << help.output;

    const std::string state = prefix / "state";
    ASSERT_EQ(mkdir(state.c_str(), 0755), 0);
    const std::string device = posix_testing::fakeDevicePath(prefix.path());
    const std::string settings = prefix / "etc/default/yearkeep";
    writeFileBytes(settings,
                   "# as the administrator left it\nYEARKEEP_VALID_YEARS=2021-2093\n"
                   "YEARKEEP_STATE_DIR=" +
                       state + "\nYEARKEEP_RTC_DEVICE=\"" + device + "\"\n");
    posix_testing::FakeClocks clocks;
    clocks.rtcTime = "2026-12-25 08:30:12";
    clocks.now = 1798187412;  // 2026-12-25 08:30:12 UTC
    std::vector<std::string> environment =
        posix_testing::fakeClockEnvironment(prefix.path(), clocks);
    environment.emplace_back("PATH=/usr/bin:/bin");
    const std::string command = prefix / "sbin/yearkeep";

    // The window, the state folder and the device all come from the file: a right clock of
    // 2026 is valid and recorded.
    const CommandOutcome byHand =
        posix_testing::runCommand({command, "--settings", settings, "/Q"}, environment);
    EXPECT_EQ(byHand.status, 0) << byHand.output;
    EXPECT_TRUE(contains(byHand.output, "yearkeep: RTC YEAR was OK; no adjustment attempted."))
        << byHand.output;
    EXPECT_EQ(readFileBytes(state + "/YEARKEEP.DAT"), " 2026 , 12 , 25 , 8 , 30 , 12 \r\n");

    // An option wins over the file: with the old window the same clock is a damaged year.
    std::remove((state + "/YEARKEEP.DAT").c_str());
    const CommandOutcome oldWindow = posix_testing::runCommand(
        {command, "--settings", settings, "--valid-years", "1999-2020", "/Q"}, environment);
    EXPECT_EQ(oldWindow.status, 1) << oldWindow.output;
    EXPECT_TRUE(contains(oldWindow.output, "no record")) << oldWindow.output;
    EXPECT_FALSE(fileExists(state + "/YEARKEEP.DAT"));

    // A line the command cannot read stops it, naming the file and the line.
    writeFileBytes(settings, "YEARKEEP_VALID_YEARS=2021-2093\nwindow 2021\n");
    const CommandOutcome malformed =
        posix_testing::runCommand({command, "--settings", settings, "/Q"}, environment);
    EXPECT_EQ(malformed.status, 255);
    EXPECT_EQ(malformed.output, "yearkeep: " + settings + ":2: not NAME=VALUE\n");
}

}  // namespace
}  // namespace posix_testing
