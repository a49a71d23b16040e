#include "Config.hpp"

#include <cerrno>

#include "Interface/Logger/Logger.hpp"
#include "Interface/Repositories/SettingsRecord.hpp"
#include "common/ConsoleLine.hpp"

namespace dlpctl {

int Config(const CommandLine& cl) {
    auto record = dlp::ReadSettingsRecord();
    if (!record && record.error().Is(ENOENT)) {
        dlp::WriteStderrLine(
            "dlpctl: the daemon keeps no record of its settings (is it running?): "
            "these are read from " +
            std::string(dlp::kSettingsFile));
        bool found = false;
        auto settings = dlp::ReadSettingsFile(dlp::kSettingsFile, &found);
        if (!settings) {
            dlp::WriteStderrLine("dlpctl: " + dlp::CallerText(settings.error().message));
            return kExitFailure;
        }
        record = dlp::SettingsRecord{*settings, dlp::kSettingsFile, found, false, ""};
    } else if (!record) {
        dlp::WriteStderrLine("dlpctl: " + record.error().message);
        return kExitFailure;
    }

    if (cl.json) {
        dlp::WriteStdoutLine(dlp::SettingsRecordJson(*record));
        return kExitOk;
    }
    // TOML, so that the lines can go back into the file; what is not a setting is a comment.
    // The defaults are in force when there is no file, or when it was broken at start.
    std::string text = record->fileFound ? "# from " + record->file + "\n"
                       : record->reloadFailed
                           ? std::string("# the defaults\n")
                           : "# the defaults: there is no " + record->file + "\n";
    text += dlp::SettingsToml(record->settings);
    if (record->reloadFailed)
        text += "# note: the last reload failed and left these settings in force: " +
                dlp::CallerText(record->reloadError) + "\n";
    return dlp::WriteStdout(text) ? kExitOk : kExitFailure;
}

}  // namespace dlpctl
