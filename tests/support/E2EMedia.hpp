#pragma once
// Removable media for the end-to-end tests: a small ext4 file system in an image file,
// attached to a loop device and mounted from a block node named like a real device
// ("/dev/sdz1") in the sandbox's private /dev. The node's device number is the mounted
// file system's, as on a real stick, so the daemon's device-number check applies.
#include <string>

namespace e2e {

class BlockMedium {
  public:
    // device: the node to create ("/dev/sdz1"); dir: the mount point; size in bytes.
    // Failures are test failures (ok() false).
    BlockMedium(const std::string& device, const std::string& dir, bool readOnly = false,
                size_t size = 16 << 20);
    ~BlockMedium();
    BlockMedium(const BlockMedium&) = delete;
    BlockMedium& operator=(const BlockMedium&) = delete;

    bool ok() const { return mounted_; }
    const std::string& dir() const { return dir_; }

  private:
    std::string device_, dir_, image_;
    int loop_ = -1;
    bool mounted_ = false;
};

}  // namespace e2e
