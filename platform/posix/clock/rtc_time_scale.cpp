/*
 * Reads from the adjtime text whether the RTC counts in local time or UTC, and converts between
 * calendar fields and moments in either scale. loadRtcTimeScale stores the answer in one shared
 * flag, which rtcKeepsLocalTime returns; until that load has run, the answer is UTC. The
 * conversions take the scale as an argument and never look at the flag.
 */
#include "platform/posix/clock/rtc_time_scale.h"

#include <cstdio>

#include "platform/posix/text_file.h"

namespace posix {

namespace {

constexpr size_t kLargestAdjtime = 4096;

bool keepsLocalTime = false;

// tm counts years from 1900 and months from 0, so December 2026 becomes 126 and 11.
tm tmOf(const ClockFields& fields) {
    tm broken{};
    broken.tm_year = fields.year - 1900;
    broken.tm_mon = fields.month - 1;
    broken.tm_mday = fields.day;
    broken.tm_hour = fields.hour;
    broken.tm_min = fields.minute;
    broken.tm_sec = fields.second;
    broken.tm_isdst = -1;  // whether summer time applies on that date is for the host to know
    return broken;
}

}  // namespace

bool adjtimeSaysLocal(const std::string& text) {
    // The third line is the scale; hwclock writes "UTC" or "LOCAL".
    size_t start = 0;
    // Steps past two newlines; a text with fewer has no third line and counts as UTC.
    for (int line = 1; line < 3; ++line) {
        start = text.find('\n', start);
        if (start == std::string::npos) {
            return false;
        }
        ++start;
    }
    const size_t end = text.find('\n', start);
    std::string third =
        text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    while (!third.empty() &&
           (third.back() == ' ' || third.back() == '\t' || third.back() == '\r')) {
        third.pop_back();
    }
    return third == "LOCAL";
}

ReadingFault loadRtcTimeScale() {
    std::string text;
    const ReadingFault fault = readTextFile(kAdjtimePath, kLargestAdjtime, text);
    // Any fault, a missing file included, leaves the scale at UTC; only faults other than a
    // missing file reach the caller.
    keepsLocalTime = !fault.any() && adjtimeSaysLocal(text);
    return fault.missing() ? ReadingFault{} : fault;
}

bool rtcKeepsLocalTime() {
    return keepsLocalTime;
}

bool momentOfFields(const ClockFields& fields, bool local, time_t& moment) {
    tm broken = tmOf(fields);
    // Both calls normalise impossible fields instead of refusing them: 30 February 2026 becomes 2
    // March. followRepairedClock therefore checks the date first.
    const time_t result = local ? mktime(&broken) : timegm(&broken);
    if (result == static_cast<time_t>(-1)) {
        return false;
    }
    moment = result;
    return true;
}

ClockFields fieldsOfMoment(time_t moment, bool local) {
    tm broken{};
    if ((local ? localtime_r(&moment, &broken) : gmtime_r(&moment, &broken)) == nullptr) {
        return ClockFields{1970, 1, 1, 0, 0, 0};
    }
    return ClockFields{broken.tm_year + 1900, broken.tm_mon + 1, broken.tm_mday,
                       broken.tm_hour,        broken.tm_min,     broken.tm_sec};
}

std::string fieldsText(const ClockFields& fields) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", fields.year, fields.month,
                  fields.day, fields.hour, fields.minute, fields.second);
    return text;
}

const char* scaleName(bool local) {
    return local ? "local time" : "UTC";
}

bool isLater(const ClockFields& a, const ClockFields& b) {
    const int left[6] = {a.year, a.month, a.day, a.hour, a.minute, a.second};
    const int right[6] = {b.year, b.month, b.day, b.hour, b.minute, b.second};
    // The first differing field decides, so 2027-01-01 is later than 2026-12-27 despite its
    // smaller month; equal times give false.
    for (int i = 0; i < 6; ++i) {
        if (left[i] != right[i]) {
            return left[i] > right[i];
        }
    }
    return false;
}

}  // namespace posix
