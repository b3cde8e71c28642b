/*
 * Builds the list of settings to simulate, runs several lifetimes of each and adds up the outcomes
 * per setting. runGrid expands the settings into tasks and sorts them, then runInWorkers deals
 * them out by index, in this process or in forked ones. Each worker sends its outcomes back
 * through a pipe as text lines that begin with the task's index, and runGrid uses that index to
 * find the sum to add to. The task list must be final before the fork, because both sides number
 * tasks by their place in it.
 */
#include "bench/lifetime/lifetime_grid.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <string>

#include "bench/bench_drive.h"

namespace lifetime {

namespace {

// Returns the size of the list when the value is not in it, which settingNumber uses as its sign
// of a schedule off the axis.
template <typename T>
int positionOf(const std::vector<T>& values, const T& value) {
    return static_cast<int>(std::find(values.begin(), values.end(), value) - values.begin());
}

// The setting's place in the grid, which its lifetimes' seeds take: a short run meets the same
// lifetimes as a full run with the same seed. The schedules of the month sweep that are not on
// the axis are numbered after it.
int settingNumber(const Setting& setting) {
    const auto& schedules = allSchedules();
    int schedule = positionOf(schedules, setting.schedule);
    if (schedule == int(schedules.size())) {
        schedule += setting.schedule.months;
    }
    // Packs three positions into one number: fault 1, schedule 2, window 3 gives (64 + 2) * 8 + 3
    // = 531. Numbers stay distinct while schedule is below 64 and the window's position below 8;
    // changing the factors or the order of the lists changes the seeds.
    return (positionOf(allFaults(), setting.fault) * 64 + schedule) * 8 +
           positionOf(allWindows(), setting.window);
}

// One lifetime to run: an index into the settings, and the lifetime's number within that setting,
// which goes into its seed.
struct Task {
    std::size_t setting;
    int lifetimeNumber;
};

// The order of the fields must match the extraction in runGrid. The flags travel as 1 or 0 because
// they are read back as integers.
std::string outcomeLine(std::size_t task, const LifetimeOutcome& outcome) {
    return std::to_string(task) + ' ' + std::to_string(outcome.boots) + ' ' +
           std::to_string(outcome.rightYearBoots) + ' ' +
           std::to_string(outcome.longestWrongStreak) + ' ' +
           (outcome.wrongYearRecordedValid ? '1' : '0') + ' ' + (outcome.waitedForKey ? '1' : '0') +
           '\n';
}

// Drive C: lies in memory where the host has a memory-backed folder: the state file is
// rewritten at every boot, and on a disk its opens and closes cost ten times the run itself.
std::filesystem::path driveParent() {
    std::error_code error;
    const std::filesystem::path memory = "/dev/shm";
    if (std::filesystem::is_directory(memory, error) && ::access(memory.c_str(), W_OK) == 0) {
        return memory;
    }
    return std::filesystem::temp_directory_path();
}

// The lifetimes of tasks worker, worker + jobs, ... as outcome lines.
std::string runShare(const std::vector<Setting>& settings, const std::vector<Task>& tasks,
                     uint64_t seed, std::size_t worker, std::size_t jobs) {
    // One folder serves the whole share, as runLifetime replaces the state file at its start. It
    // is removed when this function returns or throws, which matters in a worker, where _exit runs
    // no destructors.
    const bench_support::BenchDrive drive(driveParent());
    std::string lines;
    // With 3 jobs and 8 tasks, worker 1 runs tasks 1, 4 and 7. A worker numbered beyond the last
    // task returns an empty string.
    for (std::size_t task = worker; task < tasks.size(); task += jobs) {
        const Setting& setting = settings[tasks[task].setting];
        const uint64_t lifetimeSeedValue =
            lifetimeSeed(seed, settingNumber(setting), tasks[task].lifetimeNumber);
        lines += outcomeLine(task, runLifetime(setting, lifetimeSeedValue, drive.path()));
    }
    return lines;
}

// Loops because write may accept only part of the bytes. It ends the process on failure, so it may
// be called only in a worker; the nonzero status then makes runInWorkers throw.
void writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            _exit(3);
        }
        done += std::size_t(n);
    }
}

// Reads until end of file, which comes only once every copy of the pipe's write end is closed.
// That is why the parent closes its own copy right after each fork, before the next worker could
// inherit it.
std::string readAll(int fd) {
    std::string bytes;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
        bytes.append(buffer, std::size_t(n));
    }
    return bytes;
}

std::string runInWorkers(const std::vector<Setting>& settings, const std::vector<Task>& tasks,
                         uint64_t seed, std::size_t jobs) {
    // Without a fork the lines come straight back, and an exception from a lifetime reaches the
    // caller with its own message.
    if (jobs <= 1) {
        return runShare(settings, tasks, seed, 0, 1);
    }
    std::vector<std::pair<pid_t, int>> workers;
    for (std::size_t worker = 0; worker < jobs; ++worker) {
        int ends[2];
        if (::pipe(ends) != 0) {
            throw std::runtime_error("cannot make a pipe");
        }
        // Output still buffered in stdio would be copied into the child with the rest of its
        // memory.
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid < 0) {
            throw std::runtime_error("cannot start a worker process");
        }
        if (pid == 0) {
            // The worker never returns into the caller's code: it ends here, whatever happens.
            ::close(ends[0]);
            try {
                writeAll(ends[1], runShare(settings, tasks, seed, worker, jobs));
            } catch (const std::exception& error) {
                std::fprintf(stderr, "yk_lifetime: worker %zu: %s\n", worker, error.what());
                _exit(4);
            }
            ::close(ends[1]);
            _exit(0);
        }
        ::close(ends[1]);
        workers.emplace_back(pid, ends[0]);
    }
    std::string lines;
    bool allEnded = true;
    for (const auto& [pid, fd] : workers) {
        // Reading comes before waiting: a worker whose lines overfill the pipe blocks until they
        // are read, so waiting first could hang both. Later workers compute their whole share
        // meanwhile, since they write only at the end.
        lines += readAll(fd);
        ::close(fd);
        int status = 0;
        // allEnded stands last so that waitpid runs for each worker, even after an earlier one has
        // failed.
        allEnded = ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
                   WEXITSTATUS(status) == 0 && allEnded;
    }
    if (!allEnded) {
        throw std::runtime_error("a worker process failed");
    }
    return lines;
}

}  // namespace

std::vector<Setting> gridSettings(Grid grid) {
    std::vector<Setting> settings;
    if (grid == Grid::monthSweep) {
        // Two windows, two faults and twelve intervals make 48 settings.
        for (const Window window : {Window{1999, 2020}, Window{2021, 2093}}) {
            for (const Fault fault : {Fault::healthy, Fault::jumpTo2094Always}) {
                for (int months = 1; months <= 12; ++months) {
                    settings.push_back(Setting{fault, {Interval::everyMonths, months}, window});
                }
            }
        }
        return settings;
    }
    for (const Window window : allWindows()) {
        for (const Fault fault : allFaults()) {
            for (const Schedule& schedule : allSchedules()) {
                const Setting setting{fault, schedule, window};
                if (grid == Grid::all || isSafeSetting(setting)) {
                    settings.push_back(setting);
                }
            }
        }
    }
    return settings;
}

std::vector<SettingResult> runGrid(const std::vector<Setting>& settings, int lifetimes,
                                   uint64_t seed, int jobs) {
    std::vector<Task> tasks;
    std::vector<SettingResult> results;
    for (std::size_t setting = 0; setting < settings.size(); ++setting) {
        // The results keep the order of the settings, and a task refers to both by the same index,
        // so sorting the tasks leaves the report's order alone.
        results.push_back(SettingResult{settings[setting]});
        for (int number = 0; number < lifetimes; ++number) {
            tasks.push_back(Task{setting, number});
        }
    }
    // The daily lifetimes take longest: dealt out first, they spread over the workers.
    std::stable_sort(tasks.begin(), tasks.end(), [&](const Task& a, const Task& b) {
        // Ties keep their order under the stable sort, so the lifetimes of one setting stay in
        // sequence.
        const Schedule& left = settings[a.setting].schedule;
        const Schedule& right = settings[b.setting].schedule;
        return left.interval != right.interval ? left.interval < right.interval
                                               : left.months < right.months;
    });

    std::istringstream lines(runInWorkers(settings, tasks, seed, std::size_t(std::max(jobs, 1))));
    std::size_t task;
    LifetimeOutcome outcome;
    int wrongValid, waited;
    std::size_t received = 0;
    while (lines >> task >> outcome.boots >> outcome.rightYearBoots >> outcome.longestWrongStreak >>
           wrongValid >> waited) {
        // The index counts in the sorted task list; at() throws if a line names a task that does
        // not exist.
        SettingResult& sum = results[tasks.at(task).setting];
        ++sum.lifetimes;
        sum.boots += outcome.boots;
        sum.rightYearBoots += outcome.rightYearBoots;
        // Streaks are not joined across lifetimes: runs of 3 and 5 give 5, not 8.
        sum.longestWrongStreak = std::max(sum.longestWrongStreak, outcome.longestWrongStreak);
        sum.wrongYearRecordedValid = sum.wrongYearRecordedValid || wrongValid != 0;
        sum.waitedForKey = sum.waitedForKey || waited != 0;
        ++received;
    }
    // Catches lines that are missing or could not be parsed, which end the loop early, so no
    // partial sums are returned.
    if (received != tasks.size()) {
        throw std::runtime_error("the workers returned " + std::to_string(received) + " of " +
                                 std::to_string(tasks.size()) + " lifetimes");
    }
    return results;
}

}  // namespace lifetime
