// Feeds arbitrary bytes as the Linux command's settings file to its reader, and checks each
// outcome: an error that names the file and a line, or settings that hold only what the
// reader lets through (known names, each once, values without control characters, an
// absolute state folder), in the order of their lines, which read back the same when written
// again in the file's own form.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/posix/settings_file.h"

namespace {

constexpr const char* kPath = "/etc/default/yearkeep";

[[noreturn]] void fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    std::abort();
}

bool isKnown(const std::string& name) {
    for (const char* known : posix::kSettingNames) {
        if (name == known) {
            return true;
        }
    }
    return false;
}

int lineCount(const std::string& text) {
    int lines = 0;
    for (const char character : text) {
        lines += character == '\n' ? 1 : 0;
    }
    return lines + 1;
}

void checkError(const std::string& error, int lines) {
    const std::string lead = std::string(kPath) + ":";
    if (error.rfind(lead, 0) != 0) {
        fail("error without the file", error);
    }
    char* end = nullptr;
    const long line = std::strtol(error.c_str() + lead.size(), &end, 10);
    if (line < 1 || line > lines || std::strncmp(end, ": ", 2) != 0) {
        fail("error without its line", error);
    }
}

void checkSettings(const posix::SettingsText& file, int lines) {
    int previous = 0;
    for (const posix::Setting& setting : file.settings) {
        if (!isKnown(setting.name) || &setting != posix::settingNamed(file, setting.name)) {
            fail("name unknown or repeated", setting.name);
        }
        if (setting.line <= previous || setting.line > lines) {
            fail("line out of order", std::to_string(setting.line));
        }
        previous = setting.line;
        for (const char character : setting.value) {
            const auto byte = static_cast<unsigned char>(character);
            if (byte < 0x20 || byte == 0x7F) {
                fail("control character in a value", setting.name);
            }
        }
        if (!posix::settingValueFault(setting.name, setting.value).empty()) {
            fail("value let through", setting.name + "=" + setting.value);
        }
    }
}

// The settings as the file would hold them again; false when a value has both quotes, which
// no single quoting can hold.
bool written(const posix::SettingsText& file, std::string& text) {
    for (const posix::Setting& setting : file.settings) {
        const char quote = setting.value.find('"') == std::string::npos ? '"' : '\'';
        if (setting.value.find(quote) != std::string::npos) {
            return false;
        }
        text += setting.name + "=" + quote + setting.value + quote + "\n";
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const posix::SettingsText file = posix::readSettingsText(text, kPath);
    const int lines = lineCount(text);
    if (!file.error.empty()) {
        checkError(file.error, lines);
        return 0;
    }
    checkSettings(file, lines);
    std::string again;
    if (!written(file, again)) {
        return 0;
    }
    const posix::SettingsText reread = posix::readSettingsText(again, kPath);
    if (!reread.error.empty() || reread.settings.size() != file.settings.size()) {
        fail("written form not read back", again + reread.error);
    }
    for (size_t i = 0; i < file.settings.size(); ++i) {
        if (reread.settings[i].name != file.settings[i].name ||
            reread.settings[i].value != file.settings[i].value) {
            fail("written form read back otherwise", again);
        }
    }
    return 0;
}
