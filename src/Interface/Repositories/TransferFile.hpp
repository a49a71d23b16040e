#pragma once
// The background copy of an approved transfer and the report of its result to the
// device-monitoring client.
#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

#include "common/Error.hpp"
#include "common/ReadLease.hpp"
#include "common/UniqueFd.hpp"

namespace dlp {

inline constexpr std::string_view kCopyResultBus = "system";
inline constexpr std::string_view kCopyResultDest = "com.tarvo.zivadozeru.queltoclient";
inline constexpr std::string_view kCopyResultPath = "/zivadozeru/queltoclient";
inline constexpr std::string_view kCopyResultMethod =
    "com.tarvo.zivadozeru.queltoclient.file_copy_result";
inline constexpr int kCopyResultAttempts = 5;
inline constexpr std::string_view kCopySuccessText = "sucess";  // the client expects this spelling

// The copy hands what it has written to the device in windows of this size as it goes
// (so that the final fsync finds little left to write), and waits for the window before
// the last one, which bounds the target's dirty pages to two windows.
inline constexpr off_t kWritebackWindow = 32 * 1024 * 1024;

// The source of an approved transfer: opened once by the checks (OpenRegularFile),
// hashed there, and read again by the copy through the same descriptor, from offset 0.
// path names it in messages and gives the target's name. lease, when the checks got
// one before hashing and it still held after, proves the content unchanged since the
// hash for as long as it holds; it is declared after fd so that it is given up before
// fd closes.
struct ApprovedSource {
    UniqueFd fd;
    std::string path;
    std::string hash;  // the approved SHA-256, lowercase hexadecimal
    ReadLease lease;
};

// Outcome of copyFile. targetTouched: the target was created or truncated by this copy,
// which is what allows taking it back later. hashed: the copy proved its bytes by
// hashing them as it wrote them (no lease held the source, or it broke during the
// copy), not by the lease.
struct CopyOutcome {
    Status status;
    bool targetTouched = false;
    bool hashed = false;
};

// The last element of filePath (after its last "/"); empty when it ends in "/".
std::string targetName(const std::string& filePath);

// Copies the source into the directory open as destDir (dest names it in messages).
// While the source's lease holds, each block is written once the lease is seen to hold
// past its read, with no second hash; the lease is given up as soon as the reading
// ends, so a writer waits at most for the copy. Without a lease, or once it breaks
// (the lease then given up at once and the target truncated), the copy starts from
// offset 0 hashing the bytes as they are written. The target is opened relative to
// destDir without following a symbolic link and must be a regular file; it is created
// 0666 under the umask or truncated. Success means the bytes are the approved ones and
// are on the medium (the target synced and closed without error). A copy whose bytes
// are not the approved ones (the file changed in place after the check) is removed at
// once; after any other failure the target stays, to be taken back by goTrans when
// the result cannot be reported.
CopyOutcome copyFile(const ApprovedSource& source, const std::string& dest, int destDir);

// Test seam: called on the copy's thread after its first block read under a lease,
// before it looks at the lease, so that a test can make a writer arrive mid-copy.
// Empty outside tests; set it only while no copy runs.
void SetLeasedReadHookForTests(std::function<void()> hook);

// Reports a result: (orderNo, status, message) to the client. Injectable in tests.
using CopyResultCallback =
    std::function<Status(const std::string& orderNo, int status, const std::string& message)>;
Status SendCopyResult(const std::string& orderNo, int status, const std::string& message);

// The background task: copy, up to five immediate callback attempts, and removal of a
// target this copy created or truncated when no attempt succeeds. channel is carried
// along unused.
void goTrans(const std::string& orderNo, const ApprovedSource& source, const std::string& dest,
             int channel, UniqueFd destDir, const CopyResultCallback& callback = SendCopyResult);

}  // namespace dlp
