#include "doctotext/compressextractor/FilterStream.hpp"

namespace dlp::doctotext::compress {

Result<std::unique_ptr<FilterStream>> FilterStream::Open(ByteSource& input) {
    auto reader = ArchiveReader::OverSource(ArchiveFormat::Raw, input);
    if (!reader) return Fail(std::move(reader.error()));
    ArchiveReader::Next first = reader->NextHeader();
    if (first.step != ArchiveReader::Step::Entry) return Fail(std::move(first.error));
    // Without a decoder in the chain the bytes would only be passed through.
    if (archive_filter_count(reader->Handle()) < 2) return Fail("not a compressed stream");
    return std::unique_ptr<FilterStream>(new FilterStream(std::move(*reader)));
}

Result<size_t> FilterStream::Read(char* dst, size_t n) {
    return reader_.Data().Read(dst, n);
}

}  // namespace dlp::doctotext::compress
