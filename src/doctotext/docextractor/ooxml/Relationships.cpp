/*
 * Turns a relationships part into lookups by Id, by type name and in document order. Read feeds
 * the XML through a handler that resolves each target against the source part's folder and stores
 * the accepted entries in the three containers of the result. The free functions map between a
 * part's name and the name of its relationships part, and normalise target paths. They work on
 * strings alone, so a returned name does not show that such a member exists.
 */
#include "doctotext/docextractor/ooxml/Relationships.hpp"

#include <vector>

#include "doctotext/docextractor/xml/XmlEvents.hpp"

namespace dlp::doctotext::ooxml {
namespace {

constexpr std::string_view kRelsFolder = "_rels/";
constexpr std::string_view kRelsSuffix = ".rels";

// The slash stays on, so a file name can be appended directly: "xl/workbook.xml" gives "xl/", and
// a name at the root gives an empty folder.
std::string_view FolderOf(std::string_view partName) {
    const size_t slash = partName.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : partName.substr(0, slash + 1);
}

// Type URIs that differ only before their last slash count as the same type; a URI without a slash
// is its own name.
std::string_view TypeName(std::string_view typeUri) {
    const size_t slash = typeUri.rfind('/');
    return slash == std::string_view::npos ? typeUri : typeUri.substr(slash + 1);
}

// Holds a view of the source name and references to the containers, so it must not outlive the
// Read call that owns them.
class RelationshipsHandler final : public xml::XmlHandler {
  public:
    RelationshipsHandler(std::string_view sourcePart,
                         std::unordered_map<std::string, Relationship>& byId,
                         std::unordered_map<std::string, Relationship>& byType,
                         std::vector<Relationship>& inOrder)
        : source_(sourcePart), byId_(byId), byType_(byType), inOrder_(inOrder) {}

    void OnStart(std::string_view name, const xml::Attributes& attrs) override {
        if (name != "Relationship") return;
        const auto id = attrs.Get("Id");
        const auto type = attrs.Get("Type");
        const auto target = attrs.Get("Target");
        // An entry dropped here or for its target has not claimed its Id, so a later entry with
        // the same Id can still be taken.
        if (!id || !type || !target || attrs.Get("TargetMode") == "External") return;
        auto resolved = ResolveTarget(source_, *target);
        if (!resolved) return;
        Relationship rel{std::string(*type), std::move(*resolved)};
        // Leaving on a repeated Id before the other two containers are touched keeps all three
        // built from the same set of entries.
        if (!byId_.try_emplace(std::string(*id), rel).second) return;
        byType_.try_emplace(std::string(TypeName(*type)), rel);
        inOrder_.push_back(std::move(rel));
    }

  private:
    std::string_view source_;
    std::unordered_map<std::string, Relationship>& byId_;
    std::unordered_map<std::string, Relationship>& byType_;
    std::vector<Relationship>& inOrder_;
};

}  // namespace

// Changes A to Z alone, independent of locale, so the bytes of non-ASCII characters stay as they
// are.
std::string PartKey(std::string_view partName) {
    std::string key(partName);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return key;
}

// The inverse of RelationshipsSource: an empty name, meaning the package itself, gives
// "_rels/.rels".
std::string RelationshipsPartOf(std::string_view partName) {
    const size_t slash = partName.rfind('/');
    const std::string_view folder =
        slash == std::string_view::npos ? std::string_view() : partName.substr(0, slash + 1);
    const std::string_view file =
        slash == std::string_view::npos ? partName : partName.substr(slash + 1);
    return std::string(folder) + "_rels/" + std::string(file) + ".rels";
}

// For "xl/_rels/workbook.xml.rels" the folder is "xl/_rels/", the owner "xl/" and the file without
// its suffix "workbook.xml", which join to "xl/workbook.xml". The comparison is case-sensitive.
std::optional<std::string> RelationshipsSource(std::string_view memberName) {
    const std::string_view folder = FolderOf(memberName);
    const std::string_view file = memberName.substr(folder.size());
    if (!folder.ends_with(kRelsFolder) || !file.ends_with(kRelsSuffix)) return std::nullopt;
    const std::string_view owner = folder.substr(0, folder.size() - kRelsFolder.size());
    if (!owner.empty() && owner.back() != '/') return std::nullopt;  // "x_rels/" is no rels folder
    return std::string(owner) + std::string(file.substr(0, file.size() - kRelsSuffix.size()));
}

// From "ppt/slides/slide1.xml", the target "../media/a.png" becomes "ppt/slides/../media/a.png";
// the ".." removes "slides", giving "ppt/media/a.png".
std::optional<std::string> ResolveTarget(std::string_view sourcePart, std::string_view target) {
    std::string path;
    if (target.starts_with('/'))
        path = target;
    else
        path = std::string(FolderOf(sourcePart)) + std::string(target);
    // Segments, with "." and ".." applied; a ".." above the root leaves the package.
    std::vector<std::string_view> segments;
    // The segments are views into path, so path must stay unchanged until they are joined.
    std::string_view rest = path;
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        const std::string_view segment = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (segment.empty() || segment == ".") continue;
        if (segment == "..") {
            // Checked at each step, so a path that climbs above the root is refused even if it
            // would come back down later.
            if (segments.empty()) return std::nullopt;
            segments.pop_back();
            continue;
        }
        segments.push_back(segment);
    }
    // A trailing slash names a folder, and no segments means the root itself; neither is a part.
    if (segments.empty() || path.ends_with('/')) return std::nullopt;
    std::string resolved;
    for (std::string_view s : segments) {
        if (!resolved.empty()) resolved.push_back('/');
        resolved.append(s);
    }
    return resolved;
}

Relationships Relationships::Read(ByteSource& part, std::string_view sourcePart) {
    Relationships rels;
    RelationshipsHandler handler(sourcePart, rels.byId_, rels.byType_, rels.inOrder_);
    // What was read before an error stays.
    (void)xml::ParseXml(part, handler);
    return rels;
}

// The pointer refers to an entry inside this object and is valid no longer than the object; null
// means the Id is unknown.
const Relationship* Relationships::ById(std::string_view id) const {
    const auto it = byId_.find(std::string(id));
    return it == byId_.end() ? nullptr : &it->second;
}

const Relationship* Relationships::FirstOfType(std::string_view name) const {
    const auto it = byType_.find(std::string(name));
    return it == byType_.end() ? nullptr : &it->second;
}

// Scans the ordered list because the type map keeps just the first entry of a type. The pointers
// refer into that list.
std::vector<const Relationship*> Relationships::AllOfType(std::string_view name) const {
    std::vector<const Relationship*> out;
    for (const Relationship& rel : inOrder_)
        if (TypeName(rel.type) == name) out.push_back(&rel);
    return out;
}

}  // namespace dlp::doctotext::ooxml
