#pragma once
// Checks of the file of a transfer: that it and the destination exist, and that its
// SHA-256 is the approved one.
#include <string>
#include <string_view>

#include "common/Error.hpp"

namespace dlp {

inline constexpr std::string_view kHashMismatchText = "文件被篡改，哈希不一致";

// Both paths exist (symbolic links followed) and dest is a directory.
Status CheckExist(const std::string& filePath, const std::string& dest);

// SHA-256 of the whole file (opened with OpenRegularFile). The error of a failed open
// carries Error::code; the caller tells open and read failures apart by `opened`.
struct FileDigest {
    bool opened = false;
    Result<std::string> hex;
};
FileDigest Sha256File(const std::string& filePath);

// The open file's digest compared byte for byte (case-sensitive) with fileHash.
Status CheckFileHash(int fd, const std::string& filePath, const std::string& fileHash);
// The same for a file opened here.
Status CheckFileHash(const std::string& filePath, const std::string& fileHash);

}  // namespace dlp
