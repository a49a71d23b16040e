#pragma once
// The bytes of one member read whole. It grows with realloc, which moves large
// blocks by remapping pages instead of copying them, so a member of the size
// limit does not need twice its size in memory while it is read.
#include <algorithm>
#include <cstdlib>
#include <new>
#include <string_view>
#include <utility>

namespace dlp::doctotext::compress {

class MemberBytes {
  public:
    MemberBytes() = default;
    MemberBytes(MemberBytes&& o) noexcept
        : data_(std::exchange(o.data_, nullptr)),
          size_(std::exchange(o.size_, 0)),
          capacity_(std::exchange(o.capacity_, 0)) {}
    MemberBytes& operator=(MemberBytes&&) = delete;
    ~MemberBytes() { std::free(data_); }

    // Room for at least n more bytes at End(); false when memory is short.
    bool Reserve(size_t n) {
        if (capacity_ - size_ >= n) return true;
        size_t want = capacity_ + capacity_ / 2;
        if (want < size_ + n) want = size_ + n;
        void* p = std::realloc(data_, want);
        if (!p) return false;
        data_ = static_cast<char*>(p);
        capacity_ = want;
        return true;
    }
    char* End() { return data_ + size_; }
    void Grow(size_t n) { size_ += n; }
    // Keeps the first n bytes only.
    void Cut(size_t n) { size_ = std::min(size_, n); }
    void Append(std::string_view s) {
        if (s.empty() || !Reserve(s.size())) return;
        std::copy(s.begin(), s.end(), End());
        Grow(s.size());
    }
    std::string_view View() const { return {data_, size_}; }
    size_t Size() const { return size_; }
    bool Empty() const { return size_ == 0; }

  private:
    char* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

}  // namespace dlp::doctotext::compress
