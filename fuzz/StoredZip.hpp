#pragma once
// Fuzz inputs for the package readers: an input that starts like a ZIP ("PK") is
// the package itself; any other input is cut at '\x01' bytes into the parts of a
// package made here with stored (not compressed) members, so that mutations reach
// the XML readers instead of breaking a deflate stream or a CRC. The marker parts
// that make the package a document follow, with placeholder content.
#include <archive.h>
#include <archive_entry.h>

#include <initializer_list>
#include <string>
#include <string_view>

namespace dlp::fuzz {

inline std::string PackageOf(std::string_view input, std::initializer_list<const char*> parts,
                             std::initializer_list<const char*> markers = {"[Content_Types].xml"}) {
    if (input.starts_with("PK")) return std::string(input);
    std::string out;
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_set_format_option(a, "zip", "compression", "store");
    archive_write_set_bytes_in_last_block(a, 1);
    archive_write_open(
        a, &out, nullptr,
        [](archive*, void* self, const void* buf, size_t n) -> la_ssize_t {
            static_cast<std::string*>(self)->append(static_cast<const char*>(buf), n);
            return static_cast<la_ssize_t>(n);
        },
        nullptr);
    auto add = [&](const char* name, std::string_view data) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, name);
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_entry_set_size(e, static_cast<la_int64_t>(data.size()));
        archive_write_header(a, e);
        if (!data.empty()) archive_write_data(a, data.data(), data.size());
        archive_entry_free(e);
    };
    for (const char* name : parts) {
        const size_t cut = input.find('\x01');
        add(name, input.substr(0, cut));
        if (cut == std::string_view::npos) break;
        input.remove_prefix(cut + 1);
    }
    for (const char* name : markers) add(name, "<x/>");
    archive_write_close(a);
    archive_write_free(a);
    return out;
}

}  // namespace dlp::fuzz
