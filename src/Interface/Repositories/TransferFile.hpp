#pragma once
// The background copy of an approved transfer and the report of its result to the
// device-monitoring client.
#include <functional>
#include <string>
#include <string_view>

#include "common/Error.hpp"
#include "common/UniqueFd.hpp"

namespace dlp {

inline constexpr std::string_view kCopyResultBus = "system";
inline constexpr std::string_view kCopyResultDest = "com.tarvo.zivadozeru.queltoclient";
inline constexpr std::string_view kCopyResultPath = "/zivadozeru/queltoclient";
inline constexpr std::string_view kCopyResultMethod =
    "com.tarvo.zivadozeru.queltoclient.file_copy_result";
inline constexpr int kCopyResultAttempts = 5;
inline constexpr std::string_view kCopySuccessText = "sucess";  // the client expects this spelling

// Outcome of copyFile. targetTouched: the target was created or truncated by this copy,
// which is what allows taking it back later.
struct CopyOutcome {
    Status status;
    bool targetTouched = false;
};

// The last element of filePath (after its last "/"); empty when it ends in "/".
std::string targetName(const std::string& filePath);

// Copies filePath into the directory open as destDir (dest names it in messages). The
// target is opened relative to destDir without following a symbolic link and must be a
// regular file; it is created 0666 under the umask or truncated.
CopyOutcome copyFile(const std::string& filePath, const std::string& dest, int destDir);

// Reports a result: (orderNo, status, message) to the client. Injectable in tests.
using CopyResultCallback =
    std::function<Status(const std::string& orderNo, int status, const std::string& message)>;
Status SendCopyResult(const std::string& orderNo, int status, const std::string& message);

// The background task: copy, up to five immediate callback attempts, and removal of a
// target this copy created or truncated when no attempt succeeds. fileHash and channel are
// carried along unused.
void goTrans(const std::string& orderNo, const std::string& filePath, const std::string& fileHash,
             const std::string& dest, int channel, UniqueFd destDir,
             const CopyResultCallback& callback = SendCopyResult);

}  // namespace dlp
