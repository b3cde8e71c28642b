// The error list against the table made from it, and against the sources that raise errors: a
// number that the code raises without a row would be reported as "Unprintable error".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "console/error_numbers.h"

namespace {

struct ListedError {
    const char* name;
    ErrorNumber number;
    const char* message;
};

#define YEARKEEP_LISTED_ERROR(name, number, message) {#name, number, message},
const ListedError kListed[] = {YEARKEEP_ERROR_LIST(YEARKEEP_LISTED_ERROR)};
#undef YEARKEEP_LISTED_ERROR

std::set<std::string> listedNames() {
    std::set<std::string> names;
    for (const ListedError& row : kListed) {
        names.insert(row.name);
    }
    return names;
}

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every source of the program, its backends and its tools.
std::vector<std::filesystem::path> programSources() {
    std::vector<std::filesystem::path> sources;
    for (const char* folder : {"driver", "clock", "state", "console", "platform", "tools"}) {
        const std::filesystem::path root = std::filesystem::path(YEARKEEP_SOURCE_DIR) / folder;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            const std::string extension = entry.path().extension().string();
            if (extension == ".cpp" || extension == ".h" || extension == ".S") {
                sources.push_back(entry.path());
            }
        }
    }
    return sources;
}

}  // namespace

TEST(ErrorList, EveryRowGivesItsOwnMessage) {
    for (const ListedError& row : kListed) {
        EXPECT_STREQ(errorMessage(row.number), row.message) << row.name;
    }
}

TEST(ErrorList, EveryNumberWithoutARowIsUnprintable) {
    std::set<ErrorNumber> listed;
    for (const ListedError& row : kListed) {
        listed.insert(row.number);
    }
    for (int number = -2; number <= 300; ++number) {
        if (listed.count(static_cast<ErrorNumber>(number)) == 0) {
            EXPECT_STREQ(errorMessage(static_cast<ErrorNumber>(number)), "Unprintable error")
                << number;
        }
    }
}

// The code names every error it raises; a name outside the list, or a raise of a bare number,
// is a number whose message nobody checked.
TEST(ErrorList, TheSourcesRaiseOnlyListedErrors) {
    const std::set<std::string> names = listedNames();
    const std::regex errorName(R"(\bkError[A-Z]\w*)");
    const std::regex bareNumber(R"(\b(raiseError|raiseErrorAt|abandonBufferedFile)\(\s*-?[0-9])");
    int namesSeen = 0;
    for (const std::filesystem::path& source : programSources()) {
        const std::string text = fileText(source);
        for (std::sregex_iterator it(text.begin(), text.end(), errorName), end; it != end; ++it) {
            ++namesSeen;
            EXPECT_EQ(names.count(it->str()), 1U) << it->str() << " in " << source;
        }
        EXPECT_FALSE(std::regex_search(text, bareNumber)) << "a bare number raised in " << source;
    }
    EXPECT_GT(namesSeen, 0) << "no sources under " << YEARKEEP_SOURCE_DIR;
}
