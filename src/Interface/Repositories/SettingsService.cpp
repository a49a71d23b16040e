/*
 * Holds the settings in force and swaps them on a load that succeeds. Each load, good or bad,
 * updates state_, logs the outcome and writes the record, while readers take current_ under its
 * own short lock.
 */
#include "Interface/Repositories/SettingsService.hpp"

#include <utility>

#include "Interface/Logger/GlobalLogger.hpp"
#include "Interface/Logger/Logger.hpp"
#include "common/ConsoleLine.hpp"

namespace dlp {

SettingsService::SettingsService(std::string file, std::string record)
    : file_(std::move(file)),
      record_(std::move(record)),
      current_(std::make_shared<const Settings>()) {
    state_.file = file_;
}

Status SettingsService::load(std::string_view verb) {
    // Held through the write of the record, so two loads cannot leave the older one's record on
    // disk.
    std::lock_guard lk(loading_);
    bool found = false;
    auto read = ReadSettingsFile(file_, &found);
    Status outcome;
    if (read) {
        auto next = std::make_shared<const Settings>(*read);
        {
            // Threads holding the former pointer keep a whole, unchanged Settings until they let
            // go.
            std::lock_guard lk(currentMu_);
            current_ = std::move(next);
        }
        state_.settings = *read;
        state_.fileFound = found;
        state_.reloadFailed = false;
        state_.reloadError.clear();
        LogInfo("settings " + std::string(verb) +
                (found ? " from " + file_ : ": there is no " + file_ + ", the defaults") + ": " +
                SettingsLine(*read));
    } else {
        // The settings and fileFound stay as they were, so the record still describes what is in
        // force.
        state_.reloadFailed = true;
        state_.reloadError = read.error().message;
        // The error quotes the file, which may hold anything: one line, escaped.
        const std::string line =
            CallerText("settings not " + std::string(verb) + ", those in force stay (" +
                       SettingsLine(state_.settings) + "): " + read.error().message);
        LogError(line);
        WriteStdoutLine(line);
        outcome = Fail(read.error());
    }
    if (auto w = WriteSettingsRecord(state_, record_); !w)
        LogError("settings record not written: " + w.error().message);
    return outcome;
}

SettingsService& DaemonSettings() {
    static SettingsService service;
    return service;
}

}  // namespace dlp
