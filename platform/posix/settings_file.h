#pragma once
// The settings file of the command (KEY=VALUE lines, as a systemd environment file has them):
// read by every run, by hand or at boot, so that both use the same window, state folder and
// clock device. An option on the command line wins over the environment, which wins over the
// file.
#include <string>
#include <vector>

namespace posix {

// The settings the file may hold.
constexpr const char* kSettingNames[] = {"YEARKEEP_STATE_DIR", "YEARKEEP_RTC_DEVICE",
                                         "YEARKEEP_VALID_YEARS"};

struct Setting {
    std::string name;
    std::string value;
    int line;  // counted from 1
};

struct SettingsText {
    std::string path;               // the file's name, as its errors give it
    std::vector<Setting> settings;  // in the order of the file, each name at most once
    std::string error;              // "FILE:LINE: what is wrong"; empty when well formed
    bool missing = false;           // no file stands at the path
};

// The settings of the text, read as the file at `path` (the name its errors give). A byte order
// mark at its start is passed over. Blank lines and lines whose first character after blanks is
// "#" or ";" are comments; every other line is NAME=VALUE with one of the names above, each name
// on one line only, the value as it stands (blanks at its ends dropped) or quoted whole in "" or
// ''. A comment after a value is refused, not taken into it.
SettingsText readSettingsText(const std::string& text, const std::string& path);

// The same for the file itself. A file that does not exist holds no settings (`missing`); one
// that cannot be read, or that is not a plain file, is an error naming it.
SettingsText readSettingsFile(const std::string& path);

// What is wrong with `value` for the setting `name` before the option that takes it reads it
// (a state folder that is not an absolute path); empty when nothing is.
std::string settingValueFault(const std::string& name, const std::string& value);

// The value that the file gives `name`, or nullptr when it gives none.
const Setting* settingNamed(const SettingsText& file, const std::string& name);

}  // namespace posix
