#pragma once
// Checks of the file of a transfer: that it and the destination exist, and that its
// SHA-256 is the approved one.
#include <memory>
#include <string>
#include <string_view>

#include "common/Error.hpp"
#include "common/UniqueFd.hpp"

namespace dlp {

inline constexpr std::string_view kHashMismatchText = "文件被篡改，哈希不一致";

// Both paths exist (symbolic links followed) and dest is a directory.
Status CheckExist(const std::string& filePath, const std::string& dest);

// Opens the source of a transfer once, for the hash check and the copy alike:
// without blocking (a FIFO cannot stall the caller) and regular files only, so that
// what is checked is what is copied, whatever happens to the path afterwards.
// Errors read "open PATH: reason" (Error::code set) or "open PATH: not a regular file".
Result<UniqueFd> OpenTransferSource(const std::string& filePath);

// SHA-256 of everything the open file holds from offset 0, as 64 lowercase
// hexadecimal digits (the file offset is not used). name is for messages.
Result<std::string> Sha256Of(int fd, const std::string& name);

// SHA-256 of the whole file. The error of a failed open carries Error::code; the
// caller tells open and read failures apart by `opened`.
struct FileDigest {
    bool opened = false;
    Result<std::string> hex;
};
FileDigest Sha256File(const std::string& filePath);

// The open file's digest compared byte for byte (case-sensitive) with fileHash.
Status CheckFileHash(int fd, const std::string& filePath, const std::string& fileHash);
// The same for a file opened here.
Status CheckFileHash(const std::string& filePath, const std::string& fileHash);

// An incremental SHA-256 (the copy hashes what it writes).
class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    Status Update(const void* data, size_t n);
    Result<std::string> Hex();

  private:
    struct Ctx;
    std::unique_ptr<Ctx> ctx_;
};

}  // namespace dlp
