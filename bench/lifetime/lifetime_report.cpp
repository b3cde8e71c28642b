/*
 * Turns the per-setting sums of a run into a Markdown text and a JSON document, without changing
 * them. For Markdown, windowTable first gathers the rows and columns that occur for a window, then
 * looks up each crossing with find and formats it through cellText. Both outputs take the totals
 * and the installation date from the same helpers, and both count a setting without boots as fully
 * right.
 */
#include "bench/lifetime/lifetime_report.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace lifetime {

namespace {

std::string installDateText() {
    // A date with a four-digit year takes ten characters and the terminator, so 16 bytes are
    // enough.
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", kInstallDate.year, kInstallDate.month,
                  kInstallDate.day);
    return text;
}

long totalBoots(const std::vector<SettingResult>& results) {
    long boots = 0;
    for (const SettingResult& result : results) {
        boots += result.boots;
    }
    return boots;
}

// Splits tenths of a percent by hand: 987 gives "98.7 %", 5 gives "0.5 %", and 1000 gives "100 %"
// without a decimal.
std::string shareText(const SettingResult& result) {
    const long permille = rightYearPermille(result);
    return std::to_string(permille / 10) +
           (permille == 1000 ? "" : "." + std::to_string(permille % 10)) + " %";
}

// A setting with 987 permille, a longest wrong run of 12 and a recorded wrong year reads "98.7 %
// (12) V". Marks that do not apply are left out, so a flawless setting shows the share alone.
std::string cellText(const SettingResult& result) {
    std::string text = shareText(result);
    if (result.longestWrongStreak > 0) {
        text += " (" + std::to_string(result.longestWrongStreak) + ")";
    }
    if (result.wrongYearRecordedValid) {
        text += " V";
    }
    if (result.waitedForKey) {
        text += " K";
    }
    return text;
}

// Returns the first match, or null when the combination was not run. The pointer leads into
// results and holds only while that vector is unchanged.
const SettingResult* find(const std::vector<SettingResult>& results, const Window& window,
                          Fault fault, const Schedule& schedule) {
    for (const SettingResult& result : results) {
        if (result.setting.window == window && result.setting.fault == fault &&
            result.setting.schedule == schedule) {
            return &result;
        }
    }
    return nullptr;
}

// Keeps the order of first appearance, which gives the table its row and column order; a set would
// sort the values instead.
template <typename T>
void addOnce(std::vector<T>& values, const T& value) {
    if (std::find(values.begin(), values.end(), value) == values.end()) {
        values.push_back(value);
    }
}

// One table per window: a row per fault, a column per schedule, in the order of the run.
std::string windowTable(const std::vector<SettingResult>& results, const Window& window) {
    std::vector<Schedule> schedules;
    std::vector<Fault> faults;
    for (const SettingResult& result : results) {
        if (result.setting.window == window) {
            addOnce(schedules, result.setting.schedule);
            addOnce(faults, result.setting.fault);
        }
    }
    // A window that was not part of the run gets no table, not even a heading.
    if (schedules.empty()) {
        return "";
    }
    std::string table = "| `/Y:" + windowText(window) + "` |";
    // The first column holds the fault labels; the loop adds one more rule cell per schedule so
    // that the rule matches the heading.
    std::string rule = "|---|";
    for (const Schedule& schedule : schedules) {
        table += " " + scheduleLabel(schedule) + " |";
        rule += "---|";
    }
    table += "\n" + rule + "\n";
    for (const Fault fault : faults) {
        table += "| " + faultLabel(fault) + " |";
        for (const Schedule& schedule : schedules) {
            const SettingResult* result = find(results, window, fault, schedule);
            // Rows and columns are gathered separately, so a crossing may have no result, as when
            // only the safe settings are run. It shows a dash, which keeps the columns aligned.
            table += " " + (result != nullptr ? cellText(*result) : std::string("–")) + " |";
        }
        table += "\n";
    }
    return table + "\n";
}

}  // namespace

long rightYearPermille(const SettingResult& result) {
    // Multiplying before the integer division keeps the tenths: 2 of 3 gives 666, and 1999 of 2000
    // gives 999. The test for no boots avoids a division by zero.
    return result.boots == 0 ? 1000 : result.rightYearBoots * 1000 / result.boots;
}

std::string markdownTables(const RunDescription& run, const std::vector<SettingResult>& results) {
    std::string text = std::to_string(run.lifetimes) + " lifetimes of " +
                       std::to_string(kLifetimeYears) + " years from " + installDateText() +
                       " per setting, seed " + std::to_string(run.seed) + ", " +
                       std::to_string(totalBoots(results)) +
                       " boots. Each cell: the share of boots that ended with the right year; in "
                       "brackets the longest run of boots with a wrong year; V: a wrong year was "
                       "taken as valid and recorded; K: a boot waited for a key.\n\n";
    // The tables follow the order of allWindows, whatever order the results have.
    for (const Window window : allWindows()) {
        text += windowTable(results, window);
    }
    return text;
}

std::string jsonReport(const RunDescription& run, const std::vector<SettingResult>& results) {
    // The ordered type writes keys as they are inserted; the plain json type would sort them by
    // name.
    nlohmann::ordered_json report;
    report["start"] = installDateText();
    report["years"] = kLifetimeYears;
    report["seed"] = run.seed;
    report["lifetimesPerSetting"] = run.lifetimes;
    report["boots"] = totalBoots(results);
    // Set explicitly so that a run without settings still writes an empty array.
    report["settings"] = nlohmann::ordered_json::array();
    for (const SettingResult& result : results) {
        // The share is an unrounded fraction here, unlike the table's, so 1999 of 2000 stays
        // 0.9995.
        report["settings"].push_back({
            {"window", windowText(result.setting.window)},
            {"fault", faultKey(result.setting.fault)},
            {"interval", scheduleKey(result.setting.schedule)},
            {"safe", isSafeSetting(result.setting)},
            {"lifetimes", result.lifetimes},
            {"boots", result.boots},
            {"rightYearBoots", result.rightYearBoots},
            {"rightYearShare",
             result.boots == 0 ? 1.0 : double(result.rightYearBoots) / double(result.boots)},
            {"longestWrongStreak", result.longestWrongStreak},
            {"wrongYearRecordedValid", result.wrongYearRecordedValid},
            {"waitedForKey", result.waitedForKey},
        });
    }
    return report.dump(2) + "\n";
}

}  // namespace lifetime
