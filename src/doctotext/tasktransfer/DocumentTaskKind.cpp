#include "doctotext/tasktransfer/DocumentTaskKind.hpp"

#include <array>

#include "doctotext/extractor_interface/MimeTypes.hpp"

namespace dlp::doctotext {
namespace {

using enum DocumentTask;

// The PPTX buffer route's queue messages lack "(buffer)".
constexpr std::array kKinds = {
    DocumentTaskKind{Pdf, "pdftask", "PDF", "pdf", mime::kPdf, "PDF(buffer)"},
    DocumentTaskKind{Ole, "olestoragetask", "OLE", "OLE", mime::kOleStorage, "OLE(buffer)"},
    DocumentTaskKind{Docx, "docxtask", "DOCX", "docx", mime::kWordX, "DOCX(buffer)"},
    DocumentTaskKind{Xls, "xlstask", "XLS", "xls", mime::kExcel, "XLS(buffer)"},
    DocumentTaskKind{Xlsx, "xlsxtask", "XLSX", "xlsx", mime::kExcelX, "XLSX(buffer)"},
    DocumentTaskKind{Ppt, "ppttask", "PPT", "ppt", mime::kPowerPoint, "PPT(buffer)"},
    DocumentTaskKind{Pptx, "pptxtask", "PPTX", "pptx", mime::kPptX, "PPTX"},
};

}  // namespace

std::span<const DocumentTaskKind> DocumentTaskKinds() {
    return kKinds;
}

const DocumentTaskKind& KindOf(DocumentTask task) {
    return kKinds[static_cast<size_t>(task)];
}

const DocumentTaskKind* KindOfWord(std::string_view word) {
    for (const auto& k : kKinds)
        if (k.word == word) return &k;
    return nullptr;
}

}  // namespace dlp::doctotext
