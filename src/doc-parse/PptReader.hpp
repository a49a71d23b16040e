#pragma once
// Text of a PowerPoint 97-2003 presentation (.ppt): the text atoms of the
// "PowerPoint Document" stream, read through its sector chain, in stream order:
// the placeholder texts the document container lists (titles and bodies, as
// PowerPoint keeps them), then those of the slide and notes drawings.
#include <memory>
#include <string>

#include "doc-parse/QuickPath.hpp"

namespace dlp::docparse {

inline constexpr const char* kPptStreamName = "PowerPoint Document";
inline constexpr const char* kPptSearchText = "PPT流查找失败: ";
inline constexpr const char* kPptMissingText = "未找到PPT数据流";
// The stream's chain is broken (a loop, a sector outside its table).
inline constexpr const char* kPptReadText = "PPT数据流读取失败: ";
inline constexpr int kMaxPptDepth = 100;
inline constexpr size_t kPptRecordHeaderSize = 8;

namespace ppt {
inline constexpr uint16_t kDocument = 0x03E8;
inline constexpr uint16_t kSlide = 0x03EE;
inline constexpr uint16_t kNotes = 0x03F0;
inline constexpr uint16_t kMainMaster = 0x03F8;
inline constexpr uint16_t kClientData = 0xF011;
inline constexpr uint16_t kPlaceholderAtom = 0x0BC3;
inline constexpr uint16_t kSlideListWithText = 0x0FF0;
inline constexpr uint16_t kDrawing = 0x040C;
inline constexpr uint16_t kDgContainer = 0xF002;
inline constexpr uint16_t kSpgrContainer = 0xF003;
inline constexpr uint16_t kSpContainer = 0xF004;
inline constexpr uint16_t kClientTextbox = 0xF00D;
inline constexpr uint16_t kTextCharsAtom = 0x0FA0;
inline constexpr uint16_t kTextBytesAtom = 0x0FA8;
}  // namespace ppt

// The first entry named "PowerPoint Document" among the first 100 entries of the
// directory: "PPT流查找失败: 未找到PPT数据流" when it is not among them (or the
// directory ends sooner), "... EOF" when the file ends before the directory
// does, "... unexpected EOF" when the file ends inside an entry.
Result<DirectoryEntry> findPowerPointStream(CompoundFile& file);
// Walks the records of `data` at `depth`, appending the text atoms met to `out`,
// those of masters last.
// Containers nest at most kMaxPptDepth deep; deeper ones are skipped.
void parsePptContent(Bytes data, int depth, std::string& out);
// The same walk from depth 1 over the first `length` bytes of `stream` (all of them
// readable, from its current position at 0), read forward through a window of
// `window` bytes rather than held whole. The error of a read that fails or comes
// short (the text is then incomplete).
Status parsePptStream(ole2::SeekableSource& stream, uint64_t length, std::string& out,
                      size_t window = 256 * 1024);

Result<std::string> extractPptText(Bytes data);
// The same over a compound file read by position (only the stream is read, through
// its chain).
Result<std::string> extractPptText(std::shared_ptr<ole2::SeekableSource> source);

}  // namespace dlp::docparse
