#pragma once
// The settings in force in the running daemon. They are read at start and again on
// each reload (SIGHUP): a good file replaces them whole, a broken one leaves them as
// they were. Each load is logged and written to the record dlpctl reads
// (SettingsRecord.hpp). Any thread reads the settings in force without waiting for a
// load: they are an immutable record, swapped whole.
#include <memory>
#include <mutex>
#include <string>

#include "Interface/Repositories/Settings.hpp"
#include "Interface/Repositories/SettingsRecord.hpp"
#include "common/Error.hpp"

namespace dlp {

class SettingsService {
  public:
    explicit SettingsService(std::string file = kSettingsFile,
                             std::string record = kSettingsRecordFile);
    SettingsService(const SettingsService&) = delete;
    SettingsService& operator=(const SettingsService&) = delete;

    // The settings in force: the defaults until a load succeeds.
    std::shared_ptr<const Settings> Current() const {
        std::lock_guard lk(currentMu_);
        return current_;
    }

    // The first load, at start. Like Reload: on a broken file the settings in force
    // (here the defaults) stay, and the error is returned.
    Status Load() { return load("loaded"); }
    Status Reload() { return load("reloaded"); }

  private:
    Status load(std::string_view verb);

    const std::string file_, record_;
    // An immutable record swapped under a lock held for a pointer copy only (GCC 12's
    // atomic shared_ptr unlocks its loads without ordering, which ThreadSanitizer
    // reports as a race).
    mutable std::mutex currentMu_;
    std::shared_ptr<const Settings> current_;
    std::mutex loading_;  // one load at a time; guards state_
    SettingsRecord state_;
};

// The daemon's one instance, reading the installed settings file.
SettingsService& DaemonSettings();

}  // namespace dlp
