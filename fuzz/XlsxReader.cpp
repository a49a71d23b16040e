// The xlsx extractor: package walks, relationships, workbook, styles, shared
// strings and sheets. An input that starts like a ZIP ("PK") is the package
// itself. Any other input is cut at '\x01' bytes into the parts of a package made
// here with stored members, so that mutations reach the XML readers instead of
// breaking a deflate stream or a CRC.
#include <archive.h>
#include <archive_entry.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/Utf8.hpp"
#include "doctotext/docextractor/DocExcelX.hpp"

namespace {

constexpr std::array<const char*, 7> kPartNames = {
    "_rels/.rels",
    "xl/workbook.xml",
    "xl/_rels/workbook.xml.rels",
    "xl/styles.xml",
    "xl/sharedStrings.xml",
    "xl/worksheets/sheet1.xml",
    "xl/worksheets/sheet2.xml",
};

std::string MakePackage(std::string_view parts) {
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
    for (const char* name : kPartNames) {
        const size_t cut = parts.find('\x01');
        const std::string_view data = parts.substr(0, cut);
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, name);
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_entry_set_size(e, static_cast<la_int64_t>(data.size()));
        archive_write_header(a, e);
        if (!data.empty()) archive_write_data(a, data.data(), data.size());
        archive_entry_free(e);
        if (cut == std::string_view::npos) break;
        parts.remove_prefix(cut + 1);
    }
    archive_write_close(a);
    archive_write_free(a);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string package = bytes.starts_with("PK") ? std::string(bytes) : MakePackage(bytes);
    const auto r = dlp::doctotext::DocExcelX().GetTextFromBuffer(
        "fuzz.xlsx", package, static_cast<int64_t>(package.size()), "", 1);
    // Parts are read as UTF-8 XML, and text is only cut between characters.
    if (!dlp::IsValidUtf8(r.text)) __builtin_trap();
    return 0;
}
