/*
 * Turns a workbook package into one text: the sheets in workbook order, then sheet names and
 * comments. Opening it walks the archive twice, for the relationships and then for the workbook,
 * styles and shared strings; asking for the text walks it for the sheets and, if they have
 * comments parts, once more for those. Members come in archive order, so the walks collect by part
 * key and the text is put together afterwards. Cells are converted with the strings and styles
 * already loaded, so the order of the walks matters. Opening fails without a readable workbook,
 * while a faulty sheet loses only its own text.
 */
#include "doctotext/docextractor/xlsx/XlsxReader.hpp"

#include <initializer_list>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "doctotext/ctrlledprint/DebugPrint.hpp"
#include "doctotext/docextractor/xlsx/Comments.hpp"
#include "doctotext/docextractor/xlsx/SheetText.hpp"

namespace dlp::doctotext::xlsx {
namespace {

// Whether the package cut the part at a limit (its diagnostic is printed then):
// the text up to there counts, though the XML ends early.
bool CutAtLimit(ByteSource& part) {
    const auto* limited = dynamic_cast<const compress::MemberLimiter*>(&part);
    return limited && limited->Truncated();
}

}  // namespace

Result<XlsxReader> XlsxReader::OverBuffer(std::string_view bytes, const ExtractContext& ctx) {
    auto package = ooxml::OfficePackage::OverBuffer(bytes, ctx);
    if (!package) return Fail(std::move(package.error()));
    return Over(std::move(*package));
}

Result<XlsxReader> XlsxReader::Over(ooxml::OfficePackage package) {
    XlsxReader reader(std::move(package));
    if (auto read = reader.ReadWorkbook(); !read) return Fail(std::move(read.error()));
    return reader;
}

Status XlsxReader::ReadWorkbook() {
    // Walk 1: every relationships part, by the key of its source part; the first
    // member of a name counts. An archive error shows again in walk 2.
    std::unordered_map<std::string, ooxml::Relationships> rels;
    (void)package_.Walk(
        [](std::string_view name) { return ooxml::RelationshipsSource(name).has_value(); },
        [&](std::string_view name, ByteSource& data) {
            const std::string source = *ooxml::RelationshipsSource(name);
            std::string key = ooxml::PartKey(source);
            if (!rels.contains(key))
                rels.emplace(std::move(key), ooxml::Relationships::Read(data, source));
            return true;
        });
    const auto packageRels = rels.find("");
    const std::string workbookPart =
        WorkbookPart(packageRels == rels.end() ? nullptr : &packageRels->second);
    const std::string workbookKey = ooxml::PartKey(workbookPart);
    if (auto it = rels.find(workbookKey); it != rels.end()) workbookRels_ = std::move(it->second);
    for (const auto& [source, sourceRels] : rels)
        for (const ooxml::Relationship* rel : sourceRels.AllOfType("comments"))
            comments_[source].push_back(ooxml::PartKey(rel->target));
    rels.clear();

    // Walk 2: the workbook, styles and shared strings. A part already taken in one
    // role is not read again in another.
    auto keyOf = [&](std::string_view type, std::initializer_list<std::string_view> taken) {
        const ooxml::Relationship* rel = workbookRels_.FirstOfType(type);
        if (!rel) return std::string();
        std::string key = ooxml::PartKey(rel->target);
        for (std::string_view t : taken)
            if (key == t) return std::string();
        return key;
    };
    const std::string stylesKey = keyOf("styles", {workbookKey});
    const std::string stringsKey = keyOf("sharedStrings", {workbookKey, stylesKey});
    // Empty until the workbook is met, then holding what was read or the error, so that a second
    // member of that name is not tried after a failure.
    std::optional<Result<Workbook>> book;
    // A part that is not named counts as read, or the walk could never stop early.
    bool stylesRead = stylesKey.empty(), stringsRead = stringsKey.empty();
    const auto walked = package_.Walk(
        [&](std::string_view name) {
            const std::string key = ooxml::PartKey(name);
            // An empty key stands for a part not wanted and must match no member.
            return !key.empty() && (key == workbookKey || key == stylesKey || key == stringsKey);
        },
        [&](std::string_view name, ByteSource& data) {
            const std::string key = ooxml::PartKey(name);
            if (key == workbookKey && !book) {
                book = Workbook::Read(data);
            } else if (key == stylesKey && !stylesRead) {
                styles_ = Styles::Read(data);
                stylesRead = true;
            } else if (key == stringsKey && !stringsRead) {
                strings_ = SharedStrings::Read(data);
                stringsRead = true;
            }
            return !(book && stylesRead && stringsRead);
        });
    // An archive error matters only when it came before the workbook; once that is read, styles or
    // strings not reached are left at their defaults.
    if (!book && !walked) return walked;
    if (!book) return Fail(workbookPart + ": no such part");
    if (!*book) return Fail(Error::Wrap(workbookPart + ": ", std::move(book->error())));
    workbook_ = std::move(**book);
    return {};
}

std::string XlsxReader::Text(size_t maxText) {
    // Each sheet part once, at its first place in the workbook.
    std::vector<std::string> order;
    std::unordered_set<std::string> wanted;
    for (const std::string& id : workbook_.sheetIds) {
        const ooxml::Relationship* rel = workbookRels_.ById(id);
        if (!rel) continue;
        std::string key = ooxml::PartKey(rel->target);
        // Two sheets whose relationships name one part give it one place: ids for parts A, B, A
        // make the order A, B.
        if (wanted.insert(key).second) order.push_back(std::move(key));
    }
    if (order.empty()) return {};

    // Walk 3: the sheets, in archive order, each kept by its part until all are
    // read. An archive error ends the walk with the sheets read so far.
    const SheetContext context{strings_, styles_, workbook_.date1904};
    TextBudget budget(maxText);
    std::unordered_map<std::string, std::string> texts;
    std::unordered_set<std::string> visited;
    (void)package_.Walk(
        [&](std::string_view name) { return wanted.contains(ooxml::PartKey(name)); },
        [&](std::string_view name, ByteSource& data) {
            // Marked as visited before it is read, so a later member of the same key is skipped
            // even when the first one failed.
            if (!visited.insert(ooxml::PartKey(name)).second) return true;
            SheetText sheet = SheetText::Read(data, context, budget);
            if (sheet.error && !CutAtLimit(data)) {
                // The sheet's text is dropped whole, so its bytes go back for the sheets after it;
                // text the sheet itself removed was refunded already and is not in this size.
                budget.Refund(sheet.text.size());
            } else {
                texts.emplace(ooxml::PartKey(name), std::move(sheet.text));
            }
            // Running out of budget is no error of the sheet, so its cut text has been kept above
            // before the walk ends here.
            if (budget.Exhausted()) {
                DebugPrint(kTextLimitMessage, maxText);
                package_.Context().NoteUnread(Unread::SizeLimit, "the workbook's text is cut");
                return false;
            }
            return visited.size() < wanted.size();
        });

    std::string text;
    for (const std::string& key : order) {
        auto it = texts.find(key);
        if (it == texts.end()) continue;
        if (text.empty())
            text = std::move(it->second);
        else
            text += it->second;
        // Swapping frees the sheet's memory at once, where clear() would keep it until the end.
        std::string().swap(it->second);
    }
    if (!budget.Exhausted()) budget.Append(text, NamesAndComments(order));
    return text;
}

// The result, unless empty, begins with an LF, since the sheets' text has no line end of its own
// and the first name would run into the last cell.
std::string XlsxReader::NamesAndComments(const std::vector<std::string>& sheetOrder) {
    std::string out;
    for (const std::string& name : workbook_.sheetNames) {
        if (name.empty()) continue;
        out += name;
        out += '\n';
    }
    // Walk 4: the comments parts, each once, in the order of their sheets.
    std::vector<std::string> order;
    std::unordered_set<std::string> wanted;
    for (const std::string& sheet : sheetOrder)
        if (auto it = comments_.find(sheet); it != comments_.end())
            for (const std::string& part : it->second)
                if (wanted.insert(part).second) order.push_back(part);
    if (order.empty()) return out.empty() ? out : "\n" + out;
    std::unordered_map<std::string, std::string> texts;
    // A comments part that cannot be read keeps the comments read before the fault.
    const ExtractContext& ctx = package_.Context();
    const Status walked = package_.Walk(
        [&](std::string_view name) { return wanted.contains(ooxml::PartKey(name)); },
        [&](std::string_view name, ByteSource& data) {
            // The empty entry is made before parsing, so that what was read before an error is
            // already in place and a second member of the key is skipped.
            auto [it, fresh] = texts.try_emplace(ooxml::PartKey(name));
            if (!fresh) return texts.size() < wanted.size();
            if (auto read = CommentsText(data, it->second); !read)
                ctx.NoteUnread(Unread::Refused, std::string(name) + ": " + read.error().message);
            return texts.size() < wanted.size();
        });
    if (!walked) ctx.NoteUnread(Unread::Refused, walked.error().message);
    // Joined in the sheets' order, not the archive's; a part that was not found is passed over.
    for (const std::string& part : order)
        if (auto it = texts.find(part); it != texts.end()) out += it->second;
    return out.empty() ? out : "\n" + out;
}

}  // namespace dlp::doctotext::xlsx
