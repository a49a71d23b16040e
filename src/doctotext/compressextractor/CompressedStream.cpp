#include "doctotext/compressextractor/CompressedStream.hpp"

#include "common/ReadAhead.hpp"
#include "doctotext/compressextractor/ArchiveExtractors.hpp"
#include "doctotext/compressextractor/ExtractionLimits.hpp"
#include "doctotext/compressextractor/FilterStream.hpp"
#include "doctotext/compressextractor/GzipStream.hpp"
#include "doctotext/compressextractor/MemberDispatch.hpp"
#include "doctotext/compressextractor/MemberPrefetch.hpp"
#include "doctotext/compressextractor/fileattrfilter/FileAttrFilter.hpp"
#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/extractor_interface/Duration.hpp"
#include "doctotext/extractor_interface/FileReading.hpp"
#include "doctotext/fileidentify/Identify.hpp"

namespace dlp::doctotext::compress {
namespace {

// The name is copied out before the stream is moved into the result, since the moved-from pointer
// can no longer be asked for it.
Result<Decompressed> OpenGzip(ByteSource& input) {
    auto gz = GzipStream::Open(input);
    if (!gz) return Fail(std::move(gz.error()));
    std::string name = (*gz)->Name();
    return Decompressed{std::move(*gz), std::move(name)};
}

// The name is left empty here, so the path filter in PlainStreamHandler has no recorded name to
// judge.
Result<Decompressed> OpenFiltered(ByteSource& input) {
    auto stream = FilterStream::Open(input);
    if (!stream) return Fail(std::move(stream.error()));
    return Decompressed{std::move(*stream), {}};
}

// One compressed input (the file or the buffer) and its decompression.
struct StreamInput {
    // OpenStream fills one of these two and opens the decompression on a reference to it. They
    // stand before stream so that they are destroyed after it.
    std::optional<FileSource> file;
    std::optional<MemorySource> memory;
    Decompressed stream;
};

// Opens one decompression; tarMessages: the messages of the second stream, which
// is read as tar.
bool OpenStream(const StreamKind& kind, const Source& in, StreamInput& out, bool tarMessages,
                const ExtractContext& ctx) {
    ByteSource* src;
    if (in.isFile) {
        auto f = OpenFile::Open(in);
        if (!f) {
            ctx.Fail(Unread::CannotRead, tarMessages ? kind.tarOpenFailed : kind.openFailed,
                     f.error());
            return false;
        }
        out.file.emplace(std::move(*f));
        src = &*out.file;
    } else {
        out.memory.emplace(in.Bytes());
        src = &*out.memory;
    }
    auto opened = kind.open(*src);
    if (!opened) {
        ctx.Fail(Unread::Refused, tarMessages ? kind.tarReaderFailed : kind.readerFailed,
                 opened.error());
        return false;
    }
    out.stream = std::move(*opened);
    return true;
}

CallbackResult PlainStreamHandler(const StreamKind& kind, const Source& in, Decompressed& stream,
                                  const ExtractContext& ctx, const Handler& h) {
    Stopwatch clock;
    if (FilterExcludeFilepath(stream.name)) return {};
    if (FilterExcludeFilesize("", in.size)) return {};
    MemberLimiter limited(*stream.bytes, ctx);
    MemberBytes held;
    if (auto read = AppendHeldWhole(limited, held, ctx); !read) {
        ctx.Fail(Unread::Refused, kind.readFailed, read.error());
        return {};
    }
    const Identification id = IdentifyFromBuffer(held.View());
    if (!FilterIncludeFiletype(id.mimeType, id.extension)) return {0, "", "0s"};
    const CallbackResult r = RunTextExtractorFactory(
        in.name, held.View(), static_cast<int64_t>(held.Size()), id.mimeType, ctx, h);
    return {r.status, "", clock.Elapsed()};
}

}  // namespace

const StreamKind kGzipStream{
    .label = "gz",
    .depthMessage = "解析gz文档，达到最大解压层数:",
    .openFailed = "Error opening gz file:",
    .readerFailed = "Error creating gz reader:",
    .tarOpenFailed = "Error opening tar.gz file:",
    .tarReaderFailed = "Error creating tar.gz reader:",
    .readFailed = "[gz] Error reading content of sub file:",
    .isTar = "是一个.tar.gz压缩文件!",
    .isPlain = "这是一个纯.gz压缩文件!",
    .open = OpenGzip,
};

const StreamKind kFilteredStream{
    .label = "compressed",
    .depthMessage = "解析压缩文档，达到最大解压层数:",
    .openFailed = "Error opening compressed file:",
    .readerFailed = "Error creating decompressor:",
    .tarOpenFailed = "Error opening compressed tar file:",
    .tarReaderFailed = "Error creating compressed tar reader:",
    .readFailed = "[compressed] Error reading content of sub file:",
    .isTar = "是一个压缩的tar文件!",
    .isPlain = "这是一个纯压缩文件!",
    .open = OpenFiltered,
};

TextResult CompressedStream::Extract(const Source& in, const ExtractContext& ctx) const {
    Stopwatch clock;
    StreamInput input;
    if (!OpenStream(kind_, in, input, false, ctx)) return {};
    // A large file is decompressed on a thread of its own while its content is walked.
    std::optional<ReadAhead> ahead;
    ByteSource* content = input.stream.bytes.get();
    if (in.isFile && WorthInflatingAhead(in.size)) content = &ahead.emplace(*content);
    // Text flows through in pieces. A stream cut short or broken gives nothing, but
    // a keyword check has already been handed the text decompressed before the error.
    PlainWalkText out;
    const MemberStep step = out.AddMember(in.name, *content, 0, ctx);
    if (step.readError) {
        ctx.Fail(Unread::Refused, kind_.readFailed, *step.readError);
        return {};
    }
    return {std::move(out.Text()), clock.Elapsed()};
}

CallbackResult CompressedStream::Stream(const Source& in, const ExtractContext& ctx,
                                        const Handler& h) const {
    Stopwatch clock;
    StreamInput plain;
    if (!OpenStream(kind_, in, plain, false, ctx)) return {};
    StreamInput probe;
    if (!OpenStream(kind_, in, probe, true, ctx)) return {};
    // The tar reader walks the second stream; its bytes count against the budget.
    MemberLimiter counted(*probe.stream.bytes, ctx, false);
    auto tar = ArchiveReader::OverSource(ArchiveFormat::Tar, counted);
    std::optional<ArchiveReader::Next> first;
    Error notTar;
    if (tar) {
        ArchiveReader::Next next = tar->NextHeader();
        if (next.step == ArchiveReader::Step::Entry)
            first = std::move(next);
        else
            notTar = next.error;
    } else {
        notTar = tar.error();
    }
    if (first) {
        DebugPrint(in.name, kind_.isTar);
        const int status = HandlerMembers(kTarWalk, *tar, std::move(first), in.name, ctx, h);
        return {status, "", clock.Elapsed()};
    }
    DebugPrint("检测文件格式是否为tar失败:", notTar);
    DebugPrint(in.name, kind_.isPlain);
    return PlainStreamHandler(kind_, in, plain.stream, ctx, h);
}

}  // namespace dlp::doctotext::compress
