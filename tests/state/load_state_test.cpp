/*
 * Feeds byte sequences to the loader as the state file and checks what each one gives: a record, a
 * missing state, or a run ended by an error. Each table row gets a drive of its own, and opening,
 * loading and closing happen within one simulated step. Results leave that step through variables
 * captured by reference. Whatever the outcome, no file may stay open afterwards and the file's
 * bytes must be unchanged.
 */
#include <gtest/gtest.h>

#include <optional>

#include "tests/state/state_run.h"

namespace state_testing {

using testing_support::TempDrive;

namespace {

// What a load gives: a record, missing, or the run ends with an error.
struct LoadExpectation {
    // Has a meaning only when `error` is 0; an empty value then stands for a missing state.
    std::optional<StateRecord> record;
    ErrorNumber error;
};

LoadExpectation reads(StateRecord record) {
    return {record, 0};
}
LoadExpectation missing() {
    return {std::nullopt, 0};
}
LoadExpectation fails(ErrorNumber error) {
    return {std::nullopt, error};
}

struct ReadingRow {
    const char* name;
    std::string bytes;
    LoadExpectation expected;
};

// Taking the array by reference keeps its full length, so a NUL inside the text survives; a plain
// conversion from a pointer would stop there. N - 1 leaves out the literal's own terminator. The
// literal passed below is split after \x00 because the escape would otherwise take in the digits
// that follow.
template <std::size_t N>
std::string bytesOf(const char (&text)[N]) {
    return std::string(text, N - 1);
}

std::string withRepeat(std::size_t count, char byte, const std::string& rest) {
    return std::string(count, byte) + rest;
}

// Six items fill the record in order and later ones are ignored. A comma, a blank or a CR ends an
// item, while a bare LF after a digit does not: "2000\n1\n15\n8\n30\n12\n" becomes 200011583012,
// far above the limit of 32767. An empty item counts as 0, so an empty first line shifts the
// values by one and the 12 is never read.
const ReadingRow kReadingRows[] = {
    {"empty file", "", missing()},
    {"only blanks", "     ", fails(kErrorInputPastEnd)},
    {"only CR LF", "\r\n", fails(kErrorInputPastEnd)},
    {"single 1Ah", "\x1A", fails(kErrorInputPastEnd)},
    {"truncated after the day's first digit", kFirstExampleLine.substr(0, 13),
     fails(kErrorInputPastEnd)},
    {"1Ah ends the data", " 2000 , 1 , 15\x1A , 8 , 30 , 12 \r\n", fails(kErrorInputPastEnd)},
    {"written form", kFirstExampleLine, reads(kFirstExample)},
    {"no CR LF at the end", " 2000 , 1 , 15 , 8 , 30 , 12 ", reads(kFirstExample)},
    {"1Ah after the line", kFirstExampleLine + "\x1A garbage", reads(kFirstExample)},
    {"empty line first", "\r\n" + kFirstExampleLine, reads({0, 2000, 1, 15, 8, 30})},
    {"commas alone", "2000,1,15,8,30,12\r\n", reads(kFirstExample)},
    {"blanks alone", "2000 1 15 8 30 12\r\n", reads(kFirstExample)},
    {"two commas", "2000,,1,15,8,30\r\n", reads({2000, 0, 1, 15, 8, 30})},
    {"more values and lines", " 2000 , 1 , 15 , 8 , 30 , 12 , 99 \r\n 7 , 7 \r\n",
     reads(kFirstExample)},
    {"LF line ends with commas", "2000,1,15,8,30,12\n", reads(kFirstExample)},
    {"LF line ends after blanks", "2000 1 15 \n8 30 12 \n", reads(kFirstExample)},
    {"CR alone ends each value", "2000\r1\r15\r8\r30\r12\r", reads(kFirstExample)},
    {"values on LF lines run together", "2000\n1\n15\n8\n30\n12\n", fails(kErrorOverflow)},
    {"CR after LF is dropped", "20\n\r00,1,15,8,30,12\r\n", reads(kFirstExample)},
    {"NUL dropped, TAB kept",
     bytesOf("20\x00"
             "00,1\t5,15,8,30,12\r\n"),
     reads({2000, 15, 15, 8, 30, 12})},
    {"32768", "32768 ,1 ,1 ,1 ,1 ,1 \r\n", fails(kErrorOverflow)},
    {"32768%", "32768% ,1 ,1 ,1 ,1 ,1 \r\n", fails(kErrorTypeMismatch)},
    {"values beyond one buffer", withRepeat(600, ' ', kFirstExampleLine), reads(kFirstExample)},
    {"longest item", withRepeat(32767, '0', ",1,1,1,1,1\r\n"), reads({0, 1, 1, 1, 1, 1})},
    {"item too long", withRepeat(32768, '0', ",1,1,1,1,1\r\n"), fails(kErrorOutOfStringSpace)},
};

}  // namespace

TEST(LoadState, ReadsEachFileAsItsItemsSay) {
    for (const ReadingRow& row : kReadingRows) {
        TempDrive drive;
        drive.writeStateFile(row.bytes);
        // No row expects -7, so a field that the load did not set shows up in the comparison.
        StateRecord record{-7, -7, -7, -7, -7, -7};
        bool loaded = false;
        bool leftOpen = false;
        const auto outcome = runStateStep(configOn(drive), [&] {
            openStateForReading();
            loaded = loadOpenedState(record);
            // Has to be read before closeAllFiles, which empties the list. When the load raises an
            // error, neither this line nor the close is reached.
            leftOpen = !sim::machine().openFiles.empty();
            closeAllFiles();
        });
        SCOPED_TRACE(row.name);
        const LoadExpectation& expected = row.expected;
        if (expected.error != 0) {
            EXPECT_EQ(outcome.status, 255);
            EXPECT_EQ(outcome.error, expected.error);
            EXPECT_EQ(outcome.reported, errorMessage(expected.error));
        } else {
            // -1 means that the step ran to its end without ending the program; an error ends it
            // with 255.
            EXPECT_EQ(outcome.status, -1) << outcome.reported;
            EXPECT_EQ(loaded, expected.record.has_value());
            if (expected.record) {
                EXPECT_EQ(describe(record), describe(*expected.record));
            }
            EXPECT_TRUE(leftOpen) << "the file stays open for the caller's close";
        }
        EXPECT_TRUE(outcome.wellFormedReport);
        // Holds for the error rows too, where the step's own closeAllFiles was skipped.
        EXPECT_TRUE(sim::machine().openFiles.empty());
        EXPECT_EQ(drive.stateFile(), row.bytes) << "reading never changes the file";
    }
}

}  // namespace state_testing
