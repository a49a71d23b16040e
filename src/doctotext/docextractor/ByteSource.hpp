#pragma once
// A sequential source of bytes (a file or a buffer) for the chunked text forms.
#include <string_view>

#include "common/Error.hpp"
#include "doctotext/docextractor/FileReading.hpp"

namespace dlp::doctotext {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to n bytes into dst; 0 at the end of the data.
    virtual Result<size_t> Read(char* dst, size_t n) = 0;
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes) : rest_(bytes) {}
    Result<size_t> Read(char* dst, size_t n) override;

private:
    std::string_view rest_;
};

class FileSource final : public ByteSource {
public:
    explicit FileSource(OpenFile file) : file_(std::move(file)) {}
    Result<size_t> Read(char* dst, size_t n) override { return file_.Read(dst, n); }

private:
    OpenFile file_;
};

}  // namespace dlp::doctotext
