#pragma once
// The members of an archive file inflated ahead of the walk, in parallel. Inflating
// is most of a walk's cost; each worker thread has a reader of its own over the same
// descriptor and takes every k-th member, while the walk itself (identification,
// extraction, the keyword check) stays on the caller's thread, in archive order. A
// worker runs at most a few chunks ahead and drops a member the walk is done with, so
// memory stays bounded and skipping a member costs what it costs without workers.
// Only for archives whose members can be reached without inflating the ones before
// (ZIP, through its central directory). Plain deflate members of a ZIP file are
// inflated with ISA-L where the library has it (ZipDeflateSource).
#include <cstdint>
#include <memory>
#include <vector>

#include "common/ByteSource.hpp"
#include "doctotext/compressextractor/ArchiveReader.hpp"

namespace dlp::doctotext::compress {

class ZipFastMembers;

// Whether a compressed input of this size is worth inflating on other threads: the
// machine has more than one core and the input is large enough to repay the threads.
bool WorthInflatingAhead(int64_t compressedSize);

class MemberPrefetch {
  public:
    // Workers over fd, which must outlive the prefetch; null where they would not
    // pay (WorthInflatingAhead) or a reader cannot be made.
    static std::unique_ptr<MemberPrefetch> Start(ArchiveFormat format, int fd);
    // The given number of workers (at least one), whatever the file and machine.
    static std::unique_ptr<MemberPrefetch> StartWorkers(ArchiveFormat format, int fd,
                                                        unsigned workers);
    ~MemberPrefetch();

    // The data of the entry numbered ordinal (from 0, over every entry the headers
    // give, members or not). Asked for in increasing order; valid until the next call.
    ByteSource& Data(int64_t ordinal);
    // The walk is done with the entry, whether it read the data or not.
    void Done(int64_t ordinal);

  private:
    struct Worker;
    class MemberData;
    MemberPrefetch(std::unique_ptr<const ZipFastMembers> zip,
                   std::vector<std::unique_ptr<Worker>> workers);

    std::unique_ptr<const ZipFastMembers> zip_;  // read by the workers
    std::vector<std::unique_ptr<Worker>> workers_;
    std::unique_ptr<MemberData> data_;
};

}  // namespace dlp::doctotext::compress
