/*
 * Gives the archive readers one view of all the bytes, loading a file whole or using the caller's
 * buffer, and reports a failed open or read as nothing.
 */
#include "doctotext/compressextractor/InMemoryArchive.hpp"

#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/docextractor/FileReading.hpp"

namespace dlp::doctotext::compress {

std::optional<InMemoryArchive> LoadArchive(const WalkInput& in, std::string_view kind) {
    InMemoryArchive a;
    if (!in.isFile) {
        // The buffer is not copied, so it must outlive the archive.
        a.bytes = in.Bytes();
        return a;
    }
    WholeFile f = ReadWholeFile(in.name);
    if (f.openError) {
        DebugPrint("Error opening " + std::string(kind) + " file:", *f.openError);
        return std::nullopt;
    }
    if (f.readError) {
        DebugPrint("Error reading " + std::string(kind) + " file:", *f.readError);
        return std::nullopt;
    }
    a.owned = std::move(f.bytes);
    a.bytes = a.owned;
    return a;
}

}  // namespace dlp::doctotext::compress
