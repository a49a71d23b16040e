/*
 * Turns a gzip input, given as a file or a buffer, into text, either returned whole or passed to a
 * handler. Both walks check the nesting depth first, then hold a BudgetScope until they return and
 * open the input through OpenGz. The plain walk reads all the decompressed data, identifies it and
 * routes it on. The handler walk opens the input twice: one stream is tried as a tar, and the
 * other stays unread in case the data is no tar and has to be handled as one single content.
 */
#include "doctotext/compressextractor/DepthLimit.hpp"
#include "doctotext/compressextractor/ExtractionLimits.hpp"
#include "doctotext/compressextractor/GzipStream.hpp"
#include "doctotext/compressextractor/MemberDispatch.hpp"
#include "doctotext/compressextractor/PieceSink.hpp"
#include "doctotext/compressextractor/Walkers.hpp"
#include "doctotext/compressextractor/fileattrfilter/FileAttrFilter.hpp"
#include "doctotext/extractor_interface/Duration.hpp"
#include "doctotext/fileidentify/Identify.hpp"

namespace dlp::doctotext::compress {
namespace {

// The gzip walks read the decompressed data this many bytes at a time.
constexpr size_t kGzReadSize = 1024;

// One compressed input (the file or the buffer) and its decompression.
struct GzInput {
    // gz keeps a reference to whichever source is filled, so it is declared last and destroyed
    // first. For the same reason a GzInput must stay where it is once opened.
    std::optional<FileSource> file;
    std::optional<MemorySource> memory;
    std::unique_ptr<GzipStream> gz;
};

// Opens one decompression; the messages name the stream ("gz" or "tar.gz").
bool OpenGz(const WalkInput& in, GzInput& out, std::string_view openMessage,
            std::string_view createMessage) {
    ByteSource* src;
    if (in.isFile) {
        auto f = OpenFile::Open(in.name);
        if (!f) {
            DebugPrint(openMessage, f.error());
            return false;
        }
        // The source moves into out before its address is taken, because the stream reads from it
        // long after this function returns.
        out.file.emplace(std::move(*f));
        src = &*out.file;
    } else {
        out.memory.emplace(in.Bytes());
        src = &*out.memory;
    }
    auto gz = GzipStream::Open(*src);
    if (!gz) {
        DebugPrint(createMessage, gz.error());
        return false;
    }
    out.gz = std::move(*gz);
    return true;
}

// The whole decompressed data, kGzReadSize bytes at a time, and the error that
// ended a stream cut short or broken.
struct Decompressed {
    MemberBytes data;
    std::optional<Error> error;
};

// On an error the bytes read so far stay in data, so callers must look at error before they take
// data as complete.
Decompressed ReadAllDecompressed(GzipStream& gz) {
    MemberLimiter limited(gz);
    Decompressed out;
    for (;;) {
        // Read writes straight to End(), so the room must exist first. With full reads, 2500 bytes
        // arrive as 1024, 1024 and 452, and a fourth read returning 0 ends the loop.
        if (!out.data.Reserve(kGzReadSize)) {
            out.error = Error("out of memory");
            return out;
        }
        auto got = limited.Read(out.data.End(), kGzReadSize);
        if (!got) {
            out.error = std::move(got.error());
            return out;
        }
        if (*got == 0) return out;
        out.data.Grow(*got);
    }
}

// Reports a stream error. The extraction gives nothing then; a keyword check still
// searches the text of what was decompressed before the error.
bool ReadFailed(const Decompressed& d, std::string_view name, int depth) {
    if (!d.error) return false;
    DebugPrint("[gz] Error reading content of sub file:", *d.error);
    if (!d.data.Empty() && PieceSinkInForce()) {
        const Identification id = IdentifyFromBuffer(d.data.View());
        SendPiece(ExtractRoutedBuffer(name, d.data.View(), id.mimeType, depth).text);
    }
    // True even when text was sent above, so the caller still returns an empty result.
    return true;
}

// The name and size filters run before anything is read from gz, so an excluded input costs no
// full decompression. The type filter has to wait for the content.
CallbackResult PlainGzipHandler(const WalkInput& in, GzipStream& gz, int depth, Handler h) {
    Stopwatch clock;
    if (FilterExcludeFilepath(gz.Name())) return {};
    if (FilterExcludeFilesize("", in.size)) return {};
    const Decompressed data = ReadAllDecompressed(gz);
    if (data.error) {
        DebugPrint("[gz] Error reading content of sub file:", *data.error);
        return {};
    }
    const Identification id = IdentifyFromBuffer(data.data.View());
    if (!FilterIncludeFiletype(id.mimeType, id.extension)) return {0, "", "0s"};
    // The content goes on under the input's own name; the name in the gzip header serves only the
    // path filter.
    const CallbackResult r =
        RunTextExtractorFactory(in.name, data.data.View(), static_cast<int64_t>(data.data.Size()),
                                id.mimeType, depth, h.fn, h.context);
    return {r.status, "", clock.Elapsed()};
}

}  // namespace

TextResult GzPlainWalk(const WalkInput& in, int depth) {
    if (DepthExceeded(depth, kGzDepthMessage)) return {};
    BudgetScope budget;
    Stopwatch clock;
    GzInput input;
    if (!OpenGz(in, input, "Error opening gz file:", "Error creating gz reader:")) return {};
    const Decompressed data = ReadAllDecompressed(*input.gz);
    if (ReadFailed(data, in.name, depth)) return {};
    const Identification id = IdentifyFromBuffer(data.data.View());
    TextResult r = ExtractRoutedBuffer(in.name, data.data.View(), id.mimeType, depth);
    return {std::move(r.text), clock.Elapsed()};
}

CallbackResult GzHandlerWalk(const WalkInput& in, int depth, Handler h) {
    if (DepthExceeded(depth, kGzDepthMessage)) return {};
    BudgetScope budget;
    Stopwatch clock;
    GzInput plain;
    if (!OpenGz(in, plain, "Error opening gz file:", "Error creating gz reader:")) return {};
    GzInput probe;
    // A tar probe uses up bytes that cannot be put back, hence a second, independent
    // decompression.
    if (!OpenGz(in, probe, "Error opening tar.gz file:", "Error creating tar.gz reader:")) return {};
    // The tar reader walks the second stream; its bytes count against the budget.
    MemberLimiter counted(*probe.gz, false);
    auto tar = ArchiveReader::OverSource(ArchiveFormat::Tar, counted);
    std::optional<ArchiveReader::Next> first;
    Error notTar;
    if (tar) {
        ArchiveReader::Next next = tar->NextHeader();
        if (next.step == ArchiveReader::Step::Entry) first = std::move(next);
        else notTar = next.error;
    } else {
        notTar = tar.error();
    }
    if (first) {
        DebugPrint(in.name, "是一个.tar.gz压缩文件!");
        // The first header has already been taken from the reader, so it is handed over with it;
        // otherwise the loop would miss the first member.
        const int status = TarMemberLoop(*tar, std::move(first), in.name, depth, h);
        return {status, "", clock.Elapsed()};
    }
    DebugPrint("检测文件格式是否为tar失败:", notTar);
    DebugPrint(in.name, "这是一个纯.gz压缩文件!");
    // Nothing has been read from plain since it was opened, so the handler gets the data from its
    // first byte.
    return PlainGzipHandler(in, *plain.gz, depth, h);
}

}  // namespace dlp::doctotext::compress
