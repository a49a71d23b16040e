#pragma once
// The shared strings part (sharedStrings.xml): the text of each si item, by its
// position. The texts are held end to end in one buffer with one offset each, so
// that even a part of empty items costs less memory than its own size.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/ByteSource.hpp"

namespace dlp::doctotext::xlsx {

class SharedStrings {
  public:
    // The items completed before the end or the first error of the part.
    static SharedStrings Read(ByteSource& part);

    // The text of item index; empty when there is no such item.
    std::string_view At(uint64_t index) const;
    size_t Size() const { return ends_.size(); }

  private:
    std::string text_;
    std::vector<uint32_t> ends_;  // where each item's text ends in text_
};

}  // namespace dlp::doctotext::xlsx
