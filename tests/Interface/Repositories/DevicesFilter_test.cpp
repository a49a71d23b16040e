#include "Interface/Repositories/DevicesFilter.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "support/ScratchDir.hpp"

namespace dlp {
namespace {

using test::ScratchDir;
using List = std::vector<std::string>;

// Only \040 is turned into a blank, each time it occurs: "/a\040\040b\011c" gets two blanks and
// keeps its \011.
TEST(NormalizePaths, TurnsOnlyEscapedSpacesIntoSpaces) {
    EXPECT_EQ(normalizePaths({"/media/user/MY\\040DISK", "/a\\040\\040b\\011c", "/plain"}),
              (List{"/media/user/MY DISK", "/a  b\\011c", "/plain"}));
}

struct DeviceList : ::testing::Test {
    ScratchDir tmp;
    std::string table;
    std::vector<std::string> checked;  // devices the check was run on, in order
    // Gives three kinds of answer: false for /dev/sda1, true for the removable set, an error for
    // the rest. An error only drops that device: proc gets one, and the list is still returned.
    DeviceCheck udev = [this](const std::string& dev) -> Result<bool> {
        checked.push_back(dev);
        static const std::set<std::string> removable = {"/dev/sdb1", "/dev/sdc1", "/dev/sr0",
                                                        "/dev/sr1", "/dev/sdd1"};
        if (dev == "/dev/sda1") return false;
        if (removable.count(dev)) return true;
        return Fail("exit status 1");
    };

    void SetUp() override {
        // /dev/sdc1 and /dev/sr0 are removable but mounted ro, so they drop out. The three-field
        // line is passed over without a check, and the last line shows that rw is found anywhere
        // among the options.
        table = tmp.File("mounts",
                         "proc /proc proc rw,nosuid 0 0\n"
                         "/dev/sda1 / ext4 rw,relatime 0 0\n"
                         "/dev/sdb1 /media/user/MY\\040DISK vfat rw,nosuid 0 0\n"
                         "/dev/sdc1 /media/user/RO vfat ro,nosuid 0 0\n"
                         "/dev/sr0 /media/user/CD udf ro,relatime 0 0\n"
                         "/dev/sr1 /media/user/DVD udf rw,relatime 0 0\n"
                         "/dev/sdd1 /media/user/three-fields vfat\n"
                         "/dev/sdd1 /media/user/STICK ext4 nosuid,rw 0 0\n");
    }
};

TEST_F(DeviceList, ChannelsSelectWritableMediaInTableOrder) {
    // Channel 0 gives the media of channels 1 and 2 together; an unknown channel such as 5 or -1
    // gives an empty list, not an error.
    struct Case {
        int channel;
        List expected;
    } cases[] = {
        {0, {"/media/user/MY DISK", "/media/user/DVD", "/media/user/STICK"}},
        {1, {"/media/user/MY DISK", "/media/user/STICK"}},
        {2, {"/media/user/DVD"}},
        {5, {}},
        {-1, {}},
    };
    for (const auto& c : cases) {
        // The fixture is shared by all rows of the table, so the record would otherwise pile up
        // from one channel to the next.
        checked.clear();
        auto r = DevicesFilter(c.channel, table, udev);
        ASSERT_TRUE(r) << r.error().message;
        EXPECT_EQ(*r, c.expected) << "channel " << c.channel;
        // Every line of four fields or more is checked, pseudo file systems included.
        EXPECT_EQ(checked, (List{"proc", "/dev/sda1", "/dev/sdb1", "/dev/sdc1", "/dev/sr0",
                                 "/dev/sr1", "/dev/sdd1"}));
    }
}

TEST_F(DeviceList, NoMediumGivesAnEmptyList) {
    // One device is answered with false and the other with an error; neither makes the call fail.
    auto onlyRoot = tmp.File("root-only", "/dev/sda1 / ext4 rw 0 0\ntmpfs /run tmpfs rw 0 0\n");
    auto r = DevicesFilter(0, onlyRoot, udev);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->empty());
}

TEST_F(DeviceList, UnreadableTableFails) {
    auto r = DevicesFilter(0, tmp / "absent", udev);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "open " + (tmp / "absent") + ": no such file or directory");
}

}  // namespace
}  // namespace dlp
