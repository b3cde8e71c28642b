// The save under strace: the process killed before each of its system calls in turn, and each
// write, cut, sync, rename and close in the state folder made to fail with the errors of a full
// or failing disk. Afterwards the record holds the old line or the new one, never anything
// else, and the next run leaves nothing else behind in the folder.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/posix/yearkeep_process.h"

namespace posix_testing {
namespace {

constexpr int kKilledStatus = 128 + 9;
constexpr int kFailedStatus = 255;
// A run that ends without a record written (a damaged year and no record).
constexpr int kNoRecordStatus = 1;

struct Scenario {
    const char* name;
    bool repair;
    const char* oldLine;  // nullptr: no record before the run
    const char* newLine;  // what the run records; nullptr: it records nothing
};

const Scenario kScenarios[] = {
    {"valid run over a record", false, " 2004 , 1 , 2 , 3 , 4 , 5 \r\n",
     " 2005 , 6 , 15 , 8 , 30 , 12 \r\n"},
    {"valid run without a record", false, nullptr, " 2005 , 6 , 15 , 8 , 30 , 12 \r\n"},
    {"repair run over a record", true, " 2020 , 12 , 31 , 23 , 0 , 0 \r\n",
     " 2021 , 1 , 15 , 8 , 30 , 12 \r\n"},
    {"repair run without a record", true, nullptr, nullptr},
};

// One run of a scenario in a folder of its own.
class ScenarioFolder {
  public:
    explicit ScenarioFolder(const Scenario& scenario) : scenario_(scenario) {
        mkdir(stateDir().c_str(), 0755);
        if (scenario.oldLine != nullptr) {
            posix_testing::writeFileBytes(statePath(), scenario.oldLine);
        }
    }

    std::string stateDir() const { return folder_ / "state"; }
    std::string statePath() const { return folder_ / "state/YEARKEEP.DAT"; }

    RunOutcome run(std::vector<std::string> wrapper = {}) const {
        YearkeepRun given;
        given.arguments = {"--state-dir", stateDir(), "/Q"};
        if (scenario_.repair) {
            given.clocks.rtcTime = "2094-01-15 08:30:12";
            given.clocks.now = kJanuary2094;
        }
        given.wrapper = std::move(wrapper);
        given.timeoutSeconds = 60;
        return posix_testing::runYearkeep(folder_.path(), given);
    }

    // The names in the state folder.
    std::set<std::string> entries() const {
        std::set<std::string> names;
        DIR* folder = opendir(stateDir().c_str());
        if (folder == nullptr) {
            return names;
        }
        while (const dirent* entry = readdir(folder)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                names.insert(entry->d_name);
            }
        }
        closedir(folder);
        return names;
    }

    // The record as it is now: the old line, the new line, or what else the file holds.
    std::string record() const {
        return fileExists(statePath()) ? readFileBytes(statePath()) : "(no file)";
    }
    std::string oldRecord() const {
        return scenario_.oldLine != nullptr ? scenario_.oldLine : "(no file)";
    }
    std::string newRecord() const {
        return scenario_.newLine != nullptr ? scenario_.newLine : oldRecord();
    }
    // What the folder holds when nothing is left behind.
    std::set<std::string> cleanEntries(const std::string& record) const {
        return record == "(no file)" ? std::set<std::string>{}
                                     : std::set<std::string>{"YEARKEEP.DAT"};
    }

  private:
    const Scenario& scenario_;
    TemporaryFolder folder_;
};

struct TracedCall {
    std::string name;
    int index;           // 1 for the first call of this system call, and so on
    bool inStateDir;     // the call works on a descriptor of the state folder or of a file in it
    bool namesStateDir;  // the state folder's path is anywhere in the call
};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
constexpr bool kSanitized = __has_feature(address_sanitizer);
#else
constexpr bool kSanitized = false;
#endif

// The calls of one run of the scenario, from strace's record of it, in order.
std::vector<TracedCall> traceCalls(const Scenario& scenario) {
    const ScenarioFolder folder(scenario);
    const std::string tracePath = folder.stateDir() + "/../trace";
    folder.run({kStrace, "-qq", "-y", "-o", tracePath});
    std::istringstream lines(readFileBytes(tracePath));
    std::map<std::string, int> counts;
    std::vector<TracedCall> calls;
    for (std::string line; std::getline(lines, line);) {
        const size_t open = line.find('(');
        if (open == std::string::npos || line.compare(0, 3, "+++") == 0 ||
            line.compare(0, 3, "---") == 0) {
            continue;
        }
        const std::string name = line.substr(0, open);
        const size_t end = line.find_first_of(",)", open);
        const std::string firstArgument = line.substr(open + 1, end - open - 1);
        const bool inStateDir = firstArgument.find("<" + folder.stateDir()) != std::string::npos;
        // The start of the process names it among its arguments.
        const bool namesStateDir =
            name != "execve" && line.find(folder.stateDir()) != std::string::npos;
        calls.push_back(TracedCall{name, ++counts[name], inStateDir, namesStateDir});
    }
    return calls;
}

// Runs `check` for every case on several threads at once; each run has its own folder.
template <typename Case, typename Check>
void forEachInParallel(const std::vector<Case>& cases, Check check) {
    std::atomic<size_t> next{0};
    const unsigned workers = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 8u);
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < workers; ++i) {
        threads.emplace_back([&] {
            for (size_t at = next++; at < cases.size(); at = next++) {
                check(cases[at]);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
}

// The failures of a table, told together at the end, with the first few in full.
class FailureList {
  public:
    void add(const std::string& text) {
        const std::lock_guard<std::mutex> lock(mutex_);
        failures_.push_back(text);
    }
    void expectNone(size_t cases) {
        std::string shown;
        for (size_t i = 0; i < failures_.size() && i < 10; ++i) {
            shown += failures_[i] + "\n";
        }
        EXPECT_EQ(failures_.size(), 0u) << "of " << cases << " cases:\n" << shown;
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> failures_;
};

std::string describe(const Scenario& scenario, const std::string& injection) {
    return std::string(scenario.name) + ", " + injection;
}

class SaveUnderStrace : public ::testing::Test {
  protected:
    void SetUp() override {
        if (access(kStrace, X_OK) != 0) {
            GTEST_SKIP() << "strace is not installed";
        }
    }
};

TEST_F(SaveUnderStrace, KeepsTheOldLineOrTheNewWhereverTheProcessIsKilled) {
    struct KillCase {
        const Scenario* scenario;
        TracedCall call;
    };
    std::vector<KillCase> cases;
    for (const Scenario& scenario : kScenarios) {
        const std::vector<TracedCall> calls = traceCalls(scenario);
        ASSERT_GT(calls.size(), 20u) << scenario.name;
        // The sanitizer's runtime makes hundreds of calls of its own before the program
        // starts; under it the run is killed at each call from the first that names the state
        // folder on, and in the normal build at every call. The first execve is the tracer's
        // start of the process, before anything of it.
        bool started = !kSanitized;
        for (const TracedCall& call : calls) {
            started = started || call.namesStateDir;
            if (started && (call.name != "execve" || call.index != 1)) {
                cases.push_back(KillCase{&scenario, call});
            }
        }
    }
    FailureList failures;
    forEachInParallel(cases, [&](const KillCase& c) {
        const std::string injection =
            "inject=" + c.call.name + ":signal=KILL:when=" + std::to_string(c.call.index);
        const std::string name =
            describe(*c.scenario, "killed at " + c.call.name + " #" + std::to_string(c.call.index));
        const ScenarioFolder folder(*c.scenario);
        const RunOutcome killed = folder.run({kStrace, "-qq", "-o", "/dev/null", "-e", injection});
        if (killed.status != kKilledStatus) {
            failures.add(name + ": not killed, status " + std::to_string(killed.status));
        }
        const std::string after = folder.record();
        if (after != folder.oldRecord() && after != folder.newRecord()) {
            failures.add(name + ": the record holds \"" + after + "\"");
        }
        // The next run goes on from whatever the killed one left.
        const RunOutcome next = folder.run();
        const int nextStatus = c.scenario->newLine != nullptr ? 0 : kNoRecordStatus;
        if (next.status != nextStatus || folder.record() != folder.newRecord() ||
            folder.entries() != folder.cleanEntries(folder.newRecord())) {
            failures.add(name + ": the next run ended with " + std::to_string(next.status) +
                         ", record \"" + folder.record() + "\", " +
                         std::to_string(folder.entries().size()) + " entries");
        }
    });
    failures.expectNone(cases.size());
    std::cout << "killed " << cases.size() << " runs, each before another system call\n";
}

TEST_F(SaveUnderStrace, KeepsTheOldLineAndReportsEveryFailingDiskStep) {
    struct FaultCase {
        const Scenario* scenario;
        TracedCall call;
        const char* error;
        const char* report;  // the report's message, as for the same failure in place
    };
    // A 32-bit process truncates with ftruncate64, whose offset is 64 bits wide.
    const std::set<std::string> diskSteps = {"write",  "ftruncate", "ftruncate64",
                                             "fsync",  "fdatasync", "close",
                                             "rename", "renameat",  "renameat2"};
    std::vector<FaultCase> cases;
    for (const Scenario& scenario : kScenarios) {
        for (const TracedCall& call : traceCalls(scenario)) {
            if (!call.inStateDir || diskSteps.count(call.name) == 0) {
                continue;
            }
            // A short write is a full disk; every other refused step is an access error,
            // and a failing disk a device error.
            const bool write = call.name == "write";
            for (const char* error : {"ENOSPC", "EDQUOT", "EFBIG"}) {
                cases.push_back(FaultCase{&scenario, call, error,
                                          write ? "Disk full" : "Path/File access error"});
            }
            cases.push_back(FaultCase{&scenario, call, "EIO", "Device I/O error"});
        }
    }
    // Each scenario that saves meets each kind of disk step.
    std::set<std::string> met;
    for (const FaultCase& c : cases) {
        for (const char* kind : {"write", "ftruncate", "fsync", "fdatasync", "close", "rename"}) {
            if (c.call.name.rfind(kind, 0) == 0) {
                met.insert(kind);
            }
        }
    }
    EXPECT_EQ(met, (std::set<std::string>{"write", "ftruncate", "fsync", "close", "rename"}));

    std::cout << cases.size() << " failing disk steps\n";
    FailureList failures;
    forEachInParallel(cases, [&](const FaultCase& c) {
        const std::string injection =
            "inject=" + c.call.name + ":error=" + c.error + ":when=" + std::to_string(c.call.index);
        const std::string name = describe(*c.scenario, std::string(c.error) + " at " + c.call.name +
                                                           " #" + std::to_string(c.call.index));
        const ScenarioFolder folder(*c.scenario);
        const RunOutcome failed = folder.run({kStrace, "-qq", "-o", "/dev/null", "-e", injection});
        if (failed.status != kFailedStatus ||
            failed.output.find("yearkeep: " + std::string(c.report) + "\r\n") ==
                std::string::npos) {
            failures.add(name + ": status " + std::to_string(failed.status) + ", report " +
                         failed.output);
        }
        if (folder.record() != folder.oldRecord() ||
            folder.entries() != folder.cleanEntries(folder.oldRecord())) {
            failures.add(name + ": the record holds \"" + folder.record() + "\", " +
                         std::to_string(folder.entries().size()) + " entries");
        }
    });
    failures.expectNone(cases.size());
}

}  // namespace
}  // namespace posix_testing
