#pragma once
// Small PDF files for the tests, written object by object with a correct
// cross-reference table, so that each test states exactly the structure it needs
// (a broken stream, a reference loop, many pages).
#include <string>
#include <string_view>
#include <vector>

namespace dlp::doctotext::testing {

// Objects 1..n with the given bodies, then the xref table and a trailer whose
// root is object 1.
inline std::string PdfFile(const std::vector<std::string>& objects) {
    std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t off : offsets) {
        std::string digits = std::to_string(off);
        out += std::string(10 - digits.size(), '0') + digits + " 00000 n \n";
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// A stream object body; dict holds the entries besides /Length.
inline std::string PdfStream(std::string_view data, std::string_view dict = "") {
    return "<< /Length " + std::to_string(data.size()) + " " + std::string(dict) + " >>\nstream\n" +
           std::string(data) + "\nendstream";
}

// Content that shows text (no parentheses or backslashes) in font /F1 at height y.
inline std::string ShowText(std::string_view text, int y = 700) {
    return "BT /F1 12 Tf 72 " + std::to_string(y) + " Td (" + std::string(text) + ") Tj ET";
}

struct PdfPage {
    std::string content;
    std::string streamDict;  // entries of the content stream's dictionary besides /Length
};

inline PdfPage TextPage(std::string_view text) {
    return {ShowText(text), ""};
}

// A page whose content stream claims Flate compression but holds bytes that no
// inflater accepts.
inline PdfPage UndecodablePage() {
    return {std::string("\x8F\x12 not deflate data \x00\xFF", 22) + std::string(64, '\x9C'),
            "/Filter /FlateDecode"};
}

// Catalog (1), page tree (2), Helvetica as /F1 (3), then each page and its content.
inline std::string PdfOfPages(const std::vector<PdfPage>& pages) {
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    std::string kids;
    for (const auto& page : pages) {
        const size_t pageObject = objects.size() + 1;
        kids += std::to_string(pageObject) + " 0 R ";
        objects.push_back(
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 "
            "0 R >> >> /Contents " +
            std::to_string(pageObject + 1) + " 0 R >>");
        objects.push_back(PdfStream(page.content, page.streamDict));
    }
    objects[1] =
        "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
    return PdfFile(objects);
}

// One page whose form XObjects draw each other `levels` deep, each drawing the next
// `fanout` times and the last showing a word: fanout^levels words drawn from a file of
// a few kilobytes, which a PDF reader draws one by one (and poppler cannot be stopped).
inline std::string XObjectBombPdf(int levels = 9, int fanout = 10) {
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R "
        ">> /XObject << /X 6 0 R >> >> /Contents 5 0 R >>",
        PdfStream("/X Do")};
    for (int level = 0; level < levels; ++level) {
        const bool last = level + 1 == levels;
        std::string draw;
        for (int i = 0; i < fanout; ++i) draw += last ? ShowText("word") + "\n" : "q /X Do Q\n";
        const std::string next =
            last ? "" : "/XObject << /X " + std::to_string(7 + level) + " 0 R >> ";
        objects.push_back(PdfStream(draw,
                                    "/Type /XObject /Subtype /Form /BBox [0 0 612 792] "
                                    "/Resources << /Font << /F1 3 0 R >> " +
                                        next + ">>"));
    }
    return PdfFile(objects);
}

}  // namespace dlp::doctotext::testing
