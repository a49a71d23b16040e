#include "support/E2EMedia.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr unsigned kLoopMajor = 7;

std::string Why(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// Replaces /dev, in the test's private mount namespace, with a tmpfs holding the
// few nodes tests and the daemon use, so that device nodes can be made there freely.
bool PrivateDev(std::string* why) {
    static std::once_flag once;
    static std::string failure;
    // Runs once per process: a second tmpfs would hide the nodes of media that are still mounted.
    // The outcome stays in failure, so later calls report the same error.
    std::call_once(once, [] {
        struct Node {
            std::string name;
            mode_t mode;
            dev_t rdev;
        };
        // Modes and device numbers are read before the mount, which hides the original nodes. A
        // node that is absent here is left out.
        std::vector<Node> nodes;
        for (const char* n : {"null", "zero", "full", "random", "urandom", "tty", "loop-control"}) {
            struct stat st {};
            if (::stat(("/dev/" + std::string(n)).c_str(), &st) == 0)
                nodes.push_back({n, st.st_mode, st.st_rdev});
        }
        // MS_NODEV is left out on purpose, as device nodes on this tmpfs could not be opened with
        // it.
        if (::mount("tmpfs", "/dev", "tmpfs", MS_NOSUID, "mode=0755") != 0) {
            failure = Why("mount tmpfs on /dev");
            return;
        }
        for (const auto& n : nodes) ::mknod(("/dev/" + n.name).c_str(), n.mode, n.rdev);
        ::mkdir("/dev/shm", 01777);
        ::chmod("/dev/shm", 01777);
        ::symlink("/proc/self/fd", "/dev/fd");
        ::symlink("/proc/self/fd/0", "/dev/stdin");
        ::symlink("/proc/self/fd/1", "/dev/stdout");
        ::symlink("/proc/self/fd/2", "/dev/stderr");
    });
    if (!failure.empty() && why) *why = failure;
    return failure.empty();
}

}  // namespace

BlockMedium::BlockMedium(const std::string& device, const std::string& dir, bool readOnly,
                         size_t size)
    : device_(device), dir_(dir) {
    std::string why;
    if (!PrivateDev(&why)) {
        ADD_FAILURE() << why;
        return;
    }
    fs::create_directories(dir);
    image_ =
        fs::path(dir).parent_path().string() + "/." + fs::path(dir).filename().string() + ".img";
    {
        const int f = ::open(image_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (f < 0 || ::ftruncate(f, static_cast<off_t>(size)) != 0) {
            ADD_FAILURE() << Why("image " + image_);
            if (f >= 0) ::close(f);
            return;
        }
        ::close(f);
    }
    const std::string mkfs =
        "mkfs.ext4 -q -F -m 0 -O ^has_journal '" + image_ + "' >/dev/null 2>&1";
    if (std::system(mkfs.c_str()) != 0) {
        ADD_FAILURE() << "mkfs.ext4 failed on " << image_;
        return;
    }
    // Tests running at once may be handed the same free device: the one that loses the
    // race (EBUSY) asks for another.
    int index = -1;
    std::string loopNode;
    bool attached = false;
    for (int attempt = 0; attempt < 32 && !attached; ++attempt) {
        const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
        index = control < 0 ? -1 : ::ioctl(control, LOOP_CTL_GET_FREE);
        if (control >= 0) ::close(control);
        if (index < 0) {
            ADD_FAILURE() << Why("loop-control");
            return;
        }
        loopNode = "/dev/loop" + std::to_string(index);
        ::mknod(loopNode.c_str(), S_IFBLK | 0600,
                makedev(kLoopMajor, static_cast<unsigned>(index)));
        if (loop_ >= 0) ::close(loop_);
        loop_ = ::open(loopNode.c_str(), O_RDWR | O_CLOEXEC);
        const int backing = ::open(image_.c_str(), O_RDWR | O_CLOEXEC);
        loop_config config{};
        config.fd = static_cast<uint32_t>(backing);
        config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
        attached = loop_ >= 0 && backing >= 0 && ::ioctl(loop_, LOOP_CONFIGURE, &config) == 0;
        const int err = errno;
        if (backing >= 0) ::close(backing);
        if (!attached && err != EBUSY) break;
    }
    if (!attached) {
        ADD_FAILURE() << Why("attach " + image_ + " to " + loopNode);
        return;
    }
    ::unlink(device.c_str());
    if (::mknod(device.c_str(), S_IFBLK | 0660,
                makedev(kLoopMajor, static_cast<unsigned>(index))) != 0) {
        ADD_FAILURE() << Why("mknod " + device);
        return;
    }
    if (::mount(device.c_str(), dir.c_str(), "ext4", 0, "") != 0) {
        ADD_FAILURE() << Why("mount " + device + " on " + dir);
        return;
    }
    mounted_ = true;
    ::chmod(dir.c_str(), 0777);
    ::rmdir((dir + "/lost+found").c_str());  // an empty medium, as the tests expect
    if (readOnly && ::mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        ADD_FAILURE() << Why("remount " + dir + " read-only");
}

BlockMedium::~BlockMedium() {
    // A lazy unmount succeeds even while a process still has files open there.
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
    if (loop_ >= 0) ::close(loop_);  // auto-clear detaches the loop once unmounted
    ::unlink(device_.c_str());
    if (!image_.empty()) ::unlink(image_.c_str());
}

}  // namespace e2e
