#include "doctotext/docextractor/xlsx/SharedStrings.hpp"

#include <limits>

#include "doctotext/docextractor/xlsx/StringItem.hpp"
#include "doctotext/docextractor/xml/XmlEvents.hpp"

namespace dlp::doctotext::xlsx {
namespace {

// Offsets are 32-bit. A part is at most 1 GiB and its text no longer than it, so
// the guard only keeps a larger part from wrapping them.
constexpr size_t kMaxText = std::numeric_limits<uint32_t>::max();

class SharedStringsHandler final : public xml::XmlHandler {
  public:
    SharedStringsHandler(std::string& text, std::vector<uint32_t>& ends)
        : text_(text), ends_(ends) {}

    void OnStart(std::string_view name, const xml::Attributes&) override {
        ++depth_;
        if (itemDepth_ == 0) {
            if (name == "si" && !full_) {
                itemDepth_ = depth_;
                itemStart_ = text_.size();
                item_ = StringItem();
            }
            return;
        }
        item_.Start(name);
    }

    void OnEnd(std::string_view name) override {
        if (itemDepth_ != 0 && depth_ == itemDepth_) {
            itemDepth_ = 0;
            DecodeEscapes(text_, itemStart_);
            if (text_.size() > kMaxText) {
                text_.resize(itemStart_);
                full_ = true;
            } else {
                ends_.push_back(static_cast<uint32_t>(text_.size()));
            }
        } else if (itemDepth_ != 0) {
            item_.End(name);
        }
        --depth_;
    }

    void OnText(std::string_view text) override {
        if (itemDepth_ != 0 && item_.InText()) text_.append(text);
    }

  private:
    std::string& text_;
    std::vector<uint32_t>& ends_;
    size_t depth_ = 0;
    size_t itemDepth_ = 0;  // 0: outside an si
    size_t itemStart_ = 0;
    StringItem item_;
    bool full_ = false;  // later items are left out, so that the earlier keep their index
};

}  // namespace

SharedStrings SharedStrings::Read(ByteSource& part) {
    SharedStrings strings;
    SharedStringsHandler handler(strings.text_, strings.ends_);
    // The items completed before an error stay.
    (void)xml::ParseXml(part, handler);
    // A partial item at an error is no item.
    strings.text_.resize(strings.ends_.empty() ? 0 : strings.ends_.back());
    return strings;
}

std::string_view SharedStrings::At(uint64_t index) const {
    if (index >= ends_.size()) return {};
    const size_t begin = index == 0 ? 0 : ends_[index - 1];
    return std::string_view(text_).substr(begin, ends_[index] - begin);
}

}  // namespace dlp::doctotext::xlsx
