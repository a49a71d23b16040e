#pragma once
// The task-transfer program's side of a task socket: connect, name the task (the
// document socket wants the word; the OCR socket reads nothing), and read the
// bytes until the server closes the connection.
#include <string>
#include <string_view>

#include "common/Error.hpp"

namespace dlp::doctotext {

inline constexpr std::string_view kOcrTaskWord = "ocrtask";

// Fetches the task's bytes from the socket at path. An empty answer (no task of
// that kind was queued for us, or the word was not understood) is an error.
Result<std::string> FetchTask(const std::string& socketPath, std::string_view word);

}  // namespace dlp::doctotext
