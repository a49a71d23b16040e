#pragma once
// Archives for the tests, made at test time: ZIP, tar (ustar or with PAX headers),
// 7z and single compressed streams with libarchive's writer, gzip with zlib.
#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace dlp::doctotext::testing {

enum class MemberKind { File, Dir, Symlink };

struct Member {
    std::string name;
    std::string data;
    MemberKind kind = MemberKind::File;
};

// StoredZip: members stored, not compressed (an OpenDocument "mimetype" entry).
// Zip64: every entry with ZIP64 extra fields. EncryptedZip: traditional PKWARE
// encryption with kZipPassphrase.
enum class Writer { Zip, StoredZip, Zip64, EncryptedZip, Ustar, Pax, SevenZip };
inline constexpr const char* kZipPassphrase = "secret";

// Opens the writer a with everything written appended to out.
inline void OpenIntoString(archive* a, std::string& out) {
    archive_write_set_bytes_in_last_block(a, 1);
    archive_write_open(
        a, &out, nullptr,
        [](archive*, void* self, const void* buf, size_t n) -> la_ssize_t {
            static_cast<std::string*>(self)->append(static_cast<const char*>(buf), n);
            return static_cast<la_ssize_t>(n);
        },
        nullptr);
}

inline std::string MakeArchive(Writer format, const std::vector<Member>& members) {
    std::string out;
    archive* a = archive_write_new();
    switch (format) {
        case Writer::Zip:
            archive_write_set_format_zip(a);
            break;
        case Writer::StoredZip:
            archive_write_set_format_zip(a);
            archive_write_set_format_option(a, "zip", "compression", "store");
            break;
        case Writer::Zip64:
            archive_write_set_format_zip(a);
            archive_write_set_format_option(a, "zip", "zip64", "1");
            break;
        case Writer::EncryptedZip:
            archive_write_set_format_zip(a);
            archive_write_set_format_option(a, "zip", "encryption", "zipcrypt");
            archive_write_set_passphrase(a, kZipPassphrase);
            break;
        case Writer::Ustar:
            archive_write_set_format_ustar(a);
            break;
        case Writer::Pax:
            archive_write_set_format_pax_restricted(a);
            break;
        case Writer::SevenZip:
            archive_write_set_format_7zip(a);
            break;
    }
    OpenIntoString(a, out);
    for (const Member& m : members) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, m.name.c_str());
        archive_entry_set_mtime(e, 1700000000, 0);
        switch (m.kind) {
            case MemberKind::File:
                archive_entry_set_filetype(e, AE_IFREG);
                archive_entry_set_perm(e, 0644);
                archive_entry_set_size(e, static_cast<la_int64_t>(m.data.size()));
                break;
            case MemberKind::Dir:
                archive_entry_set_filetype(e, AE_IFDIR);
                archive_entry_set_perm(e, 0755);
                archive_entry_set_size(e, 0);
                break;
            case MemberKind::Symlink:
                archive_entry_set_filetype(e, AE_IFLNK);
                archive_entry_set_perm(e, 0777);
                archive_entry_set_symlink(e, m.data.c_str());
                archive_entry_set_size(e, 0);
                break;
        }
        archive_write_header(a, e);
        if (m.kind == MemberKind::File && !m.data.empty())
            archive_write_data(a, m.data.data(), m.data.size());
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
    return out;
}

// data as one stream of a libarchive write filter (archive_write_add_filter_xz, ...),
// as the xz, bzip2, zstd, lzip and lz4 commands write it.
inline std::string Compressed(const std::string& data, int (*filter)(archive*)) {
    std::string out;
    archive* a = archive_write_new();
    filter(a);
    archive_write_set_format_raw(a);
    OpenIntoString(a, out);
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, "data");
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_size(e, static_cast<la_int64_t>(data.size()));
    archive_write_header(a, e);
    archive_write_data(a, data.data(), data.size());
    archive_entry_free(e);
    archive_write_close(a);
    archive_write_free(a);
    return out;
}

// A gzip stream of data with the given header fields (null: the default header).
inline std::string Gzip(const std::string& data, gz_header* header) {
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    if (header) deflateSetHeader(&z, header);
    std::string out(deflateBound(&z, data.size()) + 64 * 1024, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A gzip stream of data; name goes into the header when not empty.
inline std::string Gzip(const std::string& data, const std::string& name = "") {
    gz_header h{};
    std::string n = name;
    h.name = reinterpret_cast<Bytef*>(n.data());
    return Gzip(data, name.empty() ? nullptr : &h);
}

}  // namespace dlp::doctotext::testing
