#pragma once
// A seekable source over an open file, read through a window buffer so that the
// many small reads of a record walk do not each cost a system call. (The plain
// sequential source over a file is doctotext::FileSource.)
#include <memory>
#include <string>
#include <vector>

#include "common/UniqueFd.hpp"
#include "ole2/SeekableSource.hpp"

namespace dlp::ole2 {

class SeekableFileSource final : public SeekableSource {
  public:
    // Opens a regular file for reading (see OpenRegularFile); the error is the
    // system's ("open PATH: ...").
    static Result<std::unique_ptr<SeekableFileSource>> Open(const std::string& path);
    // Over a file already open for reading; `path` names it in errors.
    static Result<std::unique_ptr<SeekableFileSource>> Over(UniqueFd fd, std::string path);
    SeekableFileSource(const SeekableFileSource&) = delete;
    SeekableFileSource& operator=(const SeekableFileSource&) = delete;

    ReadResult Read(std::span<uint8_t> buf) override;
    Result<uint64_t> Seek(int64_t distance, Whence whence) override;
    uint64_t Size() const override { return size_; }

  private:
    static constexpr size_t kWindow = 64 * 1024;
    SeekableFileSource(UniqueFd fd, uint64_t size, std::string path)
        : fd_(std::move(fd)), size_(size), path_(std::move(path)) {}
    UniqueFd fd_;
    uint64_t size_;
    std::string path_;
    uint64_t pos_ = 0;
    std::vector<uint8_t> window_;
    uint64_t windowStart_ = 0;
};

}  // namespace dlp::ole2
