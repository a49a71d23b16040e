#pragma once
// Narrows an OLE2 compound file to Word, Excel or PowerPoint from what lies in the
// sniff window: the root entry's class id (or the stream names) when the directory
// is inside the window, otherwise the first record of a stream found there (common
// writers put the directory far behind and the main stream right after the header;
// LibreOffice puts the allocation table first and small streams in the mini stream
// a few sectors on), and last the program id of the CompObj stream. When none of
// these is in the window, the directory is read wherever it lies.
#include <memory>

#include "doctotext/fileidentify/SniffResult.hpp"
#include "ole2/SeekableSource.hpp"

namespace dlp::doctotext {

inline constexpr std::string_view kOleMagic = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

// window starts with kOleMagic.
SniffResult SniffOleCompound(std::string_view window);

// Narrows a compound file from its directory, read through the compound-file
// reader (Microsoft Office writes it, and the streams, at the end of the file);
// the first kOleEntriesRead entries at most. The generic type when the directory
// names no known kind or cannot be read.
inline constexpr size_t kOleEntriesRead = 4096;
SniffResult SniffOleDirectory(std::shared_ptr<ole2::SeekableSource> file);

}  // namespace dlp::doctotext
