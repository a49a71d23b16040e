// Fuzz target for the mount-table reader: mount points come from medium labels, so any
// bytes must give mounts or an error, never a read outside the input or an unbounded line.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Interface/Repositories/DevicesFilter.hpp"
#include "Interface/Repositories/Mounts.hpp"
#include "common/LineReader.hpp"
#include "common/UniqueFd.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    dlp::UniqueFd fd(::memfd_create("mounts", MFD_CLOEXEC));
    if (!fd || ::write(fd.get(), data, size) != static_cast<ssize_t>(size)) return 0;
    ::lseek(fd.get(), 0, SEEK_SET);

    std::vector<dlp::Mount> mounts;
    dlp::LineReader lines(fd.get(), "mounts", 256);
    for (;;) {
        auto line = lines.Next();
        if (!line || !*line) break;
        if ((*line)->size() > 256) __builtin_trap();
        if (auto m = dlp::parseMountLine(**line)) {
            if (dlp::decodeMountPoint(m->MountPoint).size() > m->MountPoint.size())
                __builtin_trap();
            mounts.push_back(std::move(*m));
        }
    }
    auto found = dlp::findContainingMount(mounts, bytes.substr(0, 64));
    if (found && found->mountPoint.size() > 64) __builtin_trap();
    dlp::normalizePaths({std::string(bytes)});
    return 0;
}
