#pragma once
// The extraction workers of the daemon's keyword checks: one pool for the settings in
// force. When a reload changes the workers' settings, the next files go to a new pool;
// the old one ends once the files it is reading are done.
#include <memory>

#include "Interface/Repositories/Settings.hpp"
#include "isolation/ExtractWorkers.hpp"

namespace dlp {

// The pool for these settings (made on first use, and again when they change). Without
// the worker program beside the daemon, no file is read: each is not checked whole.
std::shared_ptr<isolation::ExtractWorkers> CheckWorkers(const Settings& settings);

// The worker settings that the daemon's settings give.
isolation::WorkerSettings WorkerSettingsOf(const Settings& settings);

}  // namespace dlp
