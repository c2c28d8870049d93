// The engine timeout: always more than the time one file's scan may take.
#include <gtest/gtest.h>

#include "fprot/engine_bounds.hpp"
#include "harness/case_names.hpp"

namespace {

// The rows are in seconds, while the settings hold milliseconds; the test multiplies by 1000 on
// the way in and when it compares.
struct timeout_case {
    const char* name;
    long long scantime_s, asked_s;  // asked 0: unset
    long long used_s;
    bool refused;
};

void PrintTo(const timeout_case& c, std::ostream* out) { *out << c.name; }

// The timeout used in place of an unset or refused one is the scan time plus 60 s: 120 gives 180
// and 600 gives 660. One asked for is kept if it is greater by even a second, as 121 against 120;
// an equal one is refused.
const timeout_case timeout_cases[] = {
    {"unset with the default scan time", 120, 0, 180, false}, {"unset with a long scan time", 600, 0, 660, false},
    {"more than the scan time", 120, 121, 121, false},        {"small with a small scan time", 1, 3, 3, false},
    {"equal to the scan time", 120, 120, 180, true},          {"less than the scan time", 120, 60, 180, true},
    {"less than a long scan time", 600, 300, 660, true},
};

class EngineTimeout : public ::testing::TestWithParam<timeout_case> {};

TEST_P(EngineTimeout, IsMoreThanTheScanTimeAndARefusalIsSaid) {
    const timeout_case& c = GetParam();
    fprot::settings s;
    s.max_scantime_ms = c.scantime_s * 1000;
    s.engine_timeout_ms = c.asked_s * 1000;
    // The settings are changed in place, and a line comes back only when a timeout asked for was
    // refused. An unset one is filled in without a word.
    const std::optional<std::string> line = fprot::settle_engine_timeout(s);
    EXPECT_EQ(s.engine_timeout_ms, c.used_s * 1000);
    // Checked apart from the table, so that a row with a wrong expected value cannot let a timeout
    // pass that is no longer than the scan time.
    EXPECT_GT(s.engine_timeout_ms, s.max_scantime_ms);
    ASSERT_EQ(line.has_value(), c.refused);
    if (line) {
        // The line must name both the value refused and the one used instead, in seconds as the
        // user set it.
        EXPECT_NE(line->find("FPROT_ENGINE_TIMEOUT=" + std::to_string(c.asked_s) + " is refused"), std::string::npos);
        EXPECT_NE(line->find(std::to_string(c.used_s) + " s is used."), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, EngineTimeout, ::testing::ValuesIn(timeout_cases),
                         [](const auto& info) { return case_names::from_words(info.param.name); });

}  // namespace

namespace {

constexpr long long mib = 1LL << 20, gib = 1LL << 30;

struct space_case {
    const char* name;
    // A free_bytes of -1 means that the free space is not known, and then no space bound is set. A
    // memory of 0 gives a memory bound of 0, which means none.
    long long threads, filesize, scansize, free_bytes, memory;
    long long want_filesize, want_scansize;
    bool want_bound;
    long long want_memory;
};

void PrintTo(const space_case& c, std::ostream* out) { *out << c.name; }

// The file size bound is a quarter of the free space, divided by twice the threads: 64 MiB gives
// 16 MiB, and with 2 threads 4 MiB each. With 8 KiB free and 8 threads that would be 128 bytes, so
// the floor of 1 MiB holds. With 200 GiB and 8 threads it is over 3 GiB, more than the 2 GiB set,
// so the settings stay.
const space_case space_cases[] = {
    {"room enough keeps the settings", 8, 2 * gib, 4 * gib, 200 * gib, 16 * gib, 2 * gib, 4 * gib, false, 8 * gib},
    {"a quarter of the room shared by the threads", 2, 2 * gib, 4 * gib, 64 * mib, 0, 4 * mib, 4 * mib, true, 0},
    {"a smaller scan size is kept", 1, 2 * gib, 1 * mib, 64 * mib, 0, 8 * mib, 1 * mib, true, 0},
    {"never below the floor", 8, 2 * gib, 4 * gib, 8 * 1024, 0, 1 * mib, 1 * mib, true, 0},
    {"free space unknown", 8, 2 * gib, 4 * gib, -1, 2 * gib, 2 * gib, 4 * gib, false, 1 * gib},
};

class EngineSpace : public ::testing::TestWithParam<space_case> {};

// The settings only ask; the bounds come back in a value of their own, and the checks compare that
// value with the row.
TEST_P(EngineSpace, FitsAQuarterOfTheFreeSpaceAndHalfTheMemory) {
    const space_case& c = GetParam();
    fprot::settings s;
    s.threads = c.threads;
    s.max_filesize = c.filesize;
    s.max_scansize = c.scansize;
    const fprot::engine_bounds b = fprot::bound_engine(s, c.free_bytes, c.memory);
    EXPECT_EQ(b.max_filesize, c.want_filesize);
    EXPECT_EQ(b.max_scansize, c.want_scansize);
    EXPECT_EQ(b.space_bound, c.want_bound);
    EXPECT_EQ(b.max_memory, c.want_memory);
    // What every thread may unpack at once stays within a quarter of the room.
    if (b.space_bound && c.free_bytes / 4 >= 2 * fprot::min_file_bound * c.threads) {
        // The factor 2 is the one used in working out the bound. The condition above leaves out
        // the row where the floor wins: 8 threads at 1 MiB need 16 MiB by this sum, far more than
        // a quarter of 8 KiB.
        EXPECT_LE(2 * b.max_filesize * c.threads, c.free_bytes / 4);
    }
    // Content past the scan size is said: it is never more than the file size once bound.
    if (b.space_bound) {
        EXPECT_LE(b.max_scansize, b.max_filesize);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, EngineSpace, ::testing::ValuesIn(space_cases),
                         [](const auto& info) { return case_names::from_words(info.param.name); });

// Here space_bound and memory say which bounds were in force during the scan, given is what the
// engine said, and wanted is what is to be reported.
struct bound_verdict_case {
    const char* name;
    bool space_bound;
    long long memory;
    fprot::verdict given, wanted;
};

void PrintTo(const bound_verdict_case& c, std::ostream* out) { *out << c.name; }

using kind = fprot::verdict::kind;
// A limit finding is turned into not_whole only if the space bound may have lowered that limit,
// which holds for the scan size and the file size but not for recursion. A memory error is turned
// only under a memory bound, and its words are recognised inside a longer message. A real finding
// stays a finding even with both bounds in force.
const bound_verdict_case bound_verdict_cases[] = {
    {"scan size lowered for the space",
     true,
     0,
     {kind::found, "Heuristics.Limits.Exceeded.MaxScanSize"},
     {kind::not_whole, "temporary space"}},
    {"file size lowered for the space",
     true,
     0,
     {kind::found, "Heuristics.Limits.Exceeded.MaxFileSize"},
     {kind::not_whole, "temporary space"}},
    {"scan size as set",
     false,
     0,
     {kind::found, "Heuristics.Limits.Exceeded.MaxScanSize"},
     {kind::found, "Heuristics.Limits.Exceeded.MaxScanSize"}},
    {"recursion under a space bound",
     true,
     0,
     {kind::found, "Heuristics.Limits.Exceeded.MaxRecursion"},
     {kind::found, "Heuristics.Limits.Exceeded.MaxRecursion"}},
    {"out of memory under the bound",
     false,
     gib,
     {kind::error, "cli_malloc(): Can't allocate memory"},
     {kind::not_whole, "memory"}},
    {"out of memory without a bound",
     false,
     0,
     {kind::error, "Can't allocate memory"},
     {kind::error, "Can't allocate memory"}},
    {"a finding", true, gib, {kind::found, "Cadensav.Test"}, {kind::found, "Cadensav.Test"}},
};

class BoundVerdict : public ::testing::TestWithParam<bound_verdict_case> {};

TEST_P(BoundVerdict, PastABoundIsNotScannedWholeOverThatLimit) {
    const bound_verdict_case& c = GetParam();
    // Only the two fields that the row gives are set, so the verdict must follow from them and not
    // from the sizes in the bounds.
    fprot::engine_bounds b;
    b.space_bound = c.space_bound;
    b.max_memory = c.memory;
    const fprot::verdict v = fprot::within_bounds(c.given, b);
    EXPECT_EQ(v.what, c.wanted.what);
    // The detail is compared as well, since for not_whole it tells which limit was met, temporary
    // space or memory.
    EXPECT_EQ(v.detail, c.wanted.detail);
}

INSTANTIATE_TEST_SUITE_P(Table, BoundVerdict, ::testing::ValuesIn(bound_verdict_cases),
                         [](const auto& info) { return case_names::from_words(info.param.name); });

}  // namespace
