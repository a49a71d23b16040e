/*
 * Appends a record through a cached descriptor, after checking that the path still leads to the
 * same file. The mutex guards only the cached fields; opening and writing happen outside it.
 */
#include "Interface/Logger/LogFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace dlp {

int LogFile::Append(const std::string& path, std::string_view data) {
    struct stat now {};
    const bool exists = ::stat(path.c_str(), &now) == 0;
    std::shared_ptr<const UniqueFd> fd;
    {
        std::lock_guard lk(mu_);
        // Device and inode reveal a file replaced under the same name. The cached descriptor keeps
        // the old inode in use, so its number cannot pass to the new file meanwhile.
        if (exists && fd_ && path == path_ && now.st_dev == dev_ && now.st_ino == ino_) fd = fd_;
    }
    if (!fd) {
        auto opened = std::make_shared<const UniqueFd>(
            ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
        if (!*opened) return EINVAL;
        struct stat st {};
        // If fstat fails, the record is still written, but the descriptor is not cached.
        if (::fstat(opened->get(), &st) == 0) {
            std::lock_guard lk(mu_);
            path_ = path;
            fd_ = opened;
            dev_ = st.st_dev;
            ino_ = st.st_ino;
        }
        fd = std::move(opened);
    }
    const ssize_t n = ::write(fd->get(), data.data(), data.size());
    if (n < 0) return errno;
    return static_cast<size_t>(n) == data.size() ? 0 : EIO;
}

}  // namespace dlp
