#include "platform/posix/settings_file.h"

#include <sys/stat.h>

#include "platform/posix/text_file.h"

namespace posix {

namespace {

// Larger than any settings file a person writes; a longer one is not a settings file.
constexpr size_t kLargestSettingsFile = 64 * 1024;
// What an editor may write before the first line of a file it saves as UTF-8.
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

bool isBlank(char character) {
    return character == ' ' || character == '\t';
}

// Text of blanks alone leaves first equal to end and gives an empty string.
std::string trimmed(const std::string& text) {
    size_t first = 0;
    size_t end = text.size();
    while (first < end && isBlank(text[first])) {
        ++first;
    }
    while (end > first && isBlank(text[end - 1])) {
        --end;
    }
    return text.substr(first, end - first);
}

bool isKnownName(const std::string& name) {
    for (const char* known : kSettingNames) {
        if (name == known) {
            return true;
        }
    }
    return false;
}

bool hasControlCharacter(const std::string& text) {
    for (const char character : text) {
        // Where char is signed, a byte of a UTF-8 character is negative and would count as below
        // 0x20 without this cast.
        const auto byte = static_cast<unsigned char>(character);
        if (byte < 0x20 || byte == 0x7F) {
            return true;
        }
    }
    return false;
}

// A "#" after a blank, as a shell reads a comment after a value. An environment file takes it
// into the value; the one or the other would surprise someone, so it is refused.
bool hasTrailingComment(const std::string& value) {
    for (size_t at = 1; at < value.size(); ++at) {
        if (value[at] == '#' && isBlank(value[at - 1])) {
            return true;
        }
    }
    return false;
}

// The value after "=": as it stands, or the text between its quotes. Empty when well formed,
// else what is wrong with it.
std::string readValue(const std::string& text, std::string& value) {
    constexpr const char* kComment =
        "a comment after the value; comments stand on lines of "
        "their own, beginning with # or ;";
    value = trimmed(text);
    if (value.empty() || (value[0] != '"' && value[0] != '\'')) {
        return hasTrailingComment(value) ? kComment : "";
    }
    const char quote = value[0];
    const size_t closing = value.find(quote, 1);
    if (closing == std::string::npos) {
        return "the quote " + std::string(1, quote) + " is not closed";
    }
    const std::string after = trimmed(value.substr(closing + 1));
    if (!after.empty()) {
        return after[0] == '#' ? kComment : "text after the closing quote";
    }
    value = value.substr(1, closing - 1);
    return "";
}

// One line that is not a comment: the setting, or what is wrong with the line.
std::string readSettingLine(const std::string& line, Setting& setting) {
    const size_t equals = line.find('=');
    if (equals == std::string::npos) {
        return "not NAME=VALUE";
    }
    setting.name = trimmed(line.substr(0, equals));
    if (!isKnownName(setting.name)) {
        return setting.name.empty() ? "no name before \"=\""
                                    : "unknown setting " + setting.name +
                                          " (known: "
                                          "YEARKEEP_STATE_DIR, YEARKEEP_RTC_DEVICE, "
                                          "YEARKEEP_VALID_YEARS)";
    }
    std::string fault = readValue(line.substr(equals + 1), setting.value);
    if (fault.empty() && hasControlCharacter(setting.value)) {
        fault = "a control character in the value";
    }
    if (fault.empty()) {
        fault = settingValueFault(setting.name, setting.value);
    }
    return fault.empty() ? "" : setting.name + ": " + fault;
}

}  // namespace

SettingsText readSettingsText(const std::string& text, const std::string& path) {
    SettingsText file;
    file.path = path;
    size_t start = text.compare(0, sizeof kByteOrderMark - 1, kByteOrderMark) == 0
                       ? sizeof kByteOrderMark - 1
                       : 0;
    int number = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const std::string content = trimmed(line);
        if (content.empty() || content[0] == '#' || content[0] == ';') {
            continue;
        }
        Setting setting;
        setting.line = number;
        std::string fault = readSettingLine(content, setting);
        const Setting* earlier = fault.empty() ? settingNamed(file, setting.name) : nullptr;
        if (earlier != nullptr) {
            fault = setting.name + " is set again; line " + std::to_string(earlier->line) +
                    " sets it first";
        }
        if (!fault.empty()) {
            file.error = path + ":" + std::to_string(number) + ": " + fault;
            return file;
        }
        file.settings.push_back(setting);
    }
    return file;
}

SettingsText readSettingsFile(const std::string& path) {
    std::string text;
    const ReadingFault fault = readTextFile(path, kLargestSettingsFile, text);
    SettingsText file;
    file.path = path;
    if (fault.missing()) {
        file.missing = true;
        return file;
    }
    if (fault.any()) {
        file.error = "the settings file " + path + ": " + readingFaultText(fault, S_IFREG);
        return file;
    }
    if (text.find('\0') != std::string::npos) {
        file.error = "the settings file " + path + ": not a text file";
        return file;
    }
    return readSettingsText(text, path);
}

std::string settingValueFault(const std::string& name, const std::string& value) {
    // Boot and hand runs must find the same folder, wherever they are started from.
    if (name == "YEARKEEP_STATE_DIR" && !value.empty() && value[0] != '/') {
        return "not an absolute path: " + value;
    }
    return "";
}

const Setting* settingNamed(const SettingsText& file, const std::string& name) {
    for (const Setting& setting : file.settings) {
        if (setting.name == name) {
            return &setting;
        }
    }
    return nullptr;
}

}  // namespace posix
