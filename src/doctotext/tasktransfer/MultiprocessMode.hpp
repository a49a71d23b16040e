#pragma once
// The multi-process mode switch: while it is on, the callback forms of the office
// and PDF extractors hand each document to the task-transfer program instead of
// parsing it in this process. Read from USE_MULTIPROCESS_MODE by the document
// side's Init on every call, by the rule of the debug switch; off by default.
namespace dlp::doctotext {

inline constexpr const char* kMultiprocessEnvVar = "USE_MULTIPROCESS_MODE";

// Reads the environment variable into the switch and returns the new value.
bool ReadMultiprocessMode();
bool MultiprocessMode();

}  // namespace dlp::doctotext
