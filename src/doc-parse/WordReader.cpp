#include "doc-parse/WordReader.hpp"

#include <fmt/format.h>

#include "common/Bytes.hpp"
#include "common/ConsoleLine.hpp"
#include "common/FileIO.hpp"
#include "common/PageFaults.hpp"
#include "ole2/LittleEndian.hpp"

namespace dlp::docparse {

using ole2::Le16;
using ole2::Le32;

namespace {

// The most read of one file (1 GiB), as the library's other whole-file reads.
constexpr size_t kMaxWholeFile = size_t{1} << 30;

bool wanted(const std::string& name) {
    return name == "WordDocument" || name == "0Table" || name == "1Table" ||
           name == "WpsCustomData";
}

// True when [offset, offset + length) lies inside the data.
bool inside(Bytes data, uint64_t offset, uint64_t length) {
    return offset <= data.size() && length <= data.size() - offset;
}

}  // namespace

Result<std::map<std::string, DirectoryEntry>> findDocStream(CompoundFile& file) {
    std::map<std::string, DirectoryEntry> found;
    auto walked = file.WalkDirectory(kMaxDirectoryEntries, [&](const DirectoryEntry& e) {
        if (wanted(e.Name)) found[e.Name] = e;
        return true;
    });
    // Running out of directory at an entry boundary ends the search quietly.
    if (!walked) return Fail(Error::Wrap(kStreamSearchText, walked.error()));
    return found;
}

Result<WordFIB> parseWordFIB(Bytes data, uint64_t offset, uint64_t shownOffset) {
    WordFIB fib;
    if (!inside(data, offset, 12)) return fib;
    const uint8_t* p = data.data() + offset;
    if (Le16(p) != kWordIdent) return fib;
    uint16_t flags = Le16(p + 10);
    if (flags & kFibEncryptedBit) {
        WriteStdoutLine(kEncryptedText);
        fib.FEncrypte = true;
        return fib;
    }
    if (!inside(data, offset, kFibMinSize))
        return Fail(fmt::format("FIB不完整: 位于{}的FIB短于{}字节", shownOffset, kFibMinSize));
    fib.FIdent = Le16(p + 2);
    fib.FWhitchTable = (flags & kFibWhichTableBit) ? 1 : 0;
    fib.FStart = Le32(p + 24);
    fib.FEnd = Le32(p + 28);
    fib.CLXOffset = Le32(p + 418);
    return fib;
}

Result<std::string> ProcessBuffer(Bytes data) {
    auto file = CompoundFile::Open(data);
    if (!file) return Fail(file.error());
    auto streams = findDocStream(*file);
    if (!streams) return Fail(streams.error());

    auto word = streams->find("WordDocument");
    if (word == streams->end()) return Fail("未找到WordDocument流");
    // The whole stream is read through its chain (a broken chain is an error),
    // but only the FIB is kept: the text is decoded from the stream later, piece
    // by piece, with no copy of the stream.
    auto wordHead = file->ReadStreamHead(word->second, kFibMinSize);
    if (!wordHead)
        return Fail(Error::Wrap(std::string("WordDocument") + kStreamReadText, wordHead.error()));
    // The FIB and the text are in the WordDocument stream; the WPS fallback
    // FIB, and its text, at fixed offsets of the file itself. (The FIB's checks
    // look at its first kFibMinSize bytes alone.)
    Bytes source(wordHead->head);
    uint64_t sourceSize = wordHead->size;
    bool inStream = true;
    uint64_t base = 0;
    uint64_t shown = file->IsSmall(word->second) ? 0 : streamOffset(word->second.StreamStart);
    auto fib = parseWordFIB(source, base, shown);
    if (!fib) return Fail(fib.error());
    if (fib->FIdent == 0) {
        if (!streams->contains("WpsCustomData")) {
            // The message stays; an encrypted document is told by the cause.
            Error noFib(kNoFibText);
            if (fib->FEncrypte) noFib.cause = std::make_shared<const Error>(kEncryptedText);
            return std::unexpected(std::move(noFib));
        }
        source = data;
        sourceSize = data.size();
        inStream = false;
        base = kWpsFibOffset;
        fib = parseWordFIB(source, base, base);
        if (!fib) return Fail(fib.error());
        if (fib->FIdent == 0) return Fail(kNoFibText);
    }

    const char* tableName = fib->FWhitchTable ? "1Table" : "0Table";
    auto table = streams->find(tableName);
    if (table == streams->end()) return Fail(fmt::format("未找到{}流", tableName));
    auto tableBytes = file->ReadStream(table->second);
    if (!tableBytes)
        return Fail(Error::Wrap(std::string(tableName) + kStreamReadText, tableBytes.error()));
    uint64_t tableSize = table->second.StreamSize;
    if (tableBytes->size() < tableSize) return Fail(fmt::format("{}流超出文件范围", tableName));
    uint64_t clx = static_cast<uint64_t>(fib->CLXOffset) + kClxFlagOffset;
    if (clx > tableSize || tableSize - clx < 4)
        return Fail(fmt::format("CLX位置{}超出{}流范围", fib->CLXOffset, tableName));
    bool compressed = Le32(tableBytes->data() + clx) & kCompressedBit;

    uint64_t from = base + fib->FStart, to = base + fib->FEnd;
    if (fib->FEnd < fib->FStart) return Fail("文本范围无效: 结束位置在开始位置之前");
    if (from > sourceSize || to - from > sourceSize - from) return Fail("文本范围超出文件范围");
    std::string text;
    // One byte a character, or at most three for a unit of two: reserved once.
    text.reserve(static_cast<size_t>(compressed ? to - from : (to - from) / 2 * 3));
    // At least a byte a character is written.
    PrefaultForWrite(text.data(), static_cast<size_t>(compressed ? to - from : (to - from) / 2));
    bool going = true;
    const auto take = [&](Bytes piece) {
        if (compressed)
            text.append(piece.begin(), piece.end());
        else if (going)
            going = appendUTF16LE(text, piece);
    };
    if (inStream)
        file->ReadStreamRange(word->second, from, to, take);
    else
        take(source.subspan(from, to - from));
    return text;
}

Result<std::string> ProcessFile(const std::string& path) {
    auto bytes = ReadRegularFile(path, kMaxWholeFile);
    if (!bytes) return Fail(bytes.error());
    return ProcessBuffer(AsBytes(*bytes));
}

Result<std::string> ProcessDescriptor(int fd, std::string_view name) {
    auto bytes = ReadAllAt(fd, 0, name, kMaxWholeFile);
    if (!bytes) return Fail(bytes.error());
    return ProcessBuffer(AsBytes(*bytes));
}

}  // namespace dlp::docparse
