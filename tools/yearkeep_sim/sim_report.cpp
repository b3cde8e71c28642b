/*
 * Turns the result of a simulated run into one JSON object whose keys keep the order in which they
 * are added. Values that may be absent become null and empty lists stay empty arrays, so every key
 * is present in every report. Text taken from the simulated machine passes through a
 * byte-to-character conversion first, because the JSON library accepts only valid UTF-8 when it
 * writes strings.
 */
#include "tools/yearkeep_sim/sim_report.h"

#include <cstdio>

namespace {

// Each byte becomes the Unicode character of the same number, not the glyph a DOS code page would
// show. Codes from 0x80 need two bytes: 0xE9 gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
std::string codesAsUtf8(const std::string& bytes) {
    std::string text;
    for (const char c : bytes) {
        // Where char is signed, codes from 0x80 up are negative and would pass the test below as
        // ASCII without this cast.
        const auto code = static_cast<unsigned char>(c);
        if (code < 0x80) {
            text.push_back(static_cast<char>(code));
        } else {
            text.push_back(static_cast<char>(0xC0 | (code >> 6)));
            text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return text;
}

std::string dateText(const SystemDate& date) {
    // Even three 32-bit values of full width fit: 3 * 11 characters, two dashes and the terminator
    // make 36.
    char text[40];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", date.month, date.day, date.year);
    return text;
}

nlohmann::ordered_json callsOf(const sim::CallCounts& c) {
    return nlohmann::ordered_json{
        {"softwareInterrupt", c.softwareInterrupt},
        {"getSystemDate", c.getSystemDate},
        {"setSystemDate", c.setSystemDate},
        {"driveCheck", c.driveCheck},
        {"fileOpen", c.fileOpen},
        {"fileCreate", c.fileCreate},
        {"fileDeviceInfo", c.fileDeviceInfo},
        {"fileRead", c.fileRead},
        {"fileWrite", c.fileWrite},
        {"fileSeek", c.fileSeek},
        {"fileClose", c.fileClose},
        {"extendedError", c.extendedError},
        {"queryDisplay", c.queryDisplay},
        {"putCell", c.putCell},
        {"placeCursor", c.placeCursor},
        {"setCursorShape", c.setCursorShape},
        {"scrollRows", c.scrollRows},
        {"blankRows", c.blankRows},
        {"isConsoleStream", c.isConsoleStream},
        {"writeStdoutByte", c.writeStdoutByte},
        {"readStdinByte", c.readStdinByte},
        {"keyWaiting", c.keyWaiting},
        {"readKeyEvent", c.readKeyEvent},
        {"writeReportText", c.writeReportText},
        {"waitAnyKey", c.waitAnyKey},
        {"checkBreak", c.checkBreak},
    };
}

// Shows a register as its bit pattern: -1 is reported as 65535 instead of a negative number.
uint16_t unsigned16(int16_t value) {
    return static_cast<uint16_t>(value);
}

}  // namespace

nlohmann::ordered_json reportOf(const sim::SimResult& result) {
    nlohmann::ordered_json report;
    // A default-constructed JSON value is null, which marks a run that produced no exit status.
    report["exitStatus"] =
        result.exitStatus ? nlohmann::ordered_json(*result.exitStatus) : nlohmann::ordered_json();
    report["stillWaiting"] = result.stillWaiting;
    report["rtcBytes"] = nlohmann::ordered_json::array();
    // The raw bytes are written as plain numbers, so a packed BCD 0x24 appears as 36, not 24.
    for (const uint8_t byte : result.rtcBytes) {
        report["rtcBytes"].push_back(byte);
    }
    // Created explicitly so that a run without clock calls still reports an empty array.
    report["rtcCalls"] = nlohmann::ordered_json::array();
    for (const Registers& r : result.rtcCalls) {
        report["rtcCalls"].push_back({{"ax", unsigned16(r.ax)},
                                      {"bx", unsigned16(r.bx)},
                                      {"cx", unsigned16(r.cx)},
                                      {"dx", unsigned16(r.dx)},
                                      {"bp", unsigned16(r.bp)},
                                      {"si", unsigned16(r.si)},
                                      {"di", unsigned16(r.di)},
                                      {"flags", unsigned16(r.flags)}});
    }
    report["dosDate"] = dateText(result.dosDate);
    report["dosDateSets"] = nlohmann::ordered_json::array();
    for (const sim::DateSetRequest& set : result.dosDateSets) {
        // Refused requests are listed too, so accepted must be read before taking an entry as a
        // change of date.
        report["dosDateSets"].push_back({{"year", set.year},
                                         {"month", set.month},
                                         {"day", set.day},
                                         {"accepted", set.accepted}});
    }
    // Null means the result holds no state file, while an existing but empty file gives an empty
    // string.
    report["stateFile"] = result.stateFile ? nlohmann::ordered_json(codesAsUtf8(*result.stateFile))
                                           : nlohmann::ordered_json();
    report["screen"] = nlohmann::ordered_json::array();
    for (const std::string& row : result.screen) {
        report["screen"].push_back(codesAsUtf8(row));
    }
    report["cursor"] = {{"row", result.cursorRow},
                        {"column", result.cursorColumn},
                        {"visible", result.cursorVisible}};
    report["stdout"] = codesAsUtf8(result.stdoutBytes);
    report["calls"] = callsOf(result.calls);
    return report;
}
