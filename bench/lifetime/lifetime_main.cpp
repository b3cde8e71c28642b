// yk_lifetime: whole lifetimes of a PC on the simulated machine, boot after boot, under the
// ways a BIOS damages the clock, how often the PC is started and the window of valid years.
// Prints the results as Markdown (and JSON on request) and ends with status 1 when a safe
// setting lost the right year at any boot, and with status 2 when it cannot run or write.
#include <CLI/CLI.hpp>
#include <chrono>
#include <fstream>
#include <iostream>

#include "bench/lifetime/lifetime_grid.h"
#include "bench/lifetime/lifetime_report.h"

namespace {

bool writeFile(const std::string& path, const std::string& text) {
    if (path == "-") {
        std::cout << text;
        return static_cast<bool>(std::cout);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

// The safe settings that lost the right year at some boot, one line each.
std::string safeSettingsLost(const std::vector<lifetime::SettingResult>& results) {
    std::string lines;
    for (const lifetime::SettingResult& result : results) {
        if (lifetime::isSafeSetting(result.setting) && result.rightYearBoots != result.boots) {
            lines += "yk_lifetime: safe setting lost the year: /Y:" +
                     lifetime::windowText(result.setting.window) + ", " +
                     lifetime::faultLabel(result.setting.fault) + ", " +
                     lifetime::scheduleLabel(result.setting.schedule) + ": " +
                     std::to_string(result.rightYearBoots) + " of " + std::to_string(result.boots) +
                     " boots right, longest wrong run " +
                     std::to_string(result.longestWrongStreak) + "\n";
        }
    }
    return lines;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "Runs whole lifetimes of a PC on the simulated machine and tabulates how often "
        "the year stays right."};
    int lifetimes = 3;
    uint64_t seed = 2026;
    int jobs = 1;
    bool shortRun = false;
    bool monthSweep = false;
    std::string markdownPath = "-";
    std::string jsonPath;
    app.add_option("--lifetimes", lifetimes, "lifetimes per setting (default 3, short run 2)")
        ->check(CLI::Range(1, 100000));
    app.add_option("--seed", seed, "seed of the random source (default 2026)");
    app.add_option("--jobs", jobs, "worker processes (default 1)")->check(CLI::Range(1, 64));
    app.add_flag("--short", shortRun, "only the safe settings, 2 lifetimes each");
    app.add_flag("--month-sweep", monthSweep,
                 "starts every 1 to 12 months, healthy and 2094 at every boot")
        ->excludes("--short");
    app.add_option("--markdown", markdownPath,
                   "write the Markdown tables here (default -: stdout)");
    app.add_option("--json", jsonPath, "write the JSON report here (- for stdout)");
    CLI11_PARSE(app, argc, argv);
    if (shortRun && app.count("--lifetimes") == 0) {
        lifetimes = 2;
    }

    const std::vector<lifetime::Setting> settings =
        lifetime::gridSettings(shortRun     ? lifetime::Grid::safeOnly
                               : monthSweep ? lifetime::Grid::monthSweep
                                            : lifetime::Grid::all);
    const auto start = std::chrono::steady_clock::now();
    std::vector<lifetime::SettingResult> results;
    try {
        results = lifetime::runGrid(settings, lifetimes, seed, jobs);
    } catch (const std::exception& error) {
        std::cerr << "yk_lifetime: " << error.what() << "\n";
        return 2;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    const lifetime::RunDescription run{seed, lifetimes};
    bool written = writeFile(markdownPath, lifetime::markdownTables(run, results));
    if (!jsonPath.empty()) {
        written = writeFile(jsonPath, lifetime::jsonReport(run, results)) && written;
    }
    long boots = 0;
    for (const lifetime::SettingResult& result : results) {
        boots += result.boots;
    }
    std::cerr << "yk_lifetime: " << boots << " boots in " << seconds << " s ("
              << (boots > 0 ? seconds * 1e6 / double(boots) : 0.0) << " us per boot, " << jobs
              << " processes)\n";
    if (!written) {
        std::cerr << "yk_lifetime: cannot write an output file\n";
        return 2;
    }
    const std::string lost = safeSettingsLost(results);
    std::cerr << lost;
    return lost.empty() ? 0 : 1;
}
