/*
 * Works out which settings file belongs to the running executable and turns its text into name and
 * value pairs or one error. The path goes from defaultSettingsPath through settingsPathFor;
 * readSettingsFile loads the text and hands it to readSettingsText, which passes each line that
 * matters to readSettingLine. Reading stops at the first bad line, and the settings before it stay
 * in the result, so a caller must look at the error first.
 */
#include "platform/posix/settings_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/text_file.h"

namespace posix {

namespace {

// Larger than any settings file a person writes; a longer one is not a settings file.
constexpr size_t kLargestSettingsFile = 64 * 1024;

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

// One line that is not a comment: the setting, or what is wrong with the line.
std::string readSettingLine(const std::string& line, Setting& setting) {
    // The first "=" splits the line, so a value may hold more of them: YEARKEEP_STATE_DIR=/a=b
    // gives /a=b.
    const size_t equals = line.find('=');
    if (equals == std::string::npos) {
        return "not NAME=VALUE";
    }
    setting.name = trimmed(line.substr(0, equals));
    // The message below spells the known names out by hand, so a change to kSettingNames must be
    // made there too.
    if (!isKnownName(setting.name)) {
        return setting.name.empty() ? "no name before \"=\""
                                    : "unknown setting " + setting.name +
                                          " (known: "
                                          "YEARKEEP_STATE_DIR, YEARKEEP_RTC_DEVICE, "
                                          "YEARKEEP_VALID_YEARS)";
    }
    std::string value = trimmed(line.substr(equals + 1));
    if (!value.empty() && (value[0] == '"' || value[0] == '\'')) {
        const char quote = value[0];
        // There are no escapes: the next quote of the same kind closes the value. For "a b",
        // closing is 4 and the size 5, so the three characters from index 1 remain.
        const size_t closing = value.find(quote, 1);
        if (closing == std::string::npos) {
            return setting.name + ": the quote " + std::string(1, quote) + " is not closed";
        }
        if (closing + 1 != value.size()) {
            return setting.name + ": text after the closing quote";
        }
        value = value.substr(1, closing - 1);
    }
    if (hasControlCharacter(value)) {
        return setting.name + ": a control character in the value";
    }
    setting.value = value;
    return "";
}

}  // namespace

SettingsText readSettingsText(const std::string& text, const std::string& path) {
    SettingsText file;
    size_t start = 0;
    int number = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        // Steps past the newline; a newline that ends the text therefore starts no further line.
        start = end + 1;
        ++number;
        // A carriage return is no blank to trimmed, so without this a file with CRLF line ends
        // would fail the control character check.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const std::string content = trimmed(line);
        if (content.empty() || content[0] == '#') {
            continue;
        }
        Setting setting;
        setting.line = number;
        const std::string fault = readSettingLine(content, setting);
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
    const int error = readTextFile(path, kLargestSettingsFile, text);
    SettingsText file;
    if (error == ENOENT) {
        return file;
    }
    if (error != 0) {
        file.error = path + ": " + std::strerror(error);
        return file;
    }
    // Tested on the whole text first, since a null byte inside a comment line would otherwise pass
    // unseen.
    if (text.find('\0') != std::string::npos) {
        file.error = path + ": not a text file";
        return file;
    }
    return readSettingsText(text, path);
}

std::string settingsPathFor(const std::string& executable) {
    const std::string sbin = YEARKEEP_INSTALL_SBINDIR;
    const std::string sysconf = YEARKEEP_INSTALL_SYSCONFDIR;
    const std::string installedTail = "/" + sbin + "/yearkeep";
    // The size test keeps the subtraction from wrapping and demands a prefix that is not empty.
    // With sbin as "sbin", /usr/local/sbin/yearkeep has 24 characters and the tail 14, which
    // leaves the prefix /usr/local.
    const bool installed = !sbin.empty() && sbin[0] != '/' &&
                           executable.size() > installedTail.size() &&
                           executable.compare(executable.size() - installedTail.size(),
                                              installedTail.size(), installedTail) == 0;
    if (!installed) {
        return YEARKEEP_CONFIGURED_SETTINGS_FILE;
    }
    const std::string prefix = executable.substr(0, executable.size() - installedTail.size());
    std::string folder;
    if (!sysconf.empty() && sysconf[0] == '/') {
        folder = sysconf;
    } else if (prefix == "/usr") {
        folder = "/" + sysconf;  // a system install keeps its settings in the system's /etc
    } else {
        folder = prefix + "/" + sysconf;
    }
    return folder + "/default/yearkeep";
}

std::string defaultSettingsPath() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) {
        return YEARKEEP_CONFIGURED_SETTINGS_FILE;
    }
    // readlink writes no terminating null, so the string is built from the returned length.
    return settingsPathFor(std::string(path, static_cast<size_t>(length)));
}

const Setting* settingNamed(const SettingsText& file, const std::string& name) {
    const Setting* found = nullptr;
    for (const Setting& setting : file.settings) {
        if (setting.name == name) {
            found = &setting;
        }
    }
    return found;
}

}  // namespace posix
