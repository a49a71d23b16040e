#pragma once
// The MIME strings that route content to an extractor, byte for byte as the
// sniffer reports them (the charset parameter is part of the string).
#include <string_view>

namespace dlp::doctotext::mime {

inline constexpr std::string_view kTextUtf8 = "text/plain; charset=utf-8";
// Plain text in any character set starts so.
inline constexpr std::string_view kTextPrefix = "text/plain; charset=";
inline constexpr std::string_view kHtmlUtf8 = "text/html; charset=utf-8";
inline constexpr std::string_view kHtmlPrefix = "text/html; charset=";
inline constexpr std::string_view kXmlUtf8 = "text/xml; charset=utf-8";
inline constexpr std::string_view kXmlPrefix = "text/xml; charset=";
inline constexpr std::string_view kJson = "application/json";
inline constexpr std::string_view kPdf = "application/pdf";
inline constexpr std::string_view kOleStorage = "application/x-ole-storage";
inline constexpr std::string_view kExcel = "application/vnd.ms-excel";
inline constexpr std::string_view kPowerPoint = "application/vnd.ms-powerpoint";
inline constexpr std::string_view kWordX =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
inline constexpr std::string_view kExcelX =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
inline constexpr std::string_view kPptX =
    "application/vnd.openxmlformats-officedocument.presentationml.presentation";
inline constexpr std::string_view kRtf = "text/rtf";

inline constexpr std::string_view kBmp = "image/bmp";
inline constexpr std::string_view kGif = "image/gif";
inline constexpr std::string_view kPng = "image/png";
inline constexpr std::string_view kJpeg = "image/jpeg";
inline constexpr std::string_view kTiff = "image/tiff";

inline constexpr std::string_view kZip = "application/zip";
inline constexpr std::string_view kTar = "application/x-tar";
inline constexpr std::string_view kGzip = "application/gzip";
inline constexpr std::string_view k7z = "application/x-7z-compressed";
inline constexpr std::string_view kRarCompressed = "application/x-rar-compressed";
inline constexpr std::string_view kRarX = "application/x-rar";
inline constexpr std::string_view kRar = "application/rar";
inline constexpr std::string_view kBzip2 = "application/x-bzip2";
inline constexpr std::string_view kXz = "application/x-xz";
inline constexpr std::string_view kZstd = "application/zstd";
inline constexpr std::string_view kLzip = "application/x-lzip";
inline constexpr std::string_view kLz4 = "application/x-lz4";

// Reported but not routed: they name content that would otherwise be mistaken
// for a routed kind.
inline constexpr std::string_view kOctetStream = "application/octet-stream";
inline constexpr std::string_view kMsWord = "application/msword";
inline constexpr std::string_view kApng = "image/vnd.mozilla.apng";
inline constexpr std::string_view kCpio = "application/x-cpio";
inline constexpr std::string_view kWebp = "image/webp";
inline constexpr std::string_view kIcon = "image/x-icon";
inline constexpr std::string_view kEpub = "application/epub+zip";
// Every OpenDocument type starts so.
inline constexpr std::string_view kOpenDocumentPrefix = "application/vnd.oasis.opendocument.";
// The body of an OpenDocument spreadsheet or presentation: a type of our own, under
// which the package walk routes its "content.xml".
inline constexpr std::string_view kOpenDocumentBody = "application/x-opendocument-body+xml";
// The members of an Office Open XML package beside its document's XML parts: a type
// of our own, under which a document's reader has them walked.
inline constexpr std::string_view kOfficePackageMembers = "application/x-office-package-members";

}  // namespace dlp::doctotext::mime
