/*
 * Checks the conversion of text to a 16-bit integer against tables of worked cases and against an
 * independent host reference. A conversion runs as a step on the simulated machine, because an
 * overflow or a type mismatch ends the run instead of returning; coreOutcome turns either ending
 * into an Outcome that can be compared. The tables go through expectRows, which holds the core and
 * the reference to the same expected result. Only after that does the last test use the reference
 * as the judge of random texts, which TextMaker builds from a fixed seed.
 */
#include "state/text_to_integer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "console/error_numbers.h"
#include "platform/sim/sim_machine.h"
#include "tests/support/number_reference.h"
#include "tests/support/run_helpers.h"

using number_reference::describe;
using number_reference::Outcome;

namespace {

// Error 0 marks a conversion that returned. The two failures below carry the number 0, so outcomes
// can be compared as a whole.
Outcome value(int number) {
    return Outcome{0, number};
}
const Outcome kOverflow{kErrorOverflow, 0};
const Outcome kTypeMismatch{kErrorTypeMismatch, 0};

// Standard output redirected: an error report ends the run at once, without the key prompt.
// Nothing reaches the screen, so one short row keeps the machine's reset cheap.
sim::SimConfig reportingConfig() {
    sim::SimConfig config = testing_support::redirectedConfig();
    config.columns = 40;
    config.rows = 1;
    return config;
}

// Converts the text in a buffer of exactly its length, so that a read past the end shows under
// AddressSanitizer, and tells the value or the error the report names.
Outcome coreOutcome(const std::string& text) {
    // Static, so that the configuration is built once and not again for each of the many thousand
    // texts of the random test.
    static const sim::SimConfig config = reportingConfig();
    // For an empty text the vector's data() may be null, so the core must not read through the
    // pointer when the length is 0.
    const std::vector<char> buffer(text.begin(), text.end());
    int16_t result = 0;
    const int status = testing_support::runStep(config, [&] {
        result = textToInteger(TextView{buffer.data(), static_cast<int16_t>(buffer.size())});
    });
    // The result is valid only when the step returned. After an error it still holds the 0 it
    // started with, which must not be taken for a value.
    if (status == -1) {
        return value(result);
    }
    const ErrorNumber error = testing_support::reportedError(status);
    // These are the two errors a text may cause. Another ending fails the test at once and prints
    // the report, and the -1 returned below matches no outcome in the tables.
    if (error == kErrorOverflow || error == kErrorTypeMismatch) {
        return Outcome{error, 0};
    }
    const std::string& report = sim::machine().stdoutBytes;
    ADD_FAILURE() << "unexpected end of the run, status " << status << ", report " << report;
    return Outcome{-1, 0};
}

struct Row {
    std::string text;
    Outcome expected;
};

// Makes a text readable in a failure message: tabs and line ends get names, and a long text is cut
// after 60 characters. The count at the end is that of the full text, so a row of thousands of
// zeros can still be recognized.
std::string shown(const std::string& text) {
    std::string out;
    for (char c : text.size() > 60 ? text.substr(0, 60) + "..." : text) {
        out += c == '\t'   ? std::string("<TAB>")
               : c == '\n' ? "<LF>"
               : c == '\r' ? "<CR>"
                           : std::string(1, c);
    }
    return "\"" + out + "\" (" + std::to_string(text.size()) + " characters)";
}

// Every row holds for the core and for the host reference alike, which keeps the reference
// honest for the comparison over random texts.
void expectRows(const std::vector<Row>& rows) {
    // The outcomes are compared in their described form, so a failure prints both in words.
    for (const Row& row : rows) {
        EXPECT_EQ(describe(coreOutcome(row.text)), describe(row.expected)) << shown(row.text);
        EXPECT_EQ(describe(number_reference::convert(row.text)), describe(row.expected))
            << "reference, " << shown(row.text);
    }
}

}  // namespace

// Blanks, tabs and line feeds inside a number are skipped, so "- 2 0 0 0" is -2000. The range is
// judged after the exponent is applied: 327670D-1 is 32767 and fits, although its digits alone
// would not.
TEST(TextToInteger, ReadsItemsAsTheFileHoldsThem) {
    expectRows({
        {"2000", value(2000)},
        {"-5", value(-5)},
        {"+7", value(7)},
        {"1E3", value(1000)},
        {"1d3", value(1000)},
        {"12abc", value(12)},
        {"abc", value(0)},
        {"", value(0)},
        {"20\t00", value(2000)},
        {"20\n00", value(2000)},
        {" \t\n 42", value(42)},
        {"- 2 0 0 0", value(-2000)},
        {"32767", value(32767)},
        {"-32768", value(-32768)},
        {"00000000000000032767", value(32767)},
        {"32768", kOverflow},
        {"-32769", kOverflow},
        {"1E5", kOverflow},
        {"3276.7E1", value(32767)},
        {"327670D-1", value(32767)},
        {"-0", value(0)},
    });
}

// What was read up to the stop still counts: "1.2.3" is 1.2 and gives 1, and "1E5.3" is 100000 and
// overflows. An exponent without digits counts as zero, so "1E+-3" is 1. A text with no number at
// its start gives 0 and no error.
TEST(TextToInteger, EndsTheNumberAtTheFirstCharacterThatCannotContinueIt) {
    expectRows({
        {"1.2.3", value(1)},
        {"12-3", value(12)},
        {"12,5", value(12)},
        {"1E2E3", value(100)},
        {"1E+-3", value(1)},
        {"1E", value(1)},
        {"7e+", value(7)},
        {"1E 2", value(100)},
        {"1E5.3", kOverflow},
        {"4.6x", value(5)},
        {"x5", value(0)},
        {"--5", value(0)},
        {"+", value(0)},
        {".", value(0)},
        {"E5", value(0)},
        {".5", value(0)},
        {".51", value(1)},
        {"\r5", value(0)},  // CR can stand inside a number, but not ahead of it
    });
}

// There are two roundings, and their order shows. The text first becomes the nearest double:
// 1.4999999999999999 becomes 1.5, which then goes to the even 2. The range is checked last:
// -32768.5 goes to the even -32768 and fits, while 32767.5 goes to 32768 and overflows.
TEST(TextToInteger, RoundsThroughTheNearestDoubleThenHalfToEven) {
    expectRows({
        {"1999.5", value(2000)},
        {"2000.5", value(2000)},
        {"2.5", value(2)},
        {"3.5", value(4)},
        {"-2.5", value(-2)},
        {"0.5", value(0)},
        {"-1.5", value(-2)},
        {"32767.5", kOverflow},
        {"-32768.5", value(-32768)},
        {"-32768.6", kOverflow},
        {"32767.4", value(32767)},
        {"25E-1", value(2)},
        {"0.25E1", value(2)},
        // The nearest double of these is the half itself, or lies beyond it.
        {"2.5000000000000001", value(2)},
        {"2.500000000000001", value(3)},
        {"0.49999999999999999", value(0)},
        {"0.4999999999999999", value(0)},
        {"1.4999999999999999", value(2)},
        {"32767.499999999999", kOverflow},
        {"32767.49999999999", value(32767)},
        {"-32768.500000000001", value(-32768)},
        {"-32768.50000000001", kOverflow},
        {"65535.9999999999999", kOverflow},
        // A half and a half unit of the double's last place: a tie between two doubles, which
        // goes to the even one, the half; the smallest excess makes it the upper double.
        {"2.5000000000000002220446049250313080847263336181640625", value(2)},
        {"2.50000000000000022204460492503130808472633361816406250000001", value(3)},
        {"-32768.50000000000363797880709171295166015625", value(-32768)},
        {"-32768.500000000003637978807091712951660156250000001", kOverflow},
        {"0.2499999999999999999", value(0)},
    });
}

// The suffix picks the type that is checked first, and a text that does not fit it is a type
// mismatch. Only then must the value fit 16 bits: 40000& is a valid long and overflows, while
// 32768% already fails its own type. For "@" the decimals count as written, so 1.00000@ fails for
// its fifth decimal although it equals 1.
TEST(TextToInteger, ChecksTheTypeSuffixBeforeTheRange) {
    expectRows({
        {"2000%", value(2000)},
        {"2000!", value(2000)},
        {"2000.4#", value(2000)},
        {"32768%", kTypeMismatch},
        {"-32768%", value(-32768)},
        {"-32769%", kTypeMismatch},
        {"1.5%", kTypeMismatch},
        {"1E2%", kTypeMismatch},
        {"1.%", kTypeMismatch},
        {"12 %", value(12)},
        {"1.5 %", kTypeMismatch},
        {"12%x", value(12)},
        {"40000&", kOverflow},
        {"2147483647&", kOverflow},
        {"2147483648&", kTypeMismatch},
        {"-2147483648&", kOverflow},
        {"-2147483649&", kTypeMismatch},
        {"1.5&", kTypeMismatch},
        {"1.5@", value(2)},
        {"2.5@", value(2)},
        {"1.2345@", value(1)},
        {"1.23456@", kTypeMismatch},
        {"1.00000@", kTypeMismatch},
        {"1E1@", kTypeMismatch},
        {"922337203685477.5807@", kOverflow},
        {"922337203685477.5808@", kTypeMismatch},
        {"-922337203685477.5808@", kOverflow},
        {"-922337203685477.5809@", kTypeMismatch},
        {"0000922337203685477.58@", kOverflow},
        {"9223372036854775807@", kTypeMismatch},
        {"1E400#", kOverflow},
        {"1E400%", kTypeMismatch},
        {"0%", value(0)},
        {std::string(50, '0') + "7%", value(7)},
    });
}

// Up to 16 bits the pattern is taken as a signed 16-bit number, so &HFFFF is -1; a longer one is
// taken as 32 bits. &HFFFF8000 is therefore -32768 and fits, while &HFFFF7FFF is -32769 and
// overflows. Leading zeros do not count toward the width. Unlike in a decimal number, a blank ends
// the digits: "&H7 D0" gives 7.
TEST(TextToInteger, ReadsHexadecimalAndOctalAsTwosComplementPatterns) {
    expectRows({
        {"&H7D0", value(2000)},
        {"&O3720", value(2000)},
        {"&3720", value(2000)},
        {"&h7d0", value(2000)},
        {"&o17", value(15)},
        {"&HFFFF", value(-1)},
        {"&H0000FFFF", value(-1)},
        {"&O177777", value(-1)},
        {"&H8000", value(-32768)},
        {"&H7FFF", value(32767)},
        {"&H10000", kOverflow},
        {"&HFFFF8000", value(-32768)},
        {"&HFFFF7FFF", kOverflow},
        {"&HFFFFFFFF", value(-1)},
        {"&H100000000", kOverflow},
        {"&H" + std::string(40, '0') + "12", value(18)},
        {"&O37777777777", value(-1)},
        {"&O40000000000", kOverflow},
        {"&", value(0)},
        {"&H", value(0)},
        {"&Hxyz", value(0)},
        {"&8", value(0)},
        {"&H12G", value(18)},
        {"&H7 D0", value(7)},
        {"  &H10", value(16)},
        {"&HFFFF%", value(-1)},
        {"&H10000%", kTypeMismatch},
        {"&H10000&", kOverflow},
        {"&HFFFFFFFF!", value(-1)},
    });
}

// Some exponents here are too long for a 64-bit integer, so their digits cannot simply be added
// up. A zero mantissa stays 0 whatever the exponent, and a value too small for a double becomes 0
// without an error.
TEST(TextToInteger, OverflowsBeyondTheDoubleRangeAndUnderflowsToZero) {
    expectRows({
        {"1.7976931348623158E308", kOverflow},
        {"1.7976931348623159E308", kOverflow},
        {"1E309", kOverflow},
        {"-1E999999999", kOverflow},
        {"1E99999999999999999999", kOverflow},
        {"1E-400", value(0)},
        {"-1E-999999999", value(0)},
        {"0E999999999", value(0)},
        {"4.9E-324", value(0)},
    });
}

TEST(TextToInteger, ReadsLongMantissasExactly) {
    const std::string zeros(5000, '0');
    expectRows({
        {"1" + zeros, kOverflow},
        {zeros + "32767", value(32767)},
        {"0." + zeros + "1", value(0)},
        {"2." + std::string(5000, '4'), value(2)},
        {"2.5" + zeros, value(2)},
        {"2.5" + zeros + "1", value(2)},  // its nearest double is 2.5
        {"2.50000000000001" + zeros + "1", value(3)},
        {"1" + std::string(4000, '0') + "E-4000", value(1)},
        {"35" + zeros + "E-5001", value(4)},
        {"3276" + std::string(3000, '9') + "E-2999", kOverflow},
        {"0." + zeros + "32767E5005", value(32767)},
        {"0." + std::string(30000, '9') + "%", kTypeMismatch},
    });
}

// The pieces of each row add up to exactly the longest length, for example 2 + (longest - 3) + 1
// for the one ending in "#". Keep that sum when changing a row.
TEST(TextToInteger, ReadsTextsOfTheLongestLength) {
    const int longest = kMaxTextLength;
    expectRows({
        {std::string(longest - 5, ' ') + "12345", value(12345)},
        {std::string(longest, ' '), value(0)},
        {std::string(longest - 5, '0') + "12345", value(12345)},
        {"2." + std::string(longest - 3, '5') + "#", value(3)},
        {"1" + std::string(longest - 1, '0'), kOverflow},
        {"&H" + std::string(longest - 6, '0') + "FFFF", value(-1)},
        {"1" + std::string(longest - 3, '\t') + "2%", value(12)},
    });
}

// The buffer goes on with more digits, so reading too far gives a different result: length 5 must
// give 12345, while the full 1234567 would overflow.
TEST(TextToInteger, ReadsNothingPastTheTextsLength) {
    const char text[] = "1234567&H";
    const struct {
        int16_t length;
        int expected;
    } rows[] = {{0, 0}, {1, 1}, {4, 1234}, {5, 12345}};
    for (const auto& row : rows) {
        // A value that no row expects, so a result that was not assigned cannot pass, above all in
        // the row expecting 0.
        int16_t result = -99;
        EXPECT_EQ(testing_support::runStep(reportingConfig(),
                                           [&] {
                                               result = textToInteger(TextView{text, row.length});
                                           }),
                  -1);
        EXPECT_EQ(result, row.expected) << "length " << row.length;
    }
}

namespace {

// Texts from an alphabet biased toward the number grammar, in a few shapes: loose characters,
// decimal numbers with blanks and suffixes, values close to a half, and "&" numbers.
class TextMaker {
  public:
    std::string make() {
        switch (pick(5)) {
            case 0:
                return loose(pick(16));
            case 1:
                return decimal();
            case 2:
                return nearHalf();
            case 3:
                return radix();
            default:
                return loose(pick(3)) + decimal() + loose(pick(3));
        }
    }

  private:
    // A fixed seed, so that the same build draws the same texts in each run and a mismatch can be
    // repeated. The draws share this one generator, so an added or removed draw changes the texts
    // that follow.
    std::mt19937 random_{20240611u};

    // Gives 0 to count - 1. The count must not be 0, since the remainder would be undefined;
    // digits therefore passes most + 1, which also makes most itself possible.
    unsigned pick(unsigned count) { return static_cast<unsigned>(random_() % count); }
    char from(const std::string& set) { return set[pick(static_cast<unsigned>(set.size()))]; }

    std::string loose(unsigned length) {
        // Characters are drawn by position, so repeating one makes it more frequent. That is why
        // the digits, the point and the exponent letters appear several times.
        static const std::string alphabet =
            "0123456789012345678901234.....EEDDedd++--&&&HhOo    \t\n\r!#%@&AFfxZ,";
        std::string text;
        for (unsigned i = 0; i < length; ++i) {
            text += from(alphabet);
        }
        return text;
    }
    std::string maybeBlank() { return pick(6) == 0 ? std::string(1, from(" \t\n\r")) : ""; }
    // May return no digits at all, which yields texts such as a lone sign, a bare point or an
    // exponent without digits.
    std::string digits(unsigned most) {
        std::string text;
        for (unsigned count = pick(most + 1); count > 0; --count) {
            // A zero comes up in about 4 of 10 draws, 1/3 + 2/3 * 1/10, which gives many leading
            // and trailing zeros.
            text += from(pick(3) == 0 ? "0" : "0123456789");
            text += maybeBlank();
        }
        return text;
    }
    std::string suffix() { return pick(3) == 0 ? std::string(1, from("!#%&@")) : ""; }

    std::string decimal() {
        std::string text = std::string(pick(3), ' ');
        if (pick(2) == 0)
            text += from("+-") + maybeBlank();
        // One time in four up to 25 digits are allowed, more than a double can hold exactly, so
        // the rounding to the nearest double is exercised too.
        text += digits(pick(4) == 0 ? 25 : 6);
        if (pick(2) == 0)
            text += "." + maybeBlank() + digits(pick(4) == 0 ? 25 : 5);
        if (pick(3) == 0) {
            text += from("EeDd") + maybeBlank();
            if (pick(2) == 0)
                text += from("+-");
            // Up to 12 exponent digits now and then, which is far beyond the range of a double in
            // both directions.
            text += digits(pick(8) == 0 ? 12 : 3);
        }
        return text + maybeBlank() + suffix();
    }

    // Random digits would seldom land near a half, where a small error in the rounding changes the
    // result, so these texts are built there on purpose.
    std::string nearHalf() {
        static const char* const tails[] = {"5",
                                            "49999999999999999",
                                            "4999999999999999",
                                            "50000000000000001",
                                            "5000000000000001",
                                            "499999999999",
                                            "500000000001"};
        // Either 0 to 7, where even and odd neighbours alternate, or 32760 to 32775, which spans
        // the limits of the range.
        std::string integer = std::to_string(pick(2) == 0 ? pick(8) : 32760 + pick(16));
        std::string fraction = tails[pick(7)];
        // Trailing zeros lengthen the text without changing its value. In the exponent form they
        // are part of fraction.size(), so the point still moves by the right amount: 7 and "50"
        // become 750E-2, which is 7.5.
        fraction += std::string(pick(3) == 0 ? pick(20) : 0, '0');
        std::string text = (pick(2) == 0 ? "-" : "") + integer;
        if (pick(3) == 0) {
            // The same value written with the point moved into the exponent.
            text += fraction + "E-" + std::to_string(fraction.size());
        } else {
            text += "." + fraction;
        }
        return text + suffix();
    }

    std::string radix() {
        std::string text = "&" + std::string(1, from("HhOo"));
        // Without its letter the number starts with a bare "&", which is read as octal.
        if (pick(4) == 0)
            text.pop_back();
        // Up to 12 digits, more than the 8 hexadecimal or 11 octal digits that fill 32 bits. Octal
        // numbers draw from the hexadecimal digits as well, so they often end early at a digit
        // that is not theirs.
        for (unsigned count = pick(13); count > 0; --count) {
            text += from("0123456789ABCDEFabcdef0F");
        }
        return text + suffix() + loose(pick(2));
    }
};

}  // namespace

TEST(TextToInteger, AgreesWithTheHostReferenceOnRandomTexts) {
    TextMaker maker;
    int mismatches = 0;
    // Stops after ten mismatches, so that one broken rule does not fill the log with thousands of
    // messages.
    for (int i = 0; i < 300000 && mismatches < 10; ++i) {
        const std::string text = maker.make();
        const Outcome expected = number_reference::convert(text);
        const Outcome actual = coreOutcome(text);
        if (!(actual == expected)) {
            ++mismatches;
            ADD_FAILURE() << shown(text) << ": core gives " << describe(actual) << ", reference "
                          << describe(expected);
        }
    }
}
