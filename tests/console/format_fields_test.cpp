/*
 * Checks how numbers are laid out in a template whose # marks are the positions of a field. Each
 * successful render passes a template and its values to formatFields and compares the filled part
 * of the line. Renders that must fail go through a simulated run, which has to end with status
 * 255, and the report is then read from the simulated standard output.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "tests/support/run_helpers.h"

namespace {

// The view borrows the characters, so the string must outlive it, and its length has to fit an
// int16_t.
TextView viewOf(const std::string& text) {
    return TextView{text.data(), static_cast<int16_t>(text.size())};
}

std::string rendered(const std::string& fieldTemplate, const std::vector<int16_t>& values) {
    LineText line{};
    formatFields(viewOf(fieldTemplate), values.data(), static_cast<int16_t>(values.size()), line);
    return std::string(line.data, static_cast<std::size_t>(line.length));
}

// A failing render ends the run; with output redirected the report lands in stdout unprompted.
std::string failureReport(const std::string& fieldTemplate, const std::vector<int16_t>& values) {
    sim::SimConfig config = testing_support::redirectedConfig();
    const int status = testing_support::runStep(config, [&] { rendered(fieldTemplate, values); });
    EXPECT_EQ(status, 255) << "template \"" << fieldTemplate << "\"";
    return sim::machine().stdoutBytes;
}

struct FieldCase {
    int16_t value;
    const char* expected;
};

TEST(FormatFields, RightAlignsAValueOrMarksItWhole) {
    // The minus sign takes a position too: -5 fills both, while -12 needs three characters and so
    // comes out whole behind a percent sign.
    const FieldCase twoPositions[] = {
        {5, " 5"},     {0, " 0"},     {-5, "-5"},          {10, "10"},
        {-12, "%-12"}, {165, "%165"}, {-32768, "%-32768"},
    };
    for (const FieldCase& row : twoPositions) {
        EXPECT_EQ(rendered("##", {row.value}), row.expected) << "two positions, " << row.value;
    }
    const FieldCase fourPositions[] = {
        {0, "   0"},       {2000, "2000"},    {-999, "-999"},    {-1000, "%-1000"},
        {16665, "%16665"}, {-8000, "%-8000"}, {32767, "%32767"},
    };
    for (const FieldCase& row : fourPositions) {
        EXPECT_EQ(rendered("####", {row.value}), row.expected) << "four positions, " << row.value;
    }
}

TEST(FormatFields, RendersTheChangeLine) {
    const std::string changeLine =
        "YEARKEEP.EXE: RTC date changed from ##/##/#### to ##/##/#### [MM/DD/YYYY]";
    ASSERT_EQ(changeLine.size(), 73u);
    EXPECT_EQ(rendered(changeLine, {1, 5, 2094, 1, 5, 2021}),
              "YEARKEEP.EXE: RTC date changed from  1/ 5/2094 to  1/ 5/2021 [MM/DD/YYYY]");
    // The overflowing field shifts the rest of the line to the right.
    EXPECT_EQ(rendered(changeLine, {12, 31, 16665, 12, 31, 2021}),
              "YEARKEEP.EXE: RTC date changed from 12/31/%16665 to 12/31/2021 [MM/DD/YYYY]");
}

TEST(FormatFields, RepeatsTheTemplateOrStopsBeforeTheFirstUnusedField) {
    // With three values, "a##b##c" gives "a 1b 2c" and starts again with "a 3b", stopping before
    // the second field, which has no value left. The text after the last value is still written.
    const struct {
        const char* fieldTemplate;
        std::vector<int16_t> values;
        const char* expected;
    } rows[] = {
        {"[##]", {1, 2, 3}, "[ 1][ 2][ 3]"},
        {"a##b##c", {1, 2, 3}, "a 1b 2ca 3b"},
        {"x##y##z", {7}, "x 7y"},
        {"x##y##z", {}, "x"},
        {"##", {}, ""},
        {"#/#", {1, 2}, "1/2"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(rendered(row.fieldTemplate, row.values), row.expected)
            << "template \"" << row.fieldTemplate << "\" with " << row.values.size() << " values";
    }
}

TEST(FormatFields, ATemplateWithoutAFieldIsAnIllegalFunctionCall) {
    // A period alone makes no field. The rfind with position 0 tests only the start of the report,
    // because the address that follows is not known here.
    for (const char* fieldTemplate : {"", "YEARKEEP.EXE: no field. here"}) {
        EXPECT_EQ(failureReport(fieldTemplate, {1}).rfind("\r\nIllegal function call in ", 0), 0u)
            << "template \"" << fieldTemplate << "\"";
    }
}

TEST(FormatFields, ALineBeyondTheLineCapacityIsOutOfStringSpace) {
    const std::vector<int16_t> fillsTheLine(85, 100);  // 85 fields of three positions: 255
    EXPECT_EQ(rendered("###", fillsTheLine).size(), 255u);

    std::vector<int16_t> oneMore = fillsTheLine;
    // The 86th field would bring the line to 258 characters.
    oneMore.push_back(100);
    EXPECT_EQ(failureReport("###", oneMore).rfind("\r\nOut of string space in ", 0), 0u);
    // A single value is enough to fail when its run of marks is 256 long, so the limit does not
    // depend on the number of values.
    EXPECT_EQ(failureReport(std::string(256, '#'), {1}).rfind("\r\nOut of string space in ", 0),
              0u);
}

}  // namespace
