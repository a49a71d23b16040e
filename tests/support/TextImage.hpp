#pragma once
// Images of known text for the OCR tests and benchmark: UTF-8 text drawn in black
// on white with FreeType from the WenQuanYi Zen Hei font, written with Leptonica
// at a stated resolution.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <leptonica/allheaders.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dlp::test {

inline constexpr const char* kChineseFont = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";

struct TextImageOptions {
    int pixelSize = 32;    // glyph height in pixels
    int dpi = 300;         // the resolution written into the file (0: none)
    int format = IFF_PNG;  // a Leptonica file format
};

namespace detail {
inline std::vector<char32_t> CodePoints(std::string_view s) {
    std::vector<char32_t> out;
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t cp = n == 1 ? b : b & (0xFF >> (n + 1));
        for (int k = 1; k < n && i + k < s.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += n;
    }
    return out;
}
}  // namespace detail

// Draws text on one line and writes it to path; the error text, empty on success.
inline std::string WriteTextImage(const std::string& path, std::string_view text,
                                  const TextImageOptions& o = {}) {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) return "FT_Init_FreeType failed";
    FT_Face face = nullptr;
    std::string error;
    if (FT_New_Face(lib, kChineseFont, 0, &face) != 0 ||
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(o.pixelSize)) != 0) {
        FT_Done_FreeType(lib);
        return std::string("cannot load ") + kChineseFont;
    }
    const std::vector<char32_t> cps = detail::CodePoints(text);
    const int margin = o.pixelSize;
    const int width = margin * 2 + o.pixelSize * static_cast<int>(cps.size());
    const int height = margin * 2 + o.pixelSize * 3 / 2;
    const int baseline = margin + o.pixelSize;
    Pix* pix = pixCreate(width, height, 8);
    pixSetAll(pix);  // white
    int pen = margin;
    for (char32_t cp : cps) {
        if (FT_Load_Char(face, cp, FT_LOAD_RENDER) != 0) {
            error = "no glyph for U+" + std::to_string(static_cast<uint32_t>(cp));
            break;
        }
        const FT_GlyphSlot g = face->glyph;
        for (unsigned row = 0; row < g->bitmap.rows; ++row)
            for (unsigned col = 0; col < g->bitmap.width; ++col) {
                const int x = pen + g->bitmap_left + static_cast<int>(col);
                const int y = baseline - g->bitmap_top + static_cast<int>(row);
                if (x < 0 || y < 0 || x >= width || y >= height) continue;
                const unsigned ink = g->bitmap.buffer[row * g->bitmap.pitch + col];
                l_uint32 old = 0;
                pixGetPixel(pix, x, y, &old);
                pixSetPixel(pix, x, y, std::min<l_uint32>(old, 255 - ink));
            }
        pen += static_cast<int>(g->advance.x >> 6);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    if (error.empty()) {
        pixSetResolution(pix, o.dpi, o.dpi);
        if (pixWrite(path.c_str(), pix, o.format) != 0) error = "pixWrite " + path + " failed";
    }
    pixDestroy(&pix);
    return error;
}

}  // namespace dlp::test
