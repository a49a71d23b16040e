#pragma once
// The daemon's record of the settings in force, for dlpctl: a small JSON file under /run,
// rewritten after every load of the settings file (a temporary file renamed over it, so
// a reader sees one whole record or the one before). The D-Bus interface is fixed by the
// system's peers; this file is how the daemon tells more about itself.
//
//   {"check":{"unreadable":"pass","keywords":"exact"},
//    "file":"/etc/dlp-transcontrol/dlp-transcontrol.conf","fileFound":true,
//    "reloadFailed":false,"reloadError":""}
#include <string>

#include "Interface/Repositories/Settings.hpp"
#include "common/Error.hpp"

namespace dlp {

inline constexpr const char* kSettingsRecordDir = "/run/dlp-transcontrol";
inline constexpr const char* kSettingsRecordFile = "/run/dlp-transcontrol/settings.json";

struct SettingsRecord {
    Settings settings;       // in force
    std::string file;        // the settings file they were read from
    bool fileFound = false;  // false: the settings are the defaults, read from no file
    bool reloadFailed = false;
    std::string reloadError;  // why the last load failed (the settings before it stay)

    bool operator==(const SettingsRecord&) const = default;
};

// The record as one line of JSON (the layout above).
std::string SettingsRecordJson(const SettingsRecord& record);
// A record read back; errors name the path and what is wrong.
Result<SettingsRecord> ReadSettingsRecord(const std::string& path = kSettingsRecordFile);
// Writes the record at path, mode 0644, replacing the one there at once; its folder is
// created (0755) when missing.
Status WriteSettingsRecord(const SettingsRecord& record,
                           const std::string& path = kSettingsRecordFile);

}  // namespace dlp
