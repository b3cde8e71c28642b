/*
 * Exercises reading, setting and changing the year of the operating system's date on a simulated
 * PC. Each date case runs as a step on a machine given a starting date, and the status tells a
 * normal finish (-1) from an error end (255). The machine is inspected after the step for the date
 * it holds and the requests it received. That separates a text refused by the parsing, which
 * leaves no request, from a date refused by the system, which leaves one request marked as not
 * accepted.
 */
#include "clock/dos_date.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/sim/sim_machine.h"
#include "tests/support/run_helpers.h"

namespace {

sim::SimConfig dosShowing(SystemDate date) {
    sim::SimConfig config = testing_support::redirectedConfig();
    config.dosDate = date;
    return config;
}

// The field holds the ten characters without a terminating zero. The copy takes the full size of
// the field whatever the literal's length, so a shorter literal would be read past its end.
DosDateText dateText(const char* text) {
    DosDateText date{};
    std::memcpy(date.data, text, sizeof date.data);
    return date;
}

std::string textOf(const DosDateText& date) {
    return std::string(date.data, sizeof date.data);
}

// Uses the same layout as the text from readDosDate, so the results of the two overloads can be
// compared directly.
std::string textOf(SystemDate date) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", date.month, date.day, date.year);
    return text;
}

bool sameDate(SystemDate a, SystemDate b) {
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

TEST(TextToNumber, GivesTheValueOfFourDigits) {
    struct Case {
        const char* text;
        int32_t expected;
    };
    const Case cases[] = {
        {"2001", 2001}, {"1980", 1980}, {"0085", 85}, {"0000", 0}, {"9999", 9999}};
    for (const Case& c : cases) {
        // The view's length of 4 leaves out the literal's terminating zero. Leading zeros do not
        // change the base: "0085" is decimal 85.
        EXPECT_EQ(textToNumber(TextView{c.text, 4}), c.expected) << c.text;
    }
}

// The captured text is 03-07-2094; the new text is its month and day and the digits of the new
// year, which the parsing and then the system judge.
TEST(AdjustDosDate, OutcomeByNewYear) {
    struct Case {
        int16_t newYear;
        bool requested;  // whether the text parsed, so that the system was asked at all
        int requestedYear;
        bool accepted;
    };
    // At most four digits of the new year are used: 19800 asks for 1980 and 10000 for 1000. One or
    // two digits count from 1900, so 0 asks for 1900 and 80 for 1980. Three digits or a minus sign
    // do not parse. Of the years that parse, the simulated system takes 1980 to 2099.
    const Case cases[] = {
        {-32768, false, 0, false},  {-1, false, 0, false},      {0, true, 1900, false},
        {9, true, 1909, false},     {10, true, 1910, false},    {79, true, 1979, false},
        {80, true, 1980, true},     {99, true, 1999, true},     {100, false, 0, false},
        {999, false, 0, false},     {1000, true, 1000, false},  {1979, true, 1979, false},
        {1980, true, 1980, true},   {2001, true, 2001, true},   {2099, true, 2099, true},
        {2100, true, 2100, false},  {9999, true, 9999, false},  {10000, true, 1000, false},
        {19799, true, 1979, false}, {19800, true, 1980, true},  {20999, true, 2099, true},
        {21000, true, 2100, false}, {32767, true, 3276, false},
    };
    const SystemDate captured{2094, 3, 7};
    for (const Case& c : cases) {
        const std::string row = "newYear " + std::to_string(c.newYear);
        bool changed = false;
        std::string textAfter;
        const int status = testing_support::runStep(dosShowing(captured), [&] {
            changed = adjustDosDate(dateText("03-07-2094"), c.newYear);
            // A refused date ends the step inside adjustDosDate, so this read is reached just for
            // accepted rows; for the others textAfter stays empty and is not checked.
            textAfter = textOf(readDosDate());
        });
        const sim::SimMachine& m = sim::machine();
        if (c.accepted) {
            EXPECT_EQ(status, -1) << row;
            EXPECT_TRUE(changed) << row;
            EXPECT_EQ(textAfter, "03-07-" + std::to_string(c.requestedYear)) << row;
        } else {
            EXPECT_EQ(status, 255) << row;
            EXPECT_TRUE(testing_support::endedWithError(status, kErrorIllegalFunctionCall)) << row;
            EXPECT_TRUE(sameDate(m.dosDate, captured)) << row << ": " << textOf(m.dosDate);
        }
        // With no request recorded, the refusal came from the parsing. The row must stop here,
        // since there is no first request to look at.
        if (!c.requested) {
            EXPECT_EQ(m.calls.setSystemDate, 0) << row;
            continue;
        }
        ASSERT_EQ(m.dosDateSets.size(), 1u) << row;
        const sim::DateSetRequest& request = m.dosDateSets[0];
        EXPECT_EQ(request.year, c.requestedYear) << row;
        // Month and day must be those of the captured text, whatever the new year is.
        EXPECT_EQ(request.month, 3) << row;
        EXPECT_EQ(request.day, 7) << row;
        EXPECT_EQ(request.accepted, c.accepted) << row;
    }
}

TEST(AdjustDosDate, SameYearLeavesTheDateAlone) {
    struct Case {
        const char* captured;
        int16_t newYear;
    };
    // The comparison is by value: a year text of 0085 is the year 85.
    const Case cases[] = {{"03-07-2001", 2001}, {"12-31-1999", 1999}, {"03-07-0085", 85}};
    // The system's date differs from all the captured texts, so a comparison with the system's
    // year instead of the captured one would show up as a request.
    for (const Case& c : cases) {
        // Starts as true so that the false expected below must come from the call itself.
        bool changed = true;
        const int status = testing_support::runStep(dosShowing(SystemDate{2005, 6, 15}), [&] {
            changed = adjustDosDate(dateText(c.captured), c.newYear);
        });
        const sim::SimMachine& m = sim::machine();
        EXPECT_EQ(status, -1) << c.captured;
        EXPECT_FALSE(changed) << c.captured;
        EXPECT_EQ(m.calls.getSystemDate, 0) << c.captured;
        EXPECT_EQ(m.calls.setSystemDate, 0) << c.captured;
        EXPECT_TRUE(m.dosDateSets.empty()) << c.captured;
    }
}

// The day is not moved to 28 February or 1 March. The request goes out as 29 February 2001, the
// system turns it down, and the old date stays in place.
TEST(AdjustDosDate, LeapDayIntoAYearWithoutOneIsRefused) {
    const SystemDate leapDay{2000, 2, 29};
    const int status = testing_support::runStep(
        dosShowing(leapDay), [&] { adjustDosDate(dateText("02-29-2000"), 2001); });
    const sim::SimMachine& m = sim::machine();
    EXPECT_EQ(status, 255);
    EXPECT_TRUE(testing_support::endedWithError(status, kErrorIllegalFunctionCall));
    ASSERT_EQ(m.dosDateSets.size(), 1u);
    EXPECT_EQ(m.dosDateSets[0].year, 2001);
    EXPECT_EQ(m.dosDateSets[0].month, 2);
    EXPECT_EQ(m.dosDateSets[0].day, 29);
    EXPECT_FALSE(m.dosDateSets[0].accepted);
    EXPECT_TRUE(sameDate(m.dosDate, leapDay)) << textOf(m.dosDate);
}

TEST(SetDosDate, ParsesFromTheLeftAndLetsTheSystemJudge) {
    struct Case {
        const char* text;
        bool requested;  // the text parsed and the system was asked for year, month, day
        int year, month, day;
        bool accepted;
    };
    // Month and day take one or two digits, and "-" and "/" can be mixed. Parsing stops after four
    // year digits, so "20011" gives 2001 and later text does no harm. A year of two digits or
    // fewer is added to 1900: "85" gives 1985, and a missing year after the second separator gives
    // 1900. Month 13 or day 0 still parses and is left to the system to refuse.
    const Case cases[] = {
        {"03-07-2001", true, 2001, 3, 7, true},    {"3/7/2001", true, 2001, 3, 7, true},
        {"3-7-2001", true, 2001, 3, 7, true},      {"3/07-2001", true, 2001, 3, 7, true},
        {"03-07-20011", true, 2001, 3, 7, true},   {"03-07-2001 later", true, 2001, 3, 7, true},
        {"03-07-85", true, 1985, 3, 7, true},      {"03-07-5", true, 1905, 3, 7, false},
        {"03-07-01", true, 1901, 3, 7, false},     {"03-07-", true, 1900, 3, 7, false},
        {"03-07-201", false, 0, 0, 0, false},      {"03-07-2x01", false, 0, 0, 0, false},
        {"03-07-20x1", false, 0, 0, 0, false},     {"03.07.2001", false, 0, 0, 0, false},
        {"03-07--5", false, 0, 0, 0, false},       {"", false, 0, 0, 0, false},
        {"031-07-2001", false, 0, 0, 0, false},    {"-03-07-2001", false, 0, 0, 0, false},
        {"03-07", false, 0, 0, 0, false},          {"03", false, 0, 0, 0, false},
        {"13-07-2001", true, 2001, 13, 7, false},  {"00-07-2001", true, 2001, 0, 7, false},
        {"02-00-2001", true, 2001, 2, 0, false},   {"04-31-2001", true, 2001, 4, 31, false},
        {"02-29-2001", true, 2001, 2, 29, false},  {"02-29-2000", true, 2000, 2, 29, true},
        {"12-31-1979", true, 1979, 12, 31, false}, {"01-01-1980", true, 1980, 1, 1, true},
        {"12-31-2099", true, 2099, 12, 31, true},  {"01-01-2100", true, 2100, 1, 1, false},
    };
    // Equals none of the dates in the table, so an accepted row must really change the date and a
    // refused row must leave this one.
    const SystemDate before{2005, 6, 15};
    for (const Case& c : cases) {
        const std::string row = std::string("\"") + c.text + "\"";
        const int status = testing_support::runStep(dosShowing(before), [&] {
            setDosDate(TextView{c.text, static_cast<int16_t>(std::strlen(c.text))});
        });
        const sim::SimMachine& m = sim::machine();
        if (c.accepted) {
            EXPECT_EQ(status, -1) << row;
            EXPECT_TRUE(
                sameDate(m.dosDate, SystemDate{int16_t(c.year), int16_t(c.month), int16_t(c.day)}))
                << row << ": " << textOf(m.dosDate);
        } else {
            EXPECT_EQ(status, 255) << row;
            EXPECT_TRUE(testing_support::endedWithError(status, kErrorIllegalFunctionCall)) << row;
            EXPECT_TRUE(sameDate(m.dosDate, before)) << row << ": " << textOf(m.dosDate);
        }
        if (!c.requested) {
            EXPECT_EQ(m.calls.setSystemDate, 0) << row;
            continue;
        }
        ASSERT_EQ(m.dosDateSets.size(), 1u) << row;
        const sim::DateSetRequest& request = m.dosDateSets[0];
        EXPECT_EQ(request.year, c.year) << row;
        EXPECT_EQ(request.month, c.month) << row;
        EXPECT_EQ(request.day, c.day) << row;
        EXPECT_EQ(request.accepted, c.accepted) << row;
    }
}

// Gregorian rule, worked out apart from the code under test: 2000 is a leap year because 400
// divides it, 2100 is not. The month must be 1 to 12, as it indexes the table.
int daysInMonth(int year, int month) {
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int days[12] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return days[month - 1];
}

TEST(ReadDosDate, EveryDayReadsAsTenCharactersThatSetTheSameDate) {
    long daysSeen = 0;
    // All dates share one step, and the simulated date is replaced directly for each. The first
    // mismatch leaves the step, so one fault does not produce thousands of messages.
    const int status = testing_support::runStep(dosShowing(SystemDate{1980, 1, 1}), [&] {
        sim::SimMachine& m = sim::machine();
        for (int year = 1980; year <= 2099; ++year) {
            for (int month = 1; month <= 12; ++month) {
                for (int day = 1; day <= daysInMonth(year, month); ++day) {
                    const SystemDate date{int16_t(year), int16_t(month), int16_t(day)};
                    m.dosDate = date;
                    const DosDateText text = readDosDate();
                    if (textOf(text) != textOf(date)) {
                        ADD_FAILURE() << textOf(date) << " read as " << textOf(text);
                        return;
                    }
                    // Wipes the date between reading and setting; without this the comparison
                    // below would pass even if setDosDate did nothing.
                    m.dosDate = SystemDate{0, 0, 0};
                    setDosDate(text.view());
                    if (!sameDate(m.dosDate, date)) {
                        ADD_FAILURE() << textOf(date) << " set back as " << textOf(m.dosDate);
                        return;
                    }
                    ++daysSeen;
                }
            }
        }
    });
    EXPECT_EQ(status, -1);
    // 1980 to 2099 is 120 years, with 30 leap days from 1980 to 2096. The count, 43830, shows that
    // the loops ran to their end.
    EXPECT_EQ(daysSeen, 120 * 365 + 30);
}

}  // namespace
