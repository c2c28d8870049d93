/*
 * Checks how a scheduler's log record becomes a moment in seconds since 1970. local_moment reads a
 * stamp as wall-clock time in the process's zone, and clean_scan_moment does the same from the
 * record's raw bytes. Both give nullopt for what cannot be a real moment. Since the answer depends
 * on TZ, each test sets the zone through in_zone before it converts anything.
 */
#include "cadensav-metrics/log_moment.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <ostream>
#include <string>

#include "harness/case_names.hpp"
#include "schedule/log_record.hpp"

namespace {

using metrics::clean_scan_moment;
using metrics::local_moment;
using schedule::scan_stamp;

// The zone for one test, the one before put back after it.
class in_zone {
public:
    // The old value is copied before setenv, which may invalidate the pointer getenv gave. tzset
    // then makes the C library take up the new zone. The object must be a named local: a temporary
    // would put the old zone back at the end of its own statement.
    explicit in_zone(const char* zone) {
        if (const char* old = std::getenv("TZ")) saved_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~in_zone() {
        if (saved_)
            ::setenv("TZ", saved_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    // Empty when TZ was not set at all, which differs from a TZ set to an empty string; the
    // destructor then removes the variable.
    std::optional<std::string> saved_;
};

struct moment_case {
    const char* name;
    const char* zone;
    scan_stamp stamp;  // year, day of year, hour, minute, second
    std::optional<int64_t> moment;
};
// A failing case is shown by what it is.
void PrintTo(const moment_case& c, std::ostream* out) { *out << c.name; }

// Berlin in summer is two hours ahead of UTC, so the same stamp gives 7,200 seconds less than the
// first case. On the autumn day 02:30 happens twice; the earlier one, still in summer time, is
// 00:30 UTC, and the later would be 3,600 more. In spring 02:30 does not exist and gets no moment
// instead of a shifted one.
const moment_case moment_cases[] = {
    {"utc", "UTC", {2026, 152, 10, 15, 0}, 1780308900},
    {"summer time", "Europe/Berlin", {2026, 152, 10, 15, 0}, 1780301700},
    {"the hour twice in autumn takes the earlier", "Europe/Berlin", {2023, 302, 2, 30, 0}, 1698539400},
    {"the hour twice in autumn west of Greenwich", "America/New_York", {2023, 309, 1, 30, 0}, 1699162200},
    {"the hour skipped in spring", "Europe/Berlin", {2023, 85, 2, 30, 0}, std::nullopt},
    {"the last second of a leap year", "UTC", {2024, 366, 23, 59, 59}, 1735689599},
    {"day 366 of a common year", "UTC", {2023, 366, 0, 0, 0}, std::nullopt},
    {"day 0", "UTC", {2023, 0, 0, 0, 0}, std::nullopt},
    {"before 1980", "UTC", {1979, 1, 0, 0, 0}, std::nullopt},
    {"after 2107", "UTC", {2108, 1, 0, 0, 0}, std::nullopt},
    {"hour 24", "UTC", {2023, 1, 24, 0, 0}, std::nullopt},
    {"minute 60", "UTC", {2023, 1, 0, 60, 0}, std::nullopt},
    {"second 60", "UTC", {2023, 1, 0, 0, 60}, std::nullopt},
};

class LocalMoment : public ::testing::TestWithParam<moment_case> {};

TEST_P(LocalMoment, ReadsTheStampInTheLocalZone) {
    const moment_case& c = GetParam();
    const in_zone zone(c.zone);
    EXPECT_EQ(local_moment(c.stamp), c.moment);
}

INSTANTIATE_TEST_SUITE_P(Stamps, LocalMoment, ::testing::ValuesIn(moment_cases),
                         [](const auto& info) { return case_names::from_words(info.param.name); });

std::string bytes_of(const schedule::log_record& record) { return {record.begin(), record.end()}; }

TEST(CleanScanMoment, IsTheMomentOfTheRecordTheSchedulerWrites) {
    const in_zone zone("UTC");
    // The same stamp as the first case of the table, so the way through the bytes must end at the
    // same number.
    EXPECT_EQ(clean_scan_moment(bytes_of(schedule::encode_log_record({2026, 152, 10, 15, 0}))), 1780308900);
}

struct damaged_case {
    const char* name;
    std::string bytes;
};
// A failing case is shown by what it is.
void PrintTo(const damaged_case& c, std::ostream* out) { *out << c.name; }

std::string written() { return bytes_of(schedule::encode_log_record({2026, 152, 10, 15, 0})); }
// Works on its own copy of the bytes; at must lie within them.
std::string with_byte(std::string bytes, std::size_t at, int delta) {
    bytes[at] = static_cast<char>(bytes[at] + delta);
    return bytes;
}

class DamagedLog : public ::testing::TestWithParam<damaged_case> {};

TEST_P(DamagedLog, HasNoMoment) {
    // A fixed zone keeps the result independent of the machine's own.
    const in_zone zone("UTC");
    EXPECT_EQ(clean_scan_moment(GetParam().bytes), std::nullopt);
}

// The record is exactly 20 bytes, so one fewer and one more are both refused. The last case is
// well formed as bytes, but day 366 does not exist in 2023, so the refusal has to come from the
// date.
INSTANTIATE_TEST_SUITE_P(
    Bytes, DamagedLog,
    ::testing::Values(damaged_case{"empty", ""}, damaged_case{"nineteen bytes", written().substr(0, 19)},
                      damaged_case{"twenty one bytes", written() + "x"},
                      damaged_case{"all zero", std::string(20, '\0')},
                      // Decodes to the same stamp (the division drops it), but is no record the scheduler writes.
                      damaged_case{"a day code one off", with_byte(written(), 0, 1)},
                      damaged_case{"a moment out of range",
                                   bytes_of(schedule::encode_log_record({2023, 366, 0, 0, 0}))}),
    [](const auto& info) { return case_names::from_words(info.param.name); });

}  // namespace
