#pragma once
// The relationships of one package part (its ".rels" part): each Id to a target
// part, resolved against the source part's folder ("/x" from the package root).
// External targets and targets that climb out of the package are left out, so
// every target here names a member of the package. Part names compare without
// regard to ASCII case, as the package format wants; PartKey gives that form.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/ByteSource.hpp"

namespace dlp::doctotext::ooxml {

// The name a part is looked up by: ASCII lower case.
std::string PartKey(std::string_view partName);

// The source part whose relationships a member holds: "xl/_rels/workbook.xml.rels"
// gives "xl/workbook.xml", "_rels/.rels" gives "" (the package itself); nothing
// when the member is no relationships part.
std::optional<std::string> RelationshipsSource(std::string_view memberName);

// The relationships part of a part: "word/document.xml" gives
// "word/_rels/document.xml.rels".
std::string RelationshipsPartOf(std::string_view partName);

// A target relative to the source part, as a member name: "worksheets/sheet1.xml"
// from "xl/workbook.xml" gives "xl/worksheets/sheet1.xml", "/docProps/app.xml"
// gives "docProps/app.xml"; nothing when it leaves the package or names no part.
std::optional<std::string> ResolveTarget(std::string_view sourcePart, std::string_view target);

struct Relationship {
    std::string type;    // the type URI
    std::string target;  // the member name of the target part
};

class Relationships {
  public:
    // The relationships before the end or the first error of the part; the first
    // of each Id counts.
    static Relationships Read(ByteSource& part, std::string_view sourcePart);

    const Relationship* ById(std::string_view id) const;
    // The first relationship, in document order, whose type URI ends in the
    // segment name ("officeDocument", "styles", "sharedStrings").
    const Relationship* FirstOfType(std::string_view name) const;
    // Every relationship of that type, in document order.
    std::vector<const Relationship*> AllOfType(std::string_view name) const;

  private:
    std::unordered_map<std::string, Relationship> byId_;
    std::vector<Relationship> inOrder_;  // the first of each Id
    // Type name (after the last '/') to the first relationship of that type.
    std::unordered_map<std::string, Relationship> byType_;
};

}  // namespace dlp::doctotext::ooxml
