#include "pdf-engine/AnnotationText.hpp"

#include <Annot.h>
#include <Form.h>
#include <PDFDoc.h>
#include <Page.h>
#include <Stream.h>
#include <UTF.h>
#include <goo/gmem.h>

#include <exception>
#include <memory>

#include "common/Utf8.hpp"
#include "pdf-engine/PopplerErrors.hpp"

namespace dlp::engines::pdf {
namespace {

// The lines read so far, within their bound.
class Lines {
  public:
    explicit Lines(size_t limit) : limit_(limit) {}

    // A PDF text string (UTF-16BE with its byte order mark, or PDFDocEncoding) as one
    // line of UTF-8: its line breaks become spaces. Nothing once the bound is reached.
    void Add(const std::string& text) {
        if (text.empty() || cut_) return;
        Unicode* ucs4 = nullptr;
        const int n = TextStringToUCS4(text, &ucs4);
        const size_t start = text_.size();
        for (int i = 0; i < n; ++i) {
            const char32_t cp = ucs4[i];
            AppendUtf8(text_, cp == '\r' || cp == '\n' ? U' ' : cp);
        }
        gfree(ucs4);
        if (TrimUnicodeSpace(std::string_view(text_).substr(start)).empty()) {
            text_.resize(start);
        } else if (text_.size() + 1 > limit_) {
            text_.resize(start);
            cut_ = true;
        } else {
            text_ += '\n';
        }
    }
    void Add(const GooString* text) {
        if (text != nullptr) Add(text->toStr());
    }

    bool Cut() const { return cut_; }
    AnnotationLines Take() { return {std::move(text_), cut_}; }

  private:
    std::string text_;
    size_t limit_;
    bool cut_ = false;
};

bool ShowsContents(Annot::AnnotSubtype type) {
    // A link's contents are its tooltip, a popup repeats its parent's, and a
    // widget's value is read from its field.
    return type != Annot::typeLink && type != Annot::typePopup && type != Annot::typeWidget;
}

void AppendAnnotations(Lines& out, PDFDoc& doc) {
    const int pages = doc.getNumPages();
    for (int p = 1; p <= pages && !out.Cut(); ++p) {
        Page* page = doc.getPage(p);
        if (page == nullptr) continue;
        Annots* annots = page->getAnnots();
        if (annots == nullptr) continue;
        for (Annot* annot : annots->getAnnots())
            if (annot != nullptr && ShowsContents(annot->getType())) out.Add(annot->getContents());
    }
}

// What a choice field shows for one of its values: the display text of the item
// whose export value it is ([export display] in /Opt), else the value itself (an
// item without an export value, or a combo box's typed text).
std::string ShownChoice(Dict* field, const GooString* value) {
    const Object options = Form::fieldLookup(field, "Opt");
    if (!options.isArray()) return value->toStr();
    for (int i = 0; i < options.arrayGetLength(); ++i) {
        const Object item = options.arrayGet(i);
        if (!item.isArray() || item.arrayGetLength() < 2) continue;
        const Object exported = item.arrayGet(0), display = item.arrayGet(1);
        if (exported.isString() && display.isString() && exported.getString()->cmp(value) == 0)
            return display.getString()->toStr();
    }
    return value->toStr();
}

// The value of a text field, or the chosen items of a list or combo box, as the
// field's dictionary holds them (inherited from its parents where it holds none).
void AppendField(Lines& out, FormField& field, int depth) {
    if (depth > kMaxFieldDepth || out.Cut()) return;
    // A field with children holds their common value, which each of them inherits
    // and shows: only the children are read.
    if (field.getNumChildren() > 0) {
        for (int i = 0; i < field.getNumChildren(); ++i)
            if (FormField* child = field.getChildren(i)) AppendField(out, *child, depth + 1);
        return;
    }
    // Buttons and signatures show no text of their own.
    const bool choice = field.getType() == formChoice;
    if ((field.getType() != formText && !choice) || !field.getObj()->isDict()) return;
    Dict* dict = field.getObj()->getDict();
    const Object value = Form::fieldLookup(dict, "V");
    if (value.isString()) {
        out.Add(choice ? ShownChoice(dict, value.getString()) : value.getString()->toStr());
    } else if (choice && value.isArray()) {  // the items of a multiple choice
        for (int i = 0; i < value.arrayGetLength(); ++i) {
            const Object item = value.arrayGet(i);
            if (item.isString()) out.Add(ShownChoice(dict, item.getString()));
        }
    }
}

void AppendFields(Lines& out, PDFDoc& doc) {
    Catalog* catalog = doc.getCatalog();
    const Form* form = catalog != nullptr ? catalog->getForm() : nullptr;
    if (form == nullptr) return;
    for (int i = 0; i < form->getNumFields() && !out.Cut(); ++i)
        if (FormField* field = form->getRootField(i)) AppendField(out, *field, 1);
}

Result<AnnotationLines> Read(std::string_view bytes) {
    PopplerErrorScope errors;
    // The stream reads the bytes in place; the document owns and frees the stream.
    auto* stream =
        new MemStream(bytes.data(), 0, static_cast<Goffset>(bytes.size()), Object(objNull));
    PDFDoc doc(stream);
    if (!doc.isOk()) return Fail("poppler cannot load the document's objects");
    // Annotations and fields may share one string object many times over: the text
    // is bounded by the size of the document.
    Lines lines(bytes.size() * kMaxLineBytesPerInputByte + kMinLineBytes);
    AppendAnnotations(lines, doc);
    AppendFields(lines, doc);
    return lines.Take();
}

}  // namespace

Result<AnnotationLines> AnnotationText(std::string_view bytes) {
    try {
        return Read(bytes);
    } catch (const std::exception& e) {
        return Fail(std::string("annotations and form fields: ") + e.what());
    } catch (...) {
        return Fail("annotations and form fields: poppler failed");
    }
}

}  // namespace dlp::engines::pdf
