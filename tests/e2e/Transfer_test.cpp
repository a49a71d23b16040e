// Approved transfers over the bus: ConfigPolicy's checks, the background copy and its
// result callback to the device-monitoring client, and GetDevicesList, against fake
// removable media (loop-mounted ext4 behind /dev/sd* nodes, tmpfs under other names) and
// a fake udevadm.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "common/UniqueFd.hpp"
#include "support/E2E.hpp"
#include "support/E2EMedia.hpp"
#include "support/ScratchDir.hpp"

namespace {

namespace fs = std::filesystem;
using dlp::dbus::Message;
using dlp::dbus::Value;

constexpr const char* kClientName = "com.tarvo.zivadozeru.queltoclient";
constexpr const char* kClientPath = "/zivadozeru/queltoclient";
constexpr const char* kClientInterface = "com.tarvo.zivadozeru.queltoclient";
constexpr const char* kClientMember = "file_copy_result";
constexpr const char* kAttemptLine =
    "开始回调：com.tarvo.zivadozeru.queltoclient /zivadozeru/queltoclient "
    "com.tarvo.zivadozeru.queltoclient.file_copy_result";
constexpr auto kTimeout = std::chrono::seconds(30);

// udev as the tests need it: /dev/sdz* on the USB bus, /dev/sr* optical drives, any other
// name unknown (exit status 1, as the real udevadm does).
constexpr const char* kFakeUdevadm = R"(#!/bin/sh
dev="${3#--name=}"
[ "$1 $2" = "info --query=property" ] || exit 2
case "$dev" in
  /dev/sdz*) printf 'DEVNAME=%s\nDEVTYPE=partition\nID_BUS=usb\nID_FS_TYPE=vfat\n' "$dev" ;;
  /dev/sr*) printf 'DEVNAME=%s\nID_TYPE=cd\nID_BUS=ata\n' "$dev" ;;
  *) echo "Unknown device \"$dev\": No such device" >&2; exit 1 ;;
esac
)";

// A medium mounted at dir under a device name, unmounted at the end of the scope: a USB
// stick ("/dev/sd*") is an ext4 file system on a loop device behind a block node of that
// name, so that its device number is checked as a real stick's; any other name is a
// tmpfs whose source merely names it (a disc without UDF, a RAM disk).
class FakeMedium {
  public:
    FakeMedium(const std::string& device, const std::string& dir, bool readOnly = false,
               size_t size = 16 << 20)
        : dir_(dir) {
        if (device.starts_with("/dev/sd")) {
            block_ = std::make_unique<e2e::BlockMedium>(device, dir, readOnly, size);
            return;
        }
        fs::create_directories(dir);
        ok_ = ::mount(device.c_str(), dir.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0,
                      ("size=" + std::to_string(size) + ",mode=0777").c_str()) == 0;
        EXPECT_TRUE(ok_) << "mount " << device << " on " << dir << ": " << std::strerror(errno);
    }
    ~FakeMedium() {
        if (ok_) ::umount2(dir_.c_str(), MNT_DETACH);
    }
    FakeMedium(const FakeMedium&) = delete;
    FakeMedium& operator=(const FakeMedium&) = delete;
    const std::string& dir() const { return dir_; }

  private:
    std::string dir_;
    bool ok_ = false;
    std::unique_ptr<e2e::BlockMedium> block_;
};

// Waits until done() holds, re-checking on every change inside watchDir (inotify); false
// on timeout.
bool WaitUntil(const std::string& watchDir, const std::function<bool()>& done) {
    int fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd < 0) return done();
    ::inotify_add_watch(fd, watchDir.c_str(),
                        IN_MODIFY | IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_CLOSE_WRITE);
    auto deadline = std::chrono::steady_clock::now() + kTimeout;
    bool ok = done();
    while (!ok && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (::poll(&p, 1, static_cast<int>(std::max<int64_t>(left.count(), 1))) > 0) {
            char buf[4096];
            while (::read(fd, buf, sizeof buf) > 0) {
            }
        }
        ok = done();
    }
    ::close(fd);
    return ok;
}

size_t Count(const std::string& text, const std::string& needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

std::string ReplyString(const dlp::Result<Message>& r) {
    if (!r) return "<error " + r.error().message + ">";
    auto v = r->Read();
    return v.size() == 1 && v[0].AsString() ? *v[0].AsString() : "<not one string>";
}

std::vector<std::string> ReplyList(const dlp::Result<Message>& r) {
    EXPECT_TRUE(r) << (r ? "" : r.error().message);
    std::vector<std::string> out;
    if (!r) return out;
    auto v = r->Read();
    EXPECT_EQ(v.size(), 1u);
    if (v.size() != 1) return out;
    EXPECT_EQ(v[0].signature, "as");
    if (const auto* items = std::get_if<std::vector<Value>>(&v[0].content))
        for (const auto& item : *items) out.push_back(item.AsString() ? *item.AsString() : "?");
    return out;
}

// The callback's (s, i, s) as recorded by the fake client.
struct Result3 {
    std::string orderNo;
    int64_t status = -1;
    std::string message;
    bool operator==(const Result3&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Result3& r) {
    return os << "(" << r.orderNo << ", " << r.status << ", " << r.message << ")";
}
Result3 Args(const e2e::FakePeer::Received& call) {
    Result3 r;
    if (call.args.size() != 3) return r;
    if (auto s = call.args[0].AsString()) r.orderNo = *s;
    if (auto i = std::get_if<int64_t>(&call.args[1].content)) r.status = *i;
    if (auto s = call.args[2].AsString()) r.message = *s;
    return r;
}

std::string Sha256(const std::string& path) {
    std::string cmd = "sha256sum '" + path + "'";
    std::FILE* p = ::popen(cmd.c_str(), "r");
    char buf[65] = {};
    if (!p) return "";
    size_t n = std::fread(buf, 1, 64, p);
    ::pclose(p);
    return std::string(buf, n);
}

std::unique_ptr<e2e::FakePeer> Client(std::function<Message(const Message&)> answer) {
    return std::make_unique<e2e::FakePeer>(
        kClientName, kClientPath,
        std::vector<dlp::dbus::Method>{
            {kClientInterface, kClientMember, "sis", std::move(answer)}});
}

// A folder on the root file system: the scratch folder is itself a tmpfs mount.
const char* const kRootFsParent = "/var/tmp";

// The body of the interface's D-Bus error as the harness reports it.
std::string ControlError(const std::string& text) {
    return std::string("com.tarvo.dlp.TransControl.ErrorType: ") + text;
}

// The sandbox with a fake udevadm first on the daemon's PATH and a source file.
struct TransferBox {
    std::unique_ptr<e2e::Sandbox>& box;
    std::string bin, home;
    explicit TransferBox(std::unique_ptr<e2e::Sandbox>& b) : box(b) {
        bin = box->Scratch() + "/bin";
        home = box->Scratch() + "/home";
        box->WriteFile(bin + "/udevadm", kFakeUdevadm, 0755);
        fs::create_directories(home);
        box->InstallSwitchFiles("0");
    }
    std::unique_ptr<e2e::Process> Start() const {
        const char* path = std::getenv("PATH");
        return box->StartDaemon({"-debug=true"}, true,
                                {{"PATH", bin + ":" + (path ? path : "/usr/bin:/bin")}});
    }
    std::string Source(const std::string& name, const std::string& content) const {
        box->WriteFile(home + "/" + name, content);
        return home + "/" + name;
    }
    std::string Logs() const { return box->WorkDir() + "/logs"; }
};

dlp::Result<Message> ConfigPolicy(const std::string& order, const std::string& file,
                                  const std::string& hash, const std::string& dest,
                                  int32_t channel) {
    return e2e::CallControl("ConfigPolicy", {order, file, hash, dest, channel});
}

}  // namespace

TEST(Transfer, CallbackAnswersDecideWhetherTheCopyStays) {
    E2E_SANDBOX(box);
    TransferBox t(box);
    FakeMedium stick("/dev/sdz1", box->Scratch() + "/media/user/USB STICK");
    auto daemon = t.Start();
    auto file = t.Source("report.txt", "approved content\n");
    const std::string hash = Sha256(file), target = stick.dir() + "/report.txt";

    struct Case {
        const char* what;
        std::function<Message(const Message&)> answer;  // null: no client on the bus
        bool kept;
        std::string failure;  // text in each failed attempt's log line
    } cases[] = {
        {"string", e2e::ReplyString("ok"), true, ""},
        {"error", e2e::ReplyError("com.tarvo.Error.Busy", "client busy"), false, "client busy"},
        {"no value", e2e::ReplyNothing(), false, "wrong number of values"},
        {"absent", nullptr, false, kClientName},
    };
    int order = 0;
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<e2e::FakePeer> client = c.answer ? Client(c.answer) : nullptr;
        std::string before = box->Log("debug");
        std::string orderNo = "ORD-" + std::to_string(++order);

        EXPECT_EQ(ReplyString(ConfigPolicy(orderNo, file, hash, stick.dir(), 1)), "success");
        const std::string last = c.kept ? "回调成功：" : "回调失败，目标文件已删除";
        ASSERT_TRUE(WaitUntil(t.Logs(), [&] {
            return Count(box->Log("debug"), last) > Count(before, last);
        })) << box->Log("debug");
        std::string log = box->Log("debug").substr(before.size());

        if (client) {
            auto calls = client->Calls();
            ASSERT_EQ(calls.size(), c.kept ? 1u : 5u);
            for (const auto& call : calls) {
                EXPECT_EQ(call.member, kClientMember);
                EXPECT_EQ(Args(call), (Result3{orderNo, 1, "sucess"}));
            }
        }
        EXPECT_EQ(Count(log, kAttemptLine), c.kept ? 1u : 5u);
        EXPECT_EQ(fs::exists(target), c.kept);
        if (!c.kept) {
            EXPECT_EQ(Count(log, " 等待时间：0"), 5u);
            EXPECT_NE(log.find(c.failure), std::string::npos) << log;
            EXPECT_NE(log.find("回调失败，开始删除目标文件"), std::string::npos);
        } else {
            EXPECT_EQ(box->ReadFile(target), "approved content\n");
            fs::remove(target);
        }
    }
    EXPECT_NE(box->Log("info").find("文件:" + file + " 外传至：" + stick.dir()), std::string::npos);
}

TEST(Transfer, ChecksRefuseBeforeAnyCopy) {
    E2E_SANDBOX(box);
    TransferBox t(box);
    dlp::test::ScratchDir root(
        kRootFsParent);  // media mounted below a folder of the root file system
    const std::string media = root.path() + "/media/user";
    FakeMedium stick("/dev/sdz1", media + "/STICK");
    FakeMedium locked("/dev/sdz2", media + "/LOCKED", true);
    FakeMedium disc("/dev/sr0", media + "/DISC");              // tmpfs, not UDF
    FakeMedium ram("tmpfs-ram", box->Scratch() + "/run/ram");  // unknown to udev
    fs::create_directories(media + "/STICK2");
    fs::create_directories(root.path() + "/outside");
    auto client = Client(e2e::ReplyString("ok"));
    auto daemon = t.Start();
    auto file = t.Source("a.txt", "abc");
    const std::string hash = Sha256(file);
    std::string upper = hash;
    for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const std::string escape = stick.dir() + "/../../../outside";

    struct Case {
        std::string file, hash, dest;
        int32_t channel;
        std::string error;
    } cases[] = {
        {t.home + "/none", hash, stick.dir(), 1,
         "stat " + t.home + "/none: no such file or directory"},
        {file, hash, file, 1, "目标路径不是目录"},
        {file, hash, root.path(), 1, root.path() + " 获取挂载点失败"},
        {file, hash, media + "/STICK2", 1, media + "/STICK2 获取挂载点失败"},
        {file, hash, escape, 1, escape + " 获取挂载点失败"},
        {file, hash, disc.dir(), 2, "设备挂载类型无法识别"},
        {file, hash, disc.dir(), 1, "外发目录与外发通道不匹配"},
        {file, hash, stick.dir(), 3, "指定外发通道不存在"},
        {file, hash, stick.dir(), 0, "指定外发通道不存在"},
        {file, hash, ram.dir(), 1, "exit status 1"},
        {file, upper, stick.dir(), 1, "文件被篡改，哈希不一致"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dest + " channel " + std::to_string(c.channel));
        auto r = ConfigPolicy("ORD", c.file, c.hash, c.dest, c.channel);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, ControlError(c.error));
        EXPECT_NE(box->Log("error").find("文件外传失败：" + c.error), std::string::npos);
    }
    EXPECT_NE(box->Log("error").find("参数校验失败：TransferChanel is not in params [1 2]"),
              std::string::npos);
    // The read-only stick passes the checks; its copy fails and is reported.
    EXPECT_EQ(ReplyString(ConfigPolicy("ORD-RO", file, hash, locked.dir(), 1)), "success");
    ASSERT_TRUE(client->WaitForCalls(1));
    auto calls = client->Calls();
    ASSERT_EQ(calls.size(), 1u);  // the refused requests never called back
    EXPECT_EQ(Args(calls[0]),
              (Result3{"ORD-RO", 0, "open " + locked.dir() + "/a.txt: read-only file system"}));
    EXPECT_TRUE(fs::is_empty(stick.dir()));
    EXPECT_TRUE(fs::is_empty(root.path() + "/outside"));
}

TEST(Transfer, LinkPlantedAtTheTargetIsNotFollowed) {
    E2E_SANDBOX(box);
    TransferBox t(box);
    FakeMedium stick("/dev/sdz1", box->Scratch() + "/media/user/STICK");
    box->WriteFile(box->Scratch() + "/victim", "system file\n");
    ASSERT_EQ(::symlink((box->Scratch() + "/victim").c_str(), (stick.dir() + "/a.txt").c_str()), 0);
    auto client = Client(e2e::ReplyString("ok"));
    auto daemon = t.Start();
    auto file = t.Source("a.txt", "abc");

    EXPECT_EQ(ReplyString(ConfigPolicy("ORD-L", file, Sha256(file), stick.dir(), 1)), "success");
    ASSERT_TRUE(client->WaitForCalls(1));
    EXPECT_EQ(
        Args(client->Calls()[0]),
        (Result3{"ORD-L", 0, "open " + stick.dir() + "/a.txt: too many levels of symbolic links"}));
    EXPECT_EQ(box->ReadFile(box->Scratch() + "/victim"), "system file\n");
    EXPECT_TRUE(fs::is_symlink(stick.dir() + "/a.txt"));
}

TEST(Transfer, FullMediumReportsTheWriteErrorAndTakesThePartBack) {
    E2E_SANDBOX(box);
    TransferBox t(box);
    FakeMedium small("/dev/sdz1", box->Scratch() + "/media/user/SMALL", false, 256 << 10);
    auto daemon = t.Start();
    auto file = t.Source("big.bin", std::string(1024 * 1024, 'x'));
    const std::string hash = Sha256(file);
    const std::string writeError = "write " + small.dir() + "/big.bin: no space left on device";

    {  // client present: the callback carries the error with status 0, and the part stays
        auto client = Client(e2e::ReplyString("ok"));
        EXPECT_EQ(ReplyString(ConfigPolicy("ORD-F1", file, hash, small.dir(), 1)), "success");
        ASSERT_TRUE(client->WaitForCalls(1));
        // The client stays until the daemon has its reply.
        ASSERT_TRUE(
            WaitUntil(t.Logs(), [&] { return Count(box->Log("debug"), "回调成功：") == 1; }));
        EXPECT_EQ(Args(client->Calls()[0]), (Result3{"ORD-F1", 0, writeError}));
        EXPECT_TRUE(fs::exists(small.dir() + "/big.bin"));
    }
    {  // client absent: five attempts, then the partial target is removed
        std::string before = box->Log("debug");
        EXPECT_EQ(ReplyString(ConfigPolicy("ORD-F2", file, hash, small.dir(), 1)), "success");
        ASSERT_TRUE(WaitUntil(small.dir(), [&] { return !fs::exists(small.dir() + "/big.bin"); }));
        ASSERT_TRUE(WaitUntil(t.Logs(), [&] {
            return Count(box->Log("debug"), "回调失败，目标文件已删除") >
                   Count(before, "回调失败，目标文件已删除");
        }));
        std::string log = box->Log("debug").substr(before.size());
        EXPECT_NE(log.find("复制文件失败：" + writeError), std::string::npos) << log;
        EXPECT_EQ(Count(log, kAttemptLine), 5u);
    }
}

TEST(Transfer, DeviceListByChannel) {
    E2E_SANDBOX(box);
    TransferBox t(box);
    FakeMedium stick("/dev/sdz1", box->Scratch() + "/media/user/MY DISK");
    FakeMedium locked("/dev/sdz2", box->Scratch() + "/media/user/LOCKED", true);
    FakeMedium disc("/dev/sr0", box->Scratch() + "/media/user/DISC");
    auto daemon = t.Start();

    struct Case {
        int32_t channel;
        std::vector<std::string> expected;
        std::string json;
    } cases[] = {
        {0, {stick.dir(), disc.dir()}, "[\"" + stick.dir() + "\",\"" + disc.dir() + "\"]"},
        {1, {stick.dir()}, "[\"" + stick.dir() + "\"]"},
        {2, {disc.dir()}, "[\"" + disc.dir() + "\"]"},
        {5, {}, "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel);
        EXPECT_EQ(ReplyList(e2e::CallControl("GetDevicesList", {c.channel})), c.expected);
        EXPECT_NE(box->Log("debug").find("查询设备列表成功: " + c.json), std::string::npos);
    }
    // Every mount line went through udevadm; unknown devices are logged, not fatal.
    EXPECT_NE(box->Log("debug").find("检查设备节点错误：exit status 1"), std::string::npos);
}

namespace {

// Replaces the source once the daemon first reads it (for the hash), deterministically
// between the check and the copy: by a rename of another file over it, by a symbolic
// link to a root-only file, or by new bytes written into the same file.
class SwapOnFirstRead {
  public:
    SwapOnFirstRead(std::string source, std::function<void()> swap)
        : fd_(::inotify_init1(IN_CLOEXEC)) {
        ::inotify_add_watch(fd_, source.c_str(), IN_ACCESS);
        thread_ = std::thread([this, swap = std::move(swap)] {
            char buf[4096];
            if (::read(fd_, buf, sizeof buf) > 0) swap();
        });
    }
    ~SwapOnFirstRead() {
        ::close(fd_);  // a watch never triggered ends the read with an error
        thread_.join();
    }

  private:
    int fd_;
    std::thread thread_;
};

}  // namespace

TEST(Transfer, TheApprovedBytesAreTheCopiedBytes) {
    E2E_SANDBOX(box);
    TransferBox t(box);
    FakeMedium stick("/dev/sdz1", box->Scratch() + "/media/user/STICK");
    auto daemon = t.Start();
    auto client = Client(e2e::ReplyString("ok"));
    const std::string approved(4 << 20, 'a');  // several reads: the swap lands mid-check
    box->WriteFile("/opt/root-only/secret.txt", "root's secret\n", 0600);
    struct Case {
        const char* what;
        std::function<void(const std::string& source)> swap;
        // The callback's; -1: either, as long as what arrives is the approved bytes (a
        // writer of the same file waits while the daemon holds a lease: whether its
        // bytes land before the copy reads them is a race either outcome of which is right).
        int64_t status;
    } cases[] = {
        {"renamed over",
         [&](const std::string& s) {
             box->WriteFile(s + ".new", "unapproved bytes\n");
             fs::rename(s + ".new", s);
         },
         1},
        {"symbolic link to a root-only file",
         [&](const std::string& s) {
             fs::remove(s);
             fs::create_symlink("/opt/root-only/secret.txt", s);
         },
         1},
        {"deleted", [&](const std::string& s) { fs::remove(s); }, 1},
        {"rewritten in place",
         [&](const std::string& s) {
             std::FILE* f = std::fopen(s.c_str(), "r+");
             std::fputs("changed", f);
             std::fclose(f);
         },
         -1},
    };
    int order = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string source = t.Source("doc.bin", approved);
        const std::string hash = Sha256(source), target = stick.dir() + "/doc.bin";
        const size_t before = client->Calls().size();
        {
            SwapOnFirstRead swap(source, [&] { c.swap(source); });
            EXPECT_EQ(ReplyString(ConfigPolicy("ORD-S" + std::to_string(++order), source, hash,
                                               stick.dir(), 1)),
                      "success");
        }
        ASSERT_TRUE(client->WaitForCalls(before + 1));
        const int64_t status = Args(client->Calls()[before]).status;
        if (c.status >= 0) {
            EXPECT_EQ(status, c.status);
        }
        if (status == 1) {
            EXPECT_EQ(box->ReadFile(target), approved);
        } else {
            EXPECT_EQ(Args(client->Calls()[before]).message, "文件被篡改，哈希不一致");
            EXPECT_FALSE(fs::exists(target));
        }
        fs::remove(target);
        fs::remove(source);
    }
}

TEST(Transfer, AFileHeldOpenForWritingIsCopiedHashing) {
    // A writer holds the file open from before the call, then writes nothing or appends
    // once the call has answered: the daemon gets no lease and its copy hashes what it
    // writes, so the approved bytes arrive, or the mismatch is reported and nothing stays.
    E2E_SANDBOX(box);
    TransferBox t(box);
    FakeMedium stick("/dev/sdz1", box->Scratch() + "/media/user/STICK");
    auto daemon = t.Start();
    auto client = Client(e2e::ReplyString("ok"));
    const std::string approved(3 << 20, 'b');
    int order = 0;
    for (bool appends : {false, true}) {
        SCOPED_TRACE(appends ? "appends after the check" : "writes nothing");
        const std::string source = t.Source("held.bin", approved);
        const std::string hash = Sha256(source), target = stick.dir() + "/held.bin";
        dlp::UniqueFd writer(::open(source.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
        ASSERT_TRUE(writer);
        const size_t before = client->Calls().size();
        EXPECT_EQ(ReplyString(ConfigPolicy("ORD-W" + std::to_string(++order), source, hash,
                                           stick.dir(), 1)),
                  "success");
        if (appends) {
            EXPECT_EQ(::write(writer.get(), "more", 4), 4);
        }
        ASSERT_TRUE(client->WaitForCalls(before + 1));
        const auto result = Args(client->Calls()[before]);
        if (!appends) {
            EXPECT_EQ(result.status, 1);
        }
        if (result.status == 1) {
            EXPECT_EQ(box->ReadFile(target), approved);
        } else {
            EXPECT_EQ(result.message, "文件被篡改，哈希不一致");
            EXPECT_FALSE(fs::exists(target));
        }
        fs::remove(target);
        fs::remove(source);
    }
}

TEST(Transfer, AFileSystemStackedOnTheStickIsRefused) {
    E2E_SANDBOX(box);
    TransferBox t(box);
    FakeMedium stick("/dev/sdz1", box->Scratch() + "/media/user/STICK");
    // A tmpfs that names itself after the stick, mounted over its mount point.
    ASSERT_EQ(::mount("/dev/sdz1", stick.dir().c_str(), "tmpfs", 0, "mode=0777"), 0);
    auto daemon = t.Start();
    auto file = t.Source("a.txt", "approved\n");
    auto r = ConfigPolicy("ORD-T", file, Sha256(file), stick.dir(), 1);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, ControlError(stick.dir() + " 获取挂载点失败"));
    ::umount2(stick.dir().c_str(), MNT_DETACH);
}
