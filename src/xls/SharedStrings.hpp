#pragma once
// The shared-string table of a workbook (SST): every string's UTF-8 in one buffer,
// each string a range of it. A large workbook has hundreds of thousands of short
// strings; one allocation each, and as many frees at the end, cost more than
// reading them. Strings are read in order and only the last one grows (a string
// cut by the end of its record is completed by the CONTINUE that follows).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace dlp::xls {

class SharedStrings {
  public:
    size_t size() const { return starts_.size(); }
    bool empty() const { return starts_.empty(); }
    std::string_view operator[](size_t i) const {
        const size_t end = i + 1 < starts_.size() ? starts_[i + 1] : bytes_.size();
        return std::string_view(bytes_).substr(starts_[i], end - starts_[i]);
    }

    // Starts a new, empty last string.
    void StartString() { starts_.push_back(bytes_.size()); }
    // The buffer the last string grows into: only appended to.
    std::string& Tail() { return bytes_; }
    // The bytes of all strings so far.
    size_t Bytes() const { return bytes_.size(); }
    // Takes back what was appended since Bytes() was `bytes`, and the last string
    // too when `started` (it was started since).
    void TakeBack(size_t bytes, bool started) {
        bytes_.resize(bytes);
        if (started) starts_.pop_back();
    }
    // Room for `bytes` of strings, under huge pages where the kernel gives them.
    void Reserve(size_t bytes);

  private:
    std::string bytes_;
    std::vector<size_t> starts_;
};

}  // namespace dlp::xls
