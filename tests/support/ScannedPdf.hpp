#pragma once
// PDFs as a scanner leaves them: pages whose only content is a picture, for the tests
// and benchmark of recognition in the check.
#include <leptonica/allheaders.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "support/PdfMaker.hpp"

namespace dlp::test {

// The image at pngPath as a PDF image object drawn at 300 dpi: its stream object's
// body, and the page content that draws it (as /Im) near the top of a letter page.
struct ScannedImage {
    std::string object;
    std::string content;
};

inline ScannedImage ScanOf(const std::string& pngPath) {
    Pix* read = pixRead(pngPath.c_str());
    Pix* gray = pixConvertTo8(read, 0);
    pixDestroy(&read);
    const int w = static_cast<int>(pixGetWidth(gray)), h = static_cast<int>(pixGetHeight(gray));
    std::string pixels(static_cast<size_t>(w) * static_cast<size_t>(h), '\0');
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            l_uint32 v = 0;
            pixGetPixel(gray, x, y, &v);
            pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
                static_cast<char>(v);
        }
    pixDestroy(&gray);
    uLongf size = compressBound(pixels.size());
    std::string deflated(size, '\0');
    compress2(reinterpret_cast<Bytef*>(deflated.data()), &size,
              reinterpret_cast<const Bytef*>(pixels.data()), pixels.size(), 9);
    deflated.resize(size);
    using doctotext::testing::PdfStream;
    return {PdfStream(deflated, "/Type /XObject /Subtype /Image /Width " + std::to_string(w) +
                                    " /Height " + std::to_string(h) +
                                    " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter "
                                    "/FlateDecode"),
            PdfStream("q " + std::to_string(w * 72.0 / 300) + " 0 0 " +
                      std::to_string(h * 72.0 / 300) + " 72 600 cm /Im Do Q")};
}

// Pages: a text layer ("public text") first when withTextPage, then one page for each
// image, each only its picture.
inline std::string ScannedPdf(const std::vector<std::string>& pngPaths, bool withTextPage) {
    using doctotext::testing::PdfFile;
    using doctotext::testing::PdfStream;
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    std::string kids;
    size_t count = 0;
    const auto page = [&](const std::string& resources, const std::string& content) {
        const size_t at = objects.size() + 1;
        kids += std::to_string(at) + " 0 R ";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << " +
                          resources + " >> /Contents " + std::to_string(at + 1) + " 0 R >>");
        objects.push_back(content);
        ++count;
    };
    if (withTextPage)
        page("/Font << /F1 3 0 R >>", PdfStream(doctotext::testing::ShowText("public text")));
    for (const std::string& png : pngPaths) {
        const ScannedImage scan = ScanOf(png);
        page("/XObject << /Im " + std::to_string(objects.size() + 3) + " 0 R >>", scan.content);
        objects.push_back(scan.object);
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>";
    return PdfFile(objects);
}

// Two pages: the first with a text layer, the second only the picture of pngPath.
inline std::string PdfWithAScannedSecondPage(const std::string& pngPath) {
    return ScannedPdf({pngPath}, true);
}

// Pages that are each only the picture of one image.
inline std::string PdfOfScannedPages(const std::vector<std::string>& pngPaths) {
    return ScannedPdf(pngPaths, false);
}

}  // namespace dlp::test
