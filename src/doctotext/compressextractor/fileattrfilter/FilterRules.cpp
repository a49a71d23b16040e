/*
 * Holds the built-in path, size and type rules as function-local statics. Each is built on the
 * first call to its function, once even when threads race for it, and later calls return a
 * reference to the same object. Lists packed into one string must keep the separators the header
 * gives for their field.
 */
#include "doctotext/compressextractor/fileattrfilter/FilterRules.hpp"

namespace dlp::doctotext::compress {

const FilepathFilterRule& BuiltinFilepathRule() {
    // The first two literals join into one prefix list, so the ";" that ends the first is needed:
    // without it "/data/lost+found" and "/data/backup" would fuse into a single prefix.
    static const FilepathFilterRule rule{{
        "/proc;/sys;/dev;/run;/boot;/lost+found;/backup;/swap_file;/data/lost+found;"
        "/data/backup;/data/data",
        ".tmp;.swp;.db;.db-journal;.lock;.info;.log;.bin;.vdi;.msi",
    }};
    return rule;
}

const FilesizeFilterRule& BuiltinFilesizeRule() {
    // The condition is the constant written as decimal text, "1073741824", so the two cannot drift
    // apart. With kSizeGreaterOrEqual a member of exactly that size meets the condition and one of
    // 1073741823 bytes does not.
    static const FilesizeFilterRule rule{
        {"", std::to_string(kMaxInspectedMemberSize), kSizeGreaterOrEqual}};
    return rule;
}

const FiletypeFilterRule& BuiltinFiletypeRule() {
    // The false flag puts the rows in force. The extension list above them is not consulted, so
    // supporting another type takes a row in Body; a new name in the list alone changes nothing.
    // Row order does not affect FilterIncludeFiletype's answer, since one fitting row is enough.
    static const FiletypeFilterRule rule{
        {"",
         ".txt;.html;.xml;.json;.pdf;.doc;.xls;.ppt;.docx;.xlsx;.pptx;.bmp;.jpg;.png;.gif;.tiff;"
         ".tar;.gz;.zip;.rar;.7z;.rtf;.xz;.bz2;.zst;.lz;.lz4",
         false},
        {
            {".txt", "text/plain", "text/plain; charset=utf-8"},
            {".html", "text/html", "text/html; charset=utf-8"},
            {".xml", "text/xml", "text/xml; charset=utf-8"},
            {".json", "application/json", ""},
            {".pdf", "application/pdf", "application/x-pdf"},
            {".doc", "application/vnd.ms-word", "application/msword"},
            {".xls", "application/vnd.ms-excel", "application/msexcel"},
            {".ppt", "application/vnd.ms-powerpoint", "application/mspowerpoint"},
            {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
             ""},
            {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", ""},
            {".pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation",
             ""},
            {".bmp", "image/bmp", "image/x-bmp, image/x-ms-bmp"},
            {".jpg", "image/jpeg", ""},
            {".png", "image/png", ""},
            {".png", "image/vnd.mozilla.apng", ""},
            {".gif", "image/gif", ""},
            {".tiff", "image/tiff", ""},
            {".tar", "application/x-tar", ""},
            {".gz", "application/gzip",
             "application/x-gzip, application/x-gunzip, application/gzipped, "
             "application/gzip-compressed, application/x-gzip-compressed, gzip/document"},
            {".zip", "application/zip", "application/x-zip, application/x-zip-compressed"},
            {".rar", "application/x-rar-compressed", "application/x-rar"},
            {".7z", "application/x-7z-compressed", ""},
            {".rtf", "text/rtf", "application/rtf"},
            // single compressed streams, alone or around tar
            {".xz", "application/x-xz", ""},
            {".bz2", "application/x-bzip2", ""},
            {".zst", "application/zstd", ""},
            {".lz", "application/x-lzip", ""},
            {".lz4", "application/x-lz4", ""},
        }};
    return rule;
}

}  // namespace dlp::doctotext::compress
