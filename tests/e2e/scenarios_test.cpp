// Drives yearkeep-sim as a user would, over the table of scenarios in scenarios.json: each row
// gives the arguments, the starting content of drive C: and what the run must leave behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "tests/support/sim_command.h"
#include "tests/support/temp_drive.h"

using nlohmann::json;
using testing_support::bytesOf;
using testing_support::runSimCommand;
using testing_support::TempDrive;

namespace {

// Throws when the file is missing or is not JSON, so the test fails instead of running over an
// empty table.
json loadScenarios() {
    std::ifstream in(std::string(YEARKEEP_SOURCE_DIR) + "/tests/e2e/scenarios.json");
    return json::parse(in);
}

// The address of an error report depends on the build; the expectations write it ####:####.
std::string masked(const std::string& text) {
    // Exactly four uppercase hex digits on each side match: "at address 1A2B:00FF" becomes "at
    // address ####:####", and any other form stays and shows up as a difference.
    static const std::regex kAddress("at address [0-9A-F]{4}:[0-9A-F]{4}");
    return std::regex_replace(text, kAddress, "at address ####:####");
}

// Blanks at the end of a row and blank rows at the bottom go; blank rows between text stay, so the
// expected list still tells which row a text stands on.
std::vector<std::string> trimmedScreen(const json& screen) {
    std::vector<std::string> lines;
    for (const json& row : screen) {
        std::string line = masked(bytesOf(row));
        // On a row of blanks the search gives npos, and npos + 1 wraps to 0, so the whole row is
        // erased.
        line.erase(line.find_last_not_of(' ') + 1);
        lines.push_back(line);
    }
    while (!lines.empty() && lines.back().empty()) {
        lines.pop_back();
    }
    return lines;
}

// Files of the scenario's drive C:; a name ending in "/" is a folder.
void fillDrive(const TempDrive& drive, const json& files) {
    // The keys come in sorted order, so "SUB/" is created before "SUB/A.TXT" is written into it.
    // Each folder needs its own entry, since a stream into a missing folder writes nothing and
    // reports nothing.
    for (const auto& [name, content] : files.items()) {
        if (!name.empty() && name.back() == '/') {
            std::filesystem::create_directory(drive.path() / name.substr(0, name.size() - 1));
        } else {
            // Binary mode keeps CR and LF as given; the temporary stream closes with the
            // statement, so the bytes are in the file before the run starts.
            std::ofstream(drive.path() / name, std::ios::binary) << bytesOf(content);
        }
    }
}

// Clock bytes as users and the simulator write them, "20,94,01,15": hexadecimal, comma-separated;
// the report gives them as integers.
json clockBytesOf(const std::string& text) {
    json bytes = json::array();
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        // Base 16 turns "20,94,01,15" into 32, 148, 1, 21; an empty item makes stoi throw.
        bytes.push_back(std::stoi(item, nullptr, 16));
    }
    return bytes;
}

// Compares only what the row's "expect" names; a key left out is not checked.
void checkReport(const json& expect, const json& report, const std::string& redirected) {
    if (expect.contains("exitStatus")) {
        EXPECT_EQ(report["exitStatus"], expect["exitStatus"]);
    }
    if (expect.contains("stillWaiting")) {
        EXPECT_EQ(report["stillWaiting"], expect["stillWaiting"]);
    }
    if (expect.contains("screen")) {
        EXPECT_EQ(trimmedScreen(report["screen"]),
                  expect["screen"].get<std::vector<std::string>>());
    }
    if (expect.contains("stdout")) {
        EXPECT_EQ(masked(bytesOf(report["stdout"])), bytesOf(expect["stdout"]));
        EXPECT_EQ(masked(redirected), bytesOf(expect["stdout"])) << "the redirected file";
    }
    if (expect.contains("stateFile")) {
        // A null here demands that no state file is left, which differs from leaving the key out.
        if (expect["stateFile"].is_null()) {
            EXPECT_TRUE(report["stateFile"].is_null()) << report["stateFile"];
        } else {
            // Leaves checkReport at once, before bytesOf is given a null; the test itself goes on
            // with the exit status.
            ASSERT_FALSE(report["stateFile"].is_null());
            EXPECT_EQ(bytesOf(report["stateFile"]), bytesOf(expect["stateFile"]));
        }
    }
    for (const char* key : {"rtcBytes", "dosDate", "dosDateSets", "cursor"}) {
        if (expect.contains(key)) {
            // Copies, because the steps below change both sides before they are compared.
            json actual = report[key];
            json expected = expect[key];
            if (std::string(key) == "cursor") {
                actual.erase("visible");
            }
            if (std::string(key) == "rtcBytes") {
                expected = clockBytesOf(expected.get<std::string>());
            }
            EXPECT_EQ(actual, expected) << key;
        }
    }
}

}  // namespace

// Each row gets a fresh drive folder. "name", "driveC", "args" and "expect" must stand in every
// row, as they are read without a check; a null "driveC" runs without --drive-c.
TEST(Scenarios, EachRowLeavesWhatItExpects) {
    const json scenarios = loadScenarios();
    ASSERT_FALSE(scenarios.empty());
    for (const json& scenario : scenarios) {
        const std::string name = scenario["name"];
        SCOPED_TRACE(name);
        TempDrive drive;
        std::vector<std::string> arguments;
        if (!scenario["driveC"].is_null()) {
            fillDrive(drive, scenario["driveC"]);
            arguments = {"--drive-c", drive.path().string()};
        }
        // Both files lie beside the drive folder, not in it, so they do not become content of
        // drive C:.
        const std::filesystem::path inputPath =
            drive.path().parent_path() / (drive.path().filename().string() + ".stdin");
        const std::filesystem::path outputPath =
            drive.path().parent_path() / (drive.path().filename().string() + ".stdout");
        if (scenario.contains("stdin")) {
            std::ofstream(inputPath, std::ios::binary) << bytesOf(scenario["stdin"]);
            arguments.insert(arguments.end(), {"--stdin", inputPath.string()});
        }
        if (scenario.value("redirectStdout", false)) {
            arguments.insert(arguments.end(), {"--stdout", outputPath.string()});
        }
        // The row's arguments go last, so that a "--" among them leaves the options added above in
        // front of it.
        for (const json& argument : scenario["args"]) {
            arguments.push_back(argument);
        }
        const testing_support::SimCommandResult result = runSimCommand(arguments);
        ASSERT_FALSE(result.report.is_null()) << result.errorOutput;

        std::string redirected;
        if (std::filesystem::exists(outputPath)) {
            std::ifstream in(outputPath, std::ios::binary);
            redirected.assign(std::istreambuf_iterator<char>(in), {});
        } else {
            // Without a redirected file the report's own text is passed, and the second stdout
            // check repeats the first.
            redirected = bytesOf(result.report["stdout"]);
        }
        checkReport(scenario["expect"], result.report, redirected);

        const json status = result.report["exitStatus"];
        // The process must end with the status it reports, or with 124 when the report gives null.
        EXPECT_EQ(result.exitStatus, status.is_null() ? 124 : status.get<int>());
        // Removing a file that was never made is no error, so no row needs a condition here.
        std::filesystem::remove(inputPath);
        std::filesystem::remove(outputPath);
    }
}
