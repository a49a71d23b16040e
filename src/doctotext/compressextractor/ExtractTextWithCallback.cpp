#include "doctotext/compressextractor/ExtractTextWithCallback.hpp"

#include "doctotext/compressextractor/ExtractionLimits.hpp"
#include "doctotext/compressextractor/MemberDispatch.hpp"
#include "doctotext/compressextractor/fileattrfilter/FileAttrFilter.hpp"
#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/extractor_interface/MimeTypes.hpp"
#include "doctotext/fileidentify/Identify.hpp"

namespace dlp::doctotext::compress {
namespace {

struct Chunk {
    size_t n = 0;
    bool end = false;
};

// Fills dst up to its size or the end of the data.
Result<Chunk> ReadChunk(ByteSource& src, char* dst, size_t size) {
    Chunk c;
    while (c.n < size) {
        auto got = src.Read(dst + c.n, size - c.n);
        if (!got) return Fail(std::move(got.error()));
        if (*got == 0) {
            c.end = true;
            return c;
        }
        c.n += *got;
    }
    return c;
}

int Dispatch(std::string_view name, std::string_view block, std::string_view mimeType,
             const ExtractContext& ctx, const Handler& handler) {
    return RunTextExtractorFactory(name, block, static_cast<int64_t>(block.size()), mimeType, ctx,
                                   handler)
        .status;
}

}  // namespace

int ExtractTextWithCallback(std::string_view name, ByteSource& reader, const ExtractContext& ctx,
                            const Handler& handler, std::string_view partType) {
    MemberLimiter source(reader, ctx);
    bool started = false;
    std::string pending;
    std::string carry;
    int status = 0;
    std::string buf(kChunkReadSize, '\0');
    for (;;) {
        const Result<Chunk> read = ReadChunk(source, buf.data(), buf.size());
        if (!read) {
            DebugPrint("分块读取压缩包的子文件出错:", read.error());
            return -1;
        }
        const Chunk& c = *read;
        const std::string_view got(buf.data(), c.n);
        if (c.end) {
            pending.append(got);
            if (pending.empty() && carry.empty()) return status;
            std::string block = std::move(carry);
            block.append(pending);
            const Identification id = IdentifyFromBuffer(block);
            if (!FilterIncludeFiletype(id.mimeType, id.extension)) return 0;
            return Dispatch(name, block, partType.empty() ? id.mimeType : partType, ctx, handler);
        }
        if (!started) {
            const Identification id = IdentifyFromBuffer(got);
            if (!FilterIncludeFiletype(id.mimeType, id.extension)) return 0;
            if (id.mimeType != mime::kTextUtf8 || !partType.empty()) {
                MemberBytes whole;
                whole.Append(got);
                if (auto rest = AppendHeldWhole(source, whole, ctx); !rest) {
                    DebugPrint("一次性读取压缩包的子文件出错:", rest.error());
                    return -1;
                }
                return Dispatch(name, whole.View(), partType.empty() ? id.mimeType : partType, ctx,
                                handler);
            }
        }
        pending.append(got);
        started = true;
        if (pending.size() < kTextBlockSize) continue;
        size_t cut;
        const char last = pending.back();
        if (last == '\r' || last == '\n') {
            cut = pending.size();
        } else {
            const size_t at = pending.find_last_of("\r\n");
            if (at == std::string::npos) {
                DebugPrint("当前文本块不存在行结束符!");
                cut = 0;
            } else {
                cut = at + 1;
            }
        }
        if (cut > 0) {
            std::string block = std::move(carry);
            carry.clear();
            block.append(pending, 0, cut);
            status = Dispatch(name, block, mime::kTextUtf8, ctx, handler);
        }
        carry.append(pending, cut, std::string::npos);
        pending.clear();
    }
}

}  // namespace dlp::doctotext::compress
