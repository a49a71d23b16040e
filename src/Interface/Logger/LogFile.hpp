#pragma once
// Appending records to a log file named by a path that may change under the process
// (the month in its name, the working directory, a file removed or replaced). The file
// stays open between records while the path still names it, so a record costs a stat
// and one write instead of an open, a write and a close.
#include <sys/types.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "common/UniqueFd.hpp"

namespace dlp {

class LogFile {
  public:
    // Appends data with one write (O_APPEND) to the file path names now, creating it 0666
    // under the umask when missing. 0 on success; EINVAL when the file cannot be opened,
    // errno of a failed write, EIO for a short one.
    int Append(const std::string& path, std::string_view data);

  private:
    std::mutex mu_;
    std::string path_;
    std::shared_ptr<const UniqueFd> fd_;  // shared: a writer keeps it while it is replaced
    dev_t dev_ = 0;
    ino_t ino_ = 0;
};

}  // namespace dlp
