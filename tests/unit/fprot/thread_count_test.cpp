// The engine's thread count from the cores the process may use: its CPU
// affinity, its cgroup's cpu.max, and FPROT_THREADS over both.
#include "fprot/thread_count.hpp"

#include <gtest/gtest.h>

namespace {

using fprot::cpu_quota;

// The count is the smallest of the affinity, the quota's cores and 8, but at least 1. A request
// above 0 takes the place of all that and is bounded by 64 alone: 12 is granted on 2 cores, and
// 100 becomes 64.
TEST(FprotThreadCount, OneThreadAUsableCoreAtMostEightUnlessTheSettingSays) {
    const struct {
        long long affinity;
        std::optional<cpu_quota> quota;
        // 0 stands for no request.
        long long requested;
        long long threads;
    } cases[] = {
        {2, std::nullopt, 0, 2},                // taskset -c 0,1
        {15, std::nullopt, 0, 8},               // a larger machine: at most 8
        {7, std::nullopt, 0, 7},                // 7 cores of 15
        {0, std::nullopt, 0, 1},                // the affinity not known
        {15, cpu_quota{200000, 100000}, 0, 2},  // cpu.max "200000 100000": two cores' time
        {15, cpu_quota{150000, 100000}, 0, 2},  // rounded up
        {15, cpu_quota{50000, 100000}, 0, 1},   // less than one core
        {15, cpu_quota{1, 1000000}, 0, 1},
        {2, cpu_quota{400000, 100000}, 0, 2},    // the affinity is the tighter
        {15, cpu_quota{1200000, 100000}, 0, 8},  // 12 cores' time, still at most 8
        {2, std::nullopt, 12, 12},               // FPROT_THREADS over both
        {15, cpu_quota{100000, 100000}, 3, 3},
        {4, std::nullopt, 100, 64},  // at most 64
    };
    for (const auto& c : cases) {
        // The rows have no names, so a failure is told by its inputs.
        SCOPED_TRACE(testing::Message() << c.affinity << " cpus, quota "
                                        << (c.quota ? std::to_string(c.quota->quota_us) + "/" +
                                                          std::to_string(c.quota->period_us)
                                                    : std::string("none"))
                                        << ", requested " << c.requested);
        // A quota of 150000 in 100000 is one and a half cores and gives 2 threads. One of 1200000
        // in 100000 is 12 cores and is then cut to 8.
        EXPECT_EQ(fprot::thread_count(c.affinity, c.quota, c.requested), c.threads);
    }
}

// Taken are two numbers above 0 with a single blank between them and at most one line end after
// them. Anything else counts as no limit, including "max" and a number too large for 64 bits.
TEST(FprotThreadCount, ReadsCpuMaxAndAnythingElseIsNoQuota) {
    const struct {
        const char* text;
        std::optional<cpu_quota> quota;
    } cases[] = {
        {"200000 100000\n", cpu_quota{200000, 100000}},
        {"50000 100000", cpu_quota{50000, 100000}},
        {"max 100000\n", std::nullopt},
        {"", std::nullopt},
        {"200000\n", std::nullopt},
        {"0 100000\n", std::nullopt},
        {"200000 0\n", std::nullopt},
        {"-1 100000\n", std::nullopt},
        {"200000 100000 7\n", std::nullopt},
        {"200000  100000\n", std::nullopt},
        {"9999999999999999999 100000\n", std::nullopt},
        {"2e5 100000\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<cpu_quota> q = fprot::read_cpu_max(c.text);
        // Ends the test when only one side has a value, so c.quota is never read while empty
        // below.
        ASSERT_EQ(q.has_value(), c.quota.has_value());
        if (q) {
            EXPECT_EQ(q->quota_us, c.quota->quota_us);
            EXPECT_EQ(q->period_us, c.quota->period_us);
        }
    }
}

// The wanted line begins with "0::", so "10::/a" must not match by its tail. The path has to start
// with a slash and hold no empty part, "." or "..", since ".." could lead above the tree's root.
TEST(FprotThreadCount, FindsTheCgroupV2PlaceAndRefusesOneOutsideTheTree) {
    const struct {
        const char* text;
        std::optional<std::string> path;
    } cases[] = {
        {"0::/system.slice/cadensav.service\n", "/system.slice/cadensav.service"},
        {"12:pids:/\n4:memory:/a/b\n0::/user.slice/user-1000.slice\n", "/user.slice/user-1000.slice"},
        {"0::/\n", "/"},
        {"0::/a", "/a"},
        {"4:memory:/a/b\n1:cpu:/\n", std::nullopt},  // cgroup v1 alone
        {"", std::nullopt},
        {"0::/../../outside\n", std::nullopt},  // a namespace's process seen from outside it
        {"0::/a/../b\n", std::nullopt},
        {"0::/a/./b\n", std::nullopt},
        {"0::/a//b\n", std::nullopt},
        {"0::relative\n", std::nullopt},
        {"0::\n", std::nullopt},
        {"10::/a\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The line is found wherever it stands among the v1 lines, and a missing line end is
        // accepted: "0::/a" gives "/a".
        EXPECT_EQ(fprot::cgroup_v2_path(c.text), c.path);
    }
}

TEST(FprotThreadCount, CoresOfAQuotaAreRoundedUp) {
    EXPECT_EQ(fprot::cores_of({100000, 100000}), 1);
    // One microsecond over a whole core counts as a second core. Rounding up also keeps the
    // smallest quota at 1 and never at 0.
    EXPECT_EQ(fprot::cores_of({100001, 100000}), 2);
    EXPECT_EQ(fprot::cores_of({700000, 100000}), 7);
    EXPECT_EQ(fprot::cores_of({1, 100000}), 1);
}

}  // namespace
