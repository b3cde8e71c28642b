// The settings file's lines: what a person writes there, and what is refused with the file's
// name and the line's number.
#include "platform/posix/settings_file.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using posix::readSettingsText;
using posix::settingNamed;
using posix::SettingsText;

// Checks how settings text becomes names, values and line numbers, or a single error text. The
// first two tests hand strings to readSettingsText with a path that serves as the name in its
// errors, so they need no file; settingNamed then looks up one name in the result. The last test
// goes through readSettingsFile with real paths, where a missing file and one of the wrong kind
// must come out differently.
TEST(SettingsFile, ReadsTheLinesAPersonWrites) {
    struct Case {
        const char* name;
        const char* text;
        const char* window;  // the value of YEARKEEP_VALID_YEARS, nullptr for none
        int line;
    };
    // Blanks and one pair of quotes around a value are taken off, while a # within a word or
    // within quotes stays. The value "2021-2093#x" is read without an error, so the reader does
    // not judge whether a window of years makes sense.
    const Case cases[] = {
        {"empty", "", nullptr, 0},
        {"the shipped file's form",
         "# a comment\n\n#YEARKEEP_STATE_DIR=/x\nYEARKEEP_VALID_YEARS=2021-2093\n", "2021-2093", 4},
        {"blanks around", "  YEARKEEP_VALID_YEARS = 2021-2093  \n", "2021-2093", 1},
        {"double quotes", "YEARKEEP_VALID_YEARS=\"2021-2093\"\n", "2021-2093", 1},
        {"single quotes", "YEARKEEP_VALID_YEARS='2021-2093'\n", "2021-2093", 1},
        {"CR LF lines", "# x\r\nYEARKEEP_VALID_YEARS=2021-2093\r\n", "2021-2093", 2},
        {"no line end", "YEARKEEP_VALID_YEARS=2021-2093", "2021-2093", 1},
        {"an empty value, which counts as unset", "YEARKEEP_VALID_YEARS=\n", "", 1},
        {"an indented comment", "   # YEARKEEP_VALID_YEARS=1\n", nullptr, 0},
        {"a comment as an environment file has it", "; a comment\nYEARKEEP_VALID_YEARS=2021-2093\n",
         "2021-2093", 2},
        {"a byte order mark before the first line", "\xef\xbb\xbfYEARKEEP_VALID_YEARS=2021-2093\n",
         "2021-2093", 1},
        {"a byte order mark before a comment", "\xef\xbb\xbf# x\nYEARKEEP_VALID_YEARS=2021-2093\n",
         "2021-2093", 2},
        {"a # inside a word of the value", "YEARKEEP_VALID_YEARS=2021-2093#x\n", "2021-2093#x", 1},
        {"a # inside quotes", "YEARKEEP_VALID_YEARS=\"2021-2093 # x\"\n", "2021-2093 # x", 1},
    };
    for (const Case& c : cases) {
        const SettingsText file = readSettingsText(c.text, "/etc/default/yearkeep");
        EXPECT_EQ(file.error, "") << c.name;
        const posix::Setting* window = settingNamed(file, "YEARKEEP_VALID_YEARS");
        // No setting is a null pointer, while "YEARKEEP_VALID_YEARS=" gives a setting whose value
        // is empty. The two must stay apart, as the empty one still has a line number.
        if (c.window == nullptr) {
            EXPECT_EQ(window, nullptr) << c.name;
            continue;
        }
        // Ends the whole test on a null pointer, as the next lines read through it; the other
        // checks let the remaining rows run.
        ASSERT_NE(window, nullptr) << c.name;
        EXPECT_EQ(window->value, c.window) << c.name;
        EXPECT_EQ(window->line, c.line) << c.name;
    }
}

TEST(SettingsFile, RefusesAMalformedLineNamingTheFileAndTheLine) {
    struct Case {
        const char* text;
        const char* error;
    };
    // All that stands before the = is the name, so "export YEARKEEP_VALID_YEARS" is unknown as a
    // whole. After a closing quote, " b" is refused as text but " # where" as a comment. The byte
    // order mark is in the error as raw bytes here, and the command's own output shows it as
    // \xEF\xBB\xBF, so the escaping belongs to the printing and not to the reader.
    const Case cases[] = {
        {"# ok\nYEARKEEP_VALID_YEARS 2021-2093\n", "/s:2: not NAME=VALUE"},
        {"YEARKEEP_VALID_YEAR=2021-2093\n",
         "/s:1: unknown setting YEARKEEP_VALID_YEAR (known: YEARKEEP_STATE_DIR, "
         "YEARKEEP_RTC_DEVICE, YEARKEEP_VALID_YEARS)"},
        {"=2021\n", "/s:1: no name before \"=\""},
        {"\n\nYEARKEEP_STATE_DIR=\"/var/lib\n",
         "/s:3: YEARKEEP_STATE_DIR: the quote \" is not closed"},
        {"YEARKEEP_STATE_DIR='/a' b\n", "/s:1: YEARKEEP_STATE_DIR: text after the closing quote"},
        {"YEARKEEP_RTC_DEVICE=/dev/rtc\x1b[0\n",
         "/s:1: YEARKEEP_RTC_DEVICE: a control character in the value"},
        {"export YEARKEEP_VALID_YEARS=2021-2093\n",
         "/s:1: unknown setting export YEARKEEP_VALID_YEARS (known: YEARKEEP_STATE_DIR, "
         "YEARKEEP_RTC_DEVICE, YEARKEEP_VALID_YEARS)"},
        // A byte order mark counts only at the start of the file, and is shown as its bytes.
        {"# x\n\xef\xbb\xbfYEARKEEP_VALID_YEARS=2021-2093\n",
         "/s:2: unknown setting \xef\xbb\xbfYEARKEEP_VALID_YEARS (known: YEARKEEP_STATE_DIR, "
         "YEARKEEP_RTC_DEVICE, YEARKEEP_VALID_YEARS)"},
        // Each name once: a second line, even an empty one, is never a silent override.
        {"YEARKEEP_VALID_YEARS=bogus\n# later\nYEARKEEP_VALID_YEARS=2021-2093\n",
         "/s:3: YEARKEEP_VALID_YEARS is set again; line 1 sets it first"},
        {"YEARKEEP_STATE_DIR=/a\nYEARKEEP_STATE_DIR=\n",
         "/s:2: YEARKEEP_STATE_DIR is set again; line 1 sets it first"},
        // A comment after a value is neither taken into it nor dropped in silence.
        {"YEARKEEP_STATE_DIR=/var/lib/yearkeep # where\n",
         "/s:1: YEARKEEP_STATE_DIR: a comment after the value; comments stand on lines of their "
         "own, beginning with # or ;"},
        {"YEARKEEP_VALID_YEARS=2021-2093\t#\n",
         "/s:1: YEARKEEP_VALID_YEARS: a comment after the value; comments stand on lines of "
         "their own, beginning with # or ;"},
        {"YEARKEEP_STATE_DIR='/a' # where\n",
         "/s:1: YEARKEEP_STATE_DIR: a comment after the value; comments stand on lines of their "
         "own, beginning with # or ;"},
        // The boot and a run by hand elsewhere must find the same record.
        {"YEARKEEP_STATE_DIR=var/lib/yearkeep\n",
         "/s:1: YEARKEEP_STATE_DIR: not an absolute path: var/lib/yearkeep"},
    };
    for (const Case& c : cases) {
        // Compares the whole message, so a change in the wording or in the list of known names
        // must be made here too.
        EXPECT_EQ(readSettingsText(c.text, "/s").error, c.error) << c.text;
    }
}

TEST(SettingsFile, AMissingFileSetsNothingAndAnUnreadableOneIsAnError) {
    const SettingsText missing = posix::readSettingsFile("/nonexistent/yearkeep-settings");
    EXPECT_EQ(missing.error, "");
    // With no error set, this flag is how a caller can tell a missing file from an empty one. The
    // command needs that difference to refuse a missing file that --settings names.
    EXPECT_TRUE(missing.missing);
    EXPECT_TRUE(missing.settings.empty());
    // The root folder exists on every POSIX system, so the test need not make a folder of its own.
    const SettingsText folder = posix::readSettingsFile("/");
    EXPECT_EQ(folder.error, "the settings file /: it is a folder, not a plain file");
    EXPECT_FALSE(folder.missing);
    // Reading /dev/null gives no bytes, so without a look at the file's kind it would pass for an
    // empty settings file.
    const SettingsText device = posix::readSettingsFile("/dev/null");
    EXPECT_EQ(device.error,
              "the settings file /dev/null: it is a character device, not a plain file");
}

}  // namespace
