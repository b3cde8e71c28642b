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
    std::vector<Setting> settings;  // in the order of the file; a later line wins
    std::string error;              // "FILE:LINE: what is wrong"; empty when well formed
};

// The settings of the text, read as the file at `path` (the name its errors give). Blank lines
// and lines whose first character after blanks is "#" are comments; every other line is
// NAME=VALUE with one of the names above, the value as it stands (blanks at its ends dropped)
// or quoted whole in "" or ''.
SettingsText readSettingsText(const std::string& text, const std::string& path);

// The same for the file itself. A file that does not exist holds no settings; one that cannot
// be read is an error naming it.
SettingsText readSettingsFile(const std::string& path);

// The settings file of the command at `executable`: for a command installed as PREFIX/sbin/yearkeep
// the one of its prefix, PREFIX/etc/default/yearkeep (/etc/default/yearkeep for the prefix /usr),
// as cmake --install and the package place it; otherwise the one of the configured prefix.
std::string settingsPathFor(const std::string& executable);
// The same for this process, from /proc/self/exe.
std::string defaultSettingsPath();

// The value that the file gives `name`, or nullptr when it gives none.
const Setting* settingNamed(const SettingsText& file, const std::string& name);

}  // namespace posix
