/*
 * Extracts gzip content in two ways. Extract inflates one stream and lets PlainWalkText identify
 * the content and pass it on, partly in pieces, so the data need not be held whole. Stream serves
 * a handler: it opens the input twice, probes one decompression for a tar and walks its members if
 * a first entry is found. Otherwise the second, still unread decompression is read whole and
 * handled as a single content.
 */
#include "common/ReadAhead.hpp"
#include "doctotext/compressextractor/ArchiveExtractors.hpp"
#include "doctotext/compressextractor/ExtractionLimits.hpp"
#include "doctotext/compressextractor/GzipStream.hpp"
#include "doctotext/compressextractor/MemberDispatch.hpp"
#include "doctotext/compressextractor/MemberPrefetch.hpp"
#include "doctotext/compressextractor/PieceSink.hpp"
#include "doctotext/compressextractor/fileattrfilter/FileAttrFilter.hpp"
#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/docextractor/FileReading.hpp"
#include "doctotext/extractor_interface/Duration.hpp"
#include "doctotext/fileidentify/Identify.hpp"

namespace dlp::doctotext::compress {
namespace {

// One compressed input (the file or the buffer) and its decompression.
struct GzInput {
    // The stream refers to one of these sources, so gz comes last and is destroyed before them. An
    // opened GzInput must not be moved.
    std::optional<FileSource> file;
    std::optional<MemorySource> memory;
    std::unique_ptr<GzipStream> gz;
};

// Opens one decompression; the messages name the stream ("gz" or "tar.gz").
bool OpenGz(const Source& in, GzInput& out, std::string_view openMessage,
            std::string_view createMessage) {
    ByteSource* src;
    if (in.isFile) {
        auto f = OpenFile::Open(in.name);
        if (!f) {
            DebugPrint(openMessage, f.error());
            return false;
        }
        // Stored in out first, so that the address given to the stream stays valid after the
        // return.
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

// Filters go from cheap to costly: the header's name and the input's size need no content, while
// the type is known only after the whole stream is read.
CallbackResult PlainGzipHandler(const Source& in, GzipStream& gz, const ExtractContext& ctx,
                                const Handler& h) {
    Stopwatch clock;
    if (FilterExcludeFilepath(gz.Name())) return {};
    if (FilterExcludeFilesize("", in.size)) return {};
    // Either the whole content or an error comes back, so the handler is not called for a stream
    // that breaks midway.
    auto data = ReadMemberWhole(gz);
    if (!data) {
        DebugPrint("[gz] Error reading content of sub file:", data.error());
        return {};
    }
    const Identification id = IdentifyFromBuffer(data->View());
    if (!FilterIncludeFiletype(id.mimeType, id.extension)) return {0, "", "0s"};
    const CallbackResult r = RunTextExtractorFactory(
        in.name, data->View(), static_cast<int64_t>(data->Size()), id.mimeType, ctx, h);
    return {r.status, "", clock.Elapsed()};
}

}  // namespace

CompressGz::CompressGz() : TextExtractor("gz", "解析gz文档，达到最大解压层数:") {}

TextResult CompressGz::Extract(const Source& in, const ExtractContext& ctx) const {
    Stopwatch clock;
    GzInput input;
    if (!OpenGz(in, input, "Error opening gz file:", "Error creating gz reader:")) return {};
    // A large file is inflated on a thread of its own while its content is walked.
    std::optional<ReadAhead> ahead;
    // Points at the stream itself unless a ReadAhead is put in front of it. That object is
    // declared after input and so is destroyed before the stream it reads from.
    ByteSource* content = input.gz.get();
    if (in.isFile && WorthInflatingAhead(in.size)) content = &ahead.emplace(*input.gz);
    // Text flows through in pieces. A stream cut short or broken gives nothing, but
    // a keyword check has already been handed the text decompressed before the error.
    PlainWalkText out;
    // The size hint is 0 because the decompressed size is not known here; in.size is that of the
    // input.
    const MemberStep step = out.AddMember(in.name, *content, 0, ctx);
    if (step.readError) {
        DebugPrint("[gz] Error reading content of sub file:", *step.readError);
        return {};
    }
    // Holds only text that no piece sink took, since PlainWalkText keeps a text just when
    // SendPiece returns false.
    return {std::move(out.Text()), clock.Elapsed()};
}

CallbackResult CompressGz::Stream(const Source& in, const ExtractContext& ctx,
                                  const Handler& h) const {
    Stopwatch clock;
    GzInput plain;
    if (!OpenGz(in, plain, "Error opening gz file:", "Error creating gz reader:")) return {};
    GzInput probe;
    if (!OpenGz(in, probe, "Error opening tar.gz file:", "Error creating tar.gz reader:"))
        return {};
    // The tar reader walks the second stream; its bytes count against the budget.
    MemberLimiter counted(*probe.gz, false);
    // Reads run from tar through counted to probe.gz, so the three must be declared in this order
    // to be destroyed in reverse.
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
        DebugPrint(in.name, "是一个.tar.gz压缩文件!");
        // NextHeader has already consumed the first entry, so it is passed along to be walked
        // before the rest.
        const int status = HandlerMembers(kTarWalk, *tar, std::move(first), in.name, ctx, h);
        return {status, "", clock.Elapsed()};
    }
    DebugPrint("检测文件格式是否为tar失败:", notTar);
    DebugPrint(in.name, "这是一个纯.gz压缩文件!");
    // The probe read only its own decompression; plain still starts at the first byte of content.
    return PlainGzipHandler(in, *plain.gz, ctx, h);
}

}  // namespace dlp::doctotext::compress
