#pragma once
// Text of a Word 97-2003 document (.doc): the main text range named by the File
// Information Block, in the WordDocument stream read through its sector chain.
#include <map>
#include <optional>
#include <string>

#include "doc-parse/QuickPath.hpp"

namespace dlp::docparse {

inline constexpr uint16_t kWordIdent = 0xA5EC;
inline constexpr uint16_t kFibEncryptedBit = 0x0100;
inline constexpr uint16_t kFibWhichTableBit = 0x0200;
inline constexpr size_t kFibMinSize = 422;
inline constexpr uint32_t kFibSize = 1618;
inline constexpr uint64_t kWpsFibOffset = 7680;
inline constexpr uint32_t kClxFlagOffset = 15;
inline constexpr uint32_t kCompressedBit = 0x40000000;
inline constexpr const char* kEncryptedText = "加密文档";
inline constexpr const char* kStreamSearchText = "流查找失败: ";
inline constexpr const char* kNoFibText = "获取FIB失败";
// After a stream's name ("WordDocument流读取失败: %w"): the stream's chain is
// broken (a loop, a sector outside its table).
inline constexpr const char* kStreamReadText = "流读取失败: ";

struct WordFIB {
    uint16_t FIdent = 0;
    bool FEncrypte = false;
    uint16_t FWhitchTable = 0;
    uint32_t FStart = 0;
    uint32_t FEnd = 0;
    uint32_t FIBSize = kFibSize;
    uint32_t CLXOffset = 0;
};

// The entries named "WordDocument", "0Table", "1Table" and "WpsCustomData"
// among the first 100, a later one replacing an earlier one of the same name.
// A directory that ends sooner ends the search; "流查找失败: %w" when it is cut
// inside an entry or its chain is broken.
Result<std::map<std::string, DirectoryEntry>> findDocStream(CompoundFile& file);
// The FIB at `offset` of `data`: none (FIdent 0) without the Word identifier or
// when the document is encrypted ("加密文档" is printed); an error when a FIB is
// announced but its 422 bytes are not all there (the message names
// `shownOffset`, the FIB's place in the file).
Result<WordFIB> parseWordFIB(Bytes data, uint64_t offset, uint64_t shownOffset);

Result<std::string> ProcessBuffer(Bytes data);
// Reads the whole file, then ProcessBuffer; the read error is returned unchanged.
Result<std::string> ProcessFile(const std::string& path);
// The same for a file already open as fd, read by position from its first byte
// (its offset is neither used nor moved); name stands for it in the errors.
Result<std::string> ProcessDescriptor(int fd, std::string_view name);

}  // namespace dlp::docparse
