/*
 * Follows a destination directory from the mount table to the decision whether it may be used. A
 * line is parsed, its mount point decoded, the longest mount containing the path is chosen, and
 * its device and type are then held against the channel number. The later tests run these steps
 * together on scratch directories, then compare an opened directory with the number of its device.
 * The mount table, the udev answers and most device numbers are injected, so no medium has to be
 * mounted.
 */
#include "Interface/Repositories/Mounts.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "support/ScratchDir.hpp"

namespace dlp {
namespace {

using test::ScratchDir;

// Lines that parseMountLine rejects are dropped without a failure, so a mistyped fixture line
// shows up later as a missing mount. The order of the lines is kept, which the equal-length case
// below depends on.
std::vector<Mount> table(std::initializer_list<std::string_view> lines) {
    std::vector<Mount> out;
    for (auto l : lines)
        if (auto m = parseMountLine(l)) out.push_back(*m);
    return out;
}

TEST(MountLine, SplitsFieldsAndJoinsOptions) {
    // The mount point stays escaped at this stage; turning \040 into a space is left to
    // decodeMountPoint. Everything after the third field lands in Options, including the two
    // trailing numbers.
    auto m = parseMountLine("/dev/sdb1 /media/u/MY\\040DISK vfat rw,nosuid,relatime 0 0");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Device, "/dev/sdb1");
    EXPECT_EQ(m->MountPoint, "/media/u/MY\\040DISK");
    EXPECT_EQ(m->Type, "vfat");
    EXPECT_EQ(m->Options, "rw,nosuid,relatime 0 0");

    // Leading blanks and runs of mixed tabs and spaces count as one separator. Three fields are
    // enough, and Options is then empty.
    auto tabs = parseMountLine("  /dev/sr0\t/media/cd \t udf ");
    ASSERT_TRUE(tabs);
    EXPECT_EQ(tabs->Type, "udf");
    EXPECT_EQ(tabs->Options, "");

    EXPECT_FALSE(parseMountLine("/dev/sdb1 /media/u"));
    EXPECT_FALSE(parseMountLine(""));
}

TEST(MountLine, DecodesOctalEscapesOnly) {
    // An escape is a backslash and three octal digits giving one byte: \040 is 4*8 = 32, a space,
    // and \134 is 64+24+4 = 92, a backslash. \400 would be 256, one more than a byte holds.
    // Whatever does not decode must come through unchanged, not be dropped or cause an error.
    struct Case {
        std::string_view in, out;
    } cases[] = {
        {"/media/u/MY\\040DISK", "/media/u/MY DISK"},
        {"/a\\011b\\012c\\134d", "/a\tb\nc\\d"},
        {"/x\\04", "/x\\04"},    // too few digits
        {"/x\\089", "/x\\089"},  // 8 is not octal
        {"/x\\", "/x\\"},
        {"/x\\400", "/x\\400"},  // beyond one byte: kept as written
        {"/plain", "/plain"},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeMountPoint(c.in), c.out) << c.in;
}

TEST(ContainingMount, LongestBoundedPrefixWins) {
    // The order is deliberately mixed: /media/user comes after /media/user/disk but before
    // /media/user/usb. Taking the first match would give the wrong device for usb, and taking the
    // last would give the wrong one for disk, so only a comparison of lengths passes.
    auto mounts = table({
        "/dev/sda1 / ext4 rw 0 0",
        "/dev/sdb1 /media/user/disk vfat rw 0 0",
        "/dev/sdc1 /media/user vfat rw 0 0",
        "/dev/sdd1 /media/user/usb vfat rw 0 0",
        "/dev/sde1 /media/user/MY\\040DISK vfat rw 0 0",
        "/dev/sdf1 /media/twice vfat rw 0 0",
        "/dev/sdg1 /media/twice ext4 rw 0 0",
    });
    struct Case {
        std::string_view dest;
        std::string_view mountPoint, device;
    } cases[] = {
        {"/media/user/disk", "/media/user/disk", "/dev/sdb1"},
        {"/media/user/disk/a/b", "/media/user/disk", "/dev/sdb1"},
        {"/media/user/disk2", "/media/user", "/dev/sdc1"},  // not on the stick at .../disk
        {"/media/user/usb/x", "/media/user/usb", "/dev/sdd1"},
        {"/media/user/MY DISK/docs", "/media/user/MY DISK", "/dev/sde1"},
        {"/media/twice/x", "/media/twice", "/dev/sdf1"},  // equal length: the first stays
        {"/home/user", "", ""},                           // only "/" holds it, and "/" is skipped
    };
    for (const auto& c : cases) {
        // The destination is plain text while the table is escaped, so "MY DISK" matches only if
        // the mount point is decoded before comparing. The result carries the decoded form. An
        // empty result is compared as two empty strings.
        auto m = findContainingMount(mounts, c.dest);
        EXPECT_EQ(m ? m->mountPoint : "", c.mountPoint) << c.dest;
        EXPECT_EQ(m ? m->device : "", c.device) << c.dest;
    }
    // Without the parent mount, a sibling with a longer name is on nothing.
    EXPECT_FALSE(findContainingMount(table({"/dev/sdb1 /media/user/disk vfat rw 0 0"}),
                                     "/media/user/disk2"));
}

TEST(MountTable, ReadsFileSkippingShortLines) {
    ScratchDir tmp;
    auto path = tmp.File("mounts",
                         "proc /proc proc rw 0 0\n"
                         "short line\n"
                         "\n"
                         "/dev/sdb1 /media/u/A\\040B vfat rw,relatime 0 0");  // no final newline
    auto mounts = parseLinuxMountInfo(path);
    ASSERT_TRUE(mounts) << mounts.error().message;
    // Of the four lines, the one with two fields and the empty one are left out, and neither makes
    // the read fail.
    ASSERT_EQ(mounts->size(), 2u);
    EXPECT_EQ((*mounts)[0].Device, "proc");
    EXPECT_EQ((*mounts)[1].MountPoint, "/media/u/A\\040B");
    EXPECT_EQ((*mounts)[1].Options, "rw,relatime 0 0");
}

TEST(MountTable, FailsOnMissingFileAndOverlongLine) {
    ScratchDir tmp;
    auto missing = parseLinuxMountInfo(tmp / "none");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "open " + (tmp / "none") + ": no such file or directory");

    // The two lengths bracket the limit on a line: a path of 70 * 1024 = 71680 letters is refused,
    // one of 61440 is accepted. Unlike a short line, an overlong one fails the whole read.
    std::string longLine = "/dev/sdb1 /" + std::string(70 * 1024, 'a') + " vfat rw 0 0\n";
    auto tooLong = parseLinuxMountInfo(tmp.File("long", longLine));
    ASSERT_FALSE(tooLong);
    EXPECT_NE(tooLong.error().message.find("token too long"), std::string::npos);

    std::string fits = "/dev/sdb1 /" + std::string(60 * 1024, 'a') + " vfat rw 0 0\n";
    auto ok = parseLinuxMountInfo(tmp.File("fits", fits));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->size(), 1u);
}

// Device answers of a fake udev: true, false, or an error.
DeviceCheck fakeUdev(std::map<std::string, Result<bool>> answers) {
    // The map is moved into the closure, so the check owns its answers and can outlive this call.
    // A device that is not listed gives an error, which is a different outcome from a listed
    // device answering false.
    return [answers = std::move(answers)](const std::string& dev) -> Result<bool> {
        auto it = answers.find(dev);
        if (it == answers.end()) return Fail("exit status 4");
        return it->second;
    };
}

TEST(ChannelRules, MediumMustMatchChannel) {
    auto udev = fakeUdev({{"/dev/sdb1", true}, {"/dev/sr0", true}, {"/dev/sdc1", false}});
    // Channel 2 accepts /dev/sr0 with exactly "udf": iso9660 and upper-case UDF fail, and so does
    // /dev/sdb1 even with udf. Channel 1 refuses the disc as a mismatch, and for /dev/sdc1 the
    // false answer from udev decides. In the last row udev itself fails, and its error must come
    // through unchanged.
    struct Case {
        int channel;
        std::string device, type;
        std::string error;  // empty: accepted
    } cases[] = {
        {1, "/dev/sdb1", "vfat", ""},
        {2, "/dev/sr0", "udf", ""},
        {2, "/dev/sr0", "iso9660", "设备挂载类型无法识别"},
        {2, "/dev/sr0", "UDF", "设备挂载类型无法识别"},
        {2, "/dev/sdb1", "udf", "设备挂载类型无法识别"},
        {1, "/dev/sr0", "udf", "外发目录与外发通道不匹配"},
        {3, "/dev/sdb1", "vfat", "指定外发通道不存在"},
        {0, "/dev/sdb1", "vfat", "指定外发通道不存在"},
        {1, "/dev/sdc1", "ext4", "挂载点不是USB存储设备"},
        {1, "tmpfs", "tmpfs", "exit status 4"},
    };
    for (const auto& c : cases) {
        auto r = checkingCondition("/media/x", c.channel, "/media/x", c.device, c.type, udev);
        if (c.error.empty()) {
            ASSERT_TRUE(r) << c.device << " " << r.error().message;
            EXPECT_EQ(r->device, c.device);
            EXPECT_EQ(r->type, c.type);
        } else {
            ASSERT_FALSE(r) << c.device << " channel " << c.channel;
            EXPECT_EQ(r.error().message, c.error);
        }
    }
    // An empty mount point means that no mount holds the destination. The message names the
    // destination, the one value known at that point.
    auto none = checkingCondition("/home/u", 1, "", "", "", udev);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message, "/home/u 获取挂载点失败");
}

// A medium laid out under a scratch directory, described by an injected mount table.
struct FakeMedia : ::testing::Test {
    ScratchDir tmp;
    std::string disk, disc, sibling, table;
    DeviceCheck udev = fakeUdev({{"/dev/sdz1", true}, {"/dev/sr0", true}});

    void SetUp() override {
        disk = tmp.Dir("media/user/disk");
        disc = tmp.Dir("media/user/CD ROM");
        sibling = tmp.Dir("media/user/disk2");
        tmp.Dir("media/user/disk/sub");
        tmp.Dir("outside");
        // The table needs the space written as \040. With a raw space the line would split inside
        // the path, giving a mount point ending in "CD" and the type "ROM".
        std::string escapedDisc = tmp / "media/user/CD\\040ROM";
        table = tmp.File("mounts", "/dev/sda1 / ext4 rw 0 0\n/dev/sdz1 " + disk +
                                       " vfat rw 0 0\n/dev/sr0 " + escapedDisc + " udf ro 0 0\n");
    }
};

TEST_F(FakeMedia, DestinationsAreMatchedByRealPath) {
    // realDest is compared with the path as written, so this also requires the scratch directory's
    // own path to be free of symbolic links.
    auto onDisk = GetAndCheckMountDir(disk + "/sub", 1, table, udev);
    ASSERT_TRUE(onDisk) << onDisk.error().message;
    EXPECT_EQ(onDisk->mount.mountPoint, disk);
    EXPECT_EQ(onDisk->realDest, disk + "/sub");

    auto onDisc = GetAndCheckMountDir(disc, 2, table, udev);  // UDF disc, space in the mount point
    ASSERT_TRUE(onDisc) << onDisc.error().message;
    EXPECT_EQ(onDisc->mount.device, "/dev/sr0");

    // "disk2" begins with the text of the mount point "disk" but lies beside it. Only "/" holds
    // it, and that does not count as a medium.
    auto sib = GetAndCheckMountDir(sibling, 1, table, udev);
    ASSERT_FALSE(sib);
    EXPECT_EQ(sib.error().message, sibling + " 获取挂载点失败");

    // Textually below the stick, really outside it.
    std::string escape = disk + "/../../../outside";
    // Three steps up from media/user/disk reach the scratch root, so the real path is its
    // "outside" directory. The message still shows the path as it was passed in.
    auto dots = GetAndCheckMountDir(escape, 1, table, udev);
    ASSERT_FALSE(dots);
    EXPECT_EQ(dots.error().message, escape + " 获取挂载点失败");

    // A symbolic link on the stick that leads off it.
    ASSERT_EQ(::symlink((tmp / "outside").c_str(), (disk + "/away").c_str()), 0);
    auto link = GetAndCheckMountDir(disk + "/away", 1, table, udev);
    ASSERT_FALSE(link);
    EXPECT_EQ(link.error().message, disk + "/away 获取挂载点失败");

    auto wrongChannel = GetAndCheckMountDir(disk, 2, table, udev);
    ASSERT_FALSE(wrongChannel);
    EXPECT_EQ(wrongChannel.error().message, "设备挂载类型无法识别");

    // An unreadable table is an error with its errno kept, not a table without mounts.
    auto noTable = GetAndCheckMountDir(disk, 1, tmp / "absent", udev);
    ASSERT_FALSE(noTable);
    EXPECT_EQ(noTable.error().code, ENOENT);
}

TEST_F(FakeMedia, HandleMustLieOnTheCheckedDevice) {
    // The scratch directory's file system stands for the device "/dev/sdz1"; "/dev/sdz2"
    // is /proc's, another file system; "/dev/none" is no device at all.
    auto numberOf = [](const std::string& path) {
        struct stat st {};
        ::stat(path.c_str(), &st);
        return st.st_dev;
    };
    const dev_t scratch = numberOf(disk), proc = numberOf("/proc");
    DeviceNumber devices = [&](const std::string& d) -> Result<dev_t> {
        if (d == "/dev/sdz1") return scratch;
        if (d == "/dev/sdz2") return proc;
        return Fail(d + ": not a block device");
    };
    // The second path is the one opened. The handle is returned only when its file system has the
    // number that the lookup gives for the device.
    auto same = openDestOnMount(disk, disk + "/sub", "/dev/sdz1", devices);
    ASSERT_TRUE(same) << same.error().message;
    struct stat st {};
    ASSERT_EQ(::fstat(same->get(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));

    // A device with another number and a device whose lookup fails end in the same message; the
    // lookup's own text is not passed on.
    for (const char* device : {"/dev/sdz2", "/dev/none"}) {
        auto other = openDestOnMount(disk, disk, device, devices);
        ASSERT_FALSE(other) << device;
        EXPECT_EQ(other.error().message, disk + " 获取挂载点失败");
    }

    // A directory that cannot be opened keeps its errno, so callers can tell it from a device
    // mismatch.
    auto gone = openDestOnMount(disk, tmp / "none", "/dev/sdz1", devices);
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().code, ENOENT);

    // The real lookup: a node that is no block device is refused.
    auto notBlock = BlockDeviceNumber("/dev/null");
    ASSERT_FALSE(notBlock);
    EXPECT_EQ(notBlock.error().message, "/dev/null: not a block device");
}

}  // namespace
}  // namespace dlp
