#pragma once
// A PDF as a scanner leaves one: a page whose only content is a picture, for the tests
// of recognition in the check.
#include <leptonica/allheaders.h>
#include <zlib.h>

#include <string>

#include "support/PdfMaker.hpp"

namespace dlp::test {

// Two pages: the first with a text layer, the second only the picture of the image
// at pngPath (drawn at 300 dpi, as a scanner would have it).
inline std::string PdfWithAScannedSecondPage(const std::string& pngPath) {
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
    const double wPt = w * 72.0 / 300, hPt = h * 72.0 / 300;
    using doctotext::testing::PdfFile;
    using doctotext::testing::PdfStream;
    return PdfFile(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R 6 0 R] /Count 2 >>",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R "
         ">> >> /Contents 5 0 R >>",
         PdfStream(doctotext::testing::ShowText("public text")),
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im 8 0 "
         "R >> >> /Contents 7 0 R >>",
         PdfStream("q " + std::to_string(wPt) + " 0 0 " + std::to_string(hPt) +
                   " 72 600 cm /Im Do Q"),
         PdfStream(deflated, "/Type /XObject /Subtype /Image /Width " + std::to_string(w) +
                                 " /Height " + std::to_string(h) +
                                 " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter "
                                 "/FlateDecode")});
}

}  // namespace dlp::test
