// The rules of the memory of clean files that need no file: which file
// systems let an unchanged file be skipped, and how many unchanged files a
// run checks again.
#include <gtest/gtest.h>

#include "fprot/change_time_rule.hpp"
#include "fprot/recheck_share.hpp"

namespace {

using fprot::block_device;

// Trust needs both a listed file system type and a fixed device. The ext4 rows keep the type and
// change the device, and the rows from the second tmpfs one on keep a fixed device and change the
// type. What is not known, be it device or type, is not trusted, so doubt leads to a file being
// checked again and not to one being skipped.
TEST(FprotChangeTimeRule, OnlyKernelTimedFileSystemsOnAFixedDeviceAreTrusted) {
    const struct {
        const char* name;
        // The number by which Linux's statfs tells a file system's type.
        unsigned long type;
        block_device device;
        bool trusted;
    } cases[] = {
        {"ext4 on a fixed disk", 0xEF53, block_device::fixed, true},
        {"xfs on a fixed disk", 0x58465342, block_device::fixed, true},
        {"btrfs on a fixed disk", 0x9123683E, block_device::fixed, true},
        {"f2fs on a fixed disk", 0xF2F52010, block_device::fixed, true},
        {"zfs on a fixed disk", 0x2FC12FC1, block_device::fixed, true},
        {"ext4 on a USB stick", 0xEF53, block_device::removable, false},
        {"ext4 in a loop-mounted image", 0xEF53, block_device::loop, false},
        {"ext4 on a device that cannot be told", 0xEF53, block_device::unknown, false},
        {"tmpfs", 0x01021994, block_device::unknown, false},
        {"tmpfs even on a fixed device", 0x01021994, block_device::fixed, false},
        {"overlay", 0x794C7630, block_device::fixed, false},
        {"nfs", 0x6969, block_device::fixed, false},
        {"cifs", 0xFF534D42, block_device::fixed, false},
        {"fuse", 0x65735546, block_device::fixed, false},
        {"vfat", 0x4D44, block_device::fixed, false},
        {"exfat", 0x2011BAB0, block_device::fixed, false},
        {"unknown", 0x12345678, block_device::fixed, false},
    };
    for (const auto& c : cases) EXPECT_EQ(fprot::change_time_trusted(c.type, c.device), c.trusted) << c.name;
}

// The share is files times since over period, held between 0 and the number of files. With 7000
// files, one day of seven gives 1000; thirty days would give over 4000 of 1000 files and is cut to
// 1000. The share is not rounded up: 7 files after a day and a minute come to just over 1 and give
// 1, and 1000 files after a minute come to about 0.1 and give 0.
TEST(FprotRecheckShare, EachRunTakesTheShareOfThePeriodSinceThePreviousRun) {
    // Times are in nanoseconds, and a day of them does not fit in 32 bits, hence the LL on the
    // factors.
    constexpr long long day = 86400LL * 1000000000LL, week = 7 * day;
    const struct {
        const char* name;
        std::size_t files;
        // A negative since, from a clock set back, counts as no time passed. A period of 0 cannot
        // be divided by and means that every file is checked again.
        long long since, period;
        std::size_t share;
    } cases[] = {
        {"a day after, a week's period", 7000, day, week, 1000},
        {"a day after, seven files", 7, day, week, 1},
        {"a day and a minute after, seven files", 7, day + 60000000000LL, week, 1},
        {"half a week after", 1000, week / 2, week, 500},
        {"a week after", 1000, week, week, 1000},
        {"a month after", 1000, 30 * day, week, 1000},
        {"a minute after", 1000, 60000000000LL, week, 0},
        {"no time since", 1000, 0, week, 0},
        {"a clock gone back", 1000, -day, week, 0},
        {"a period of 0: every file", 1000, 60000000000LL, 0, 1000},
        {"no files", 0, day, week, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(fprot::recheck_share(c.files, c.since, c.period), c.share) << c.name;
}

}  // namespace
