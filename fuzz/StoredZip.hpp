#pragma once
// Fuzz inputs for the OOXML readers: input that starts like a ZIP is taken as a
// whole package; anything else becomes the one named part of a stored (not
// compressed) package, so that the fuzzer mutates the XML readers directly.
#include <archive.h>
#include <archive_entry.h>

#include <string>
#include <string_view>

namespace dlp::fuzz {

inline std::string PackageOf(std::string_view input, const char* partName) {
    if (input.starts_with("PK")) return std::string(input);
    std::string out;
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_set_options(a, "zip:compression=store");
    archive_write_open(
        a, &out, nullptr,
        [](archive*, void* self, const void* buf, size_t n) -> la_ssize_t {
            static_cast<std::string*>(self)->append(static_cast<const char*>(buf), n);
            return static_cast<la_ssize_t>(n);
        },
        nullptr);
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, partName);
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_size(e, static_cast<la_int64_t>(input.size()));
    archive_write_header(a, e);
    archive_write_data(a, input.data(), input.size());
    archive_entry_free(e);
    archive_write_close(a);
    archive_write_free(a);
    return out;
}

}  // namespace dlp::fuzz
