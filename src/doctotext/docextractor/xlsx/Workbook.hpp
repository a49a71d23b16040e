#pragma once
// The workbook part (workbook.xml): its sheets in workbook order, each by the
// relationship Id that names its part, and the date system of its serials.
#include <string>
#include <string_view>
#include <vector>

#include "common/ByteSource.hpp"
#include "common/Error.hpp"
#include "doctotext/docextractor/ooxml/Relationships.hpp"

namespace dlp::doctotext::xlsx {

// Where the workbook lives when the package names no officeDocument part.
inline constexpr std::string_view kDefaultWorkbookPart = "xl/workbook.xml";

struct Workbook {
    std::vector<std::string> sheetIds;    // relationship Ids, hidden sheets included
    std::vector<std::string> sheetNames;  // the names the tabs show, in the same order
    bool date1904 = false;                // serials count from 1904-01-01

    // The whole part; a part that is no well-formed XML is an error.
    static Result<Workbook> Read(ByteSource& part);
};

// The workbook's member name, by the package's officeDocument relationship
// (packageRels may be null when the package has none).
std::string WorkbookPart(const ooxml::Relationships* packageRels);

}  // namespace dlp::doctotext::xlsx
