#pragma once
// The styles part (styles.xml) as far as cell text needs it: the number format of
// each cell style (a cell's "s" attribute indexes cellXfs, whose numFmtId names a
// custom numFmt of this part or a built-in format). Each format used is prepared
// once, however many styles and cells share it.
#include <cstdint>
#include <vector>

#include "common/ByteSource.hpp"
#include "xls/NumberFormat.hpp"

namespace dlp::doctotext::xlsx {

class Styles {
  public:
    Styles();  // no styles: every cell is General

    // The styles before the end or the first error of the part. A custom numFmt
    // takes the place of the built-in format of its id; the first of an id counts.
    static Styles Read(ByteSource& part);

    // The format of a cell style; General for a style that does not exist.
    const xls::NumberFormat& FormatOf(uint64_t styleIndex) const;

  private:
    std::vector<xls::NumberFormat> formats_;  // [0] is General
    std::vector<uint32_t> styleFormat_;       // cellXfs index to an index into formats_
};

}  // namespace dlp::doctotext::xlsx
