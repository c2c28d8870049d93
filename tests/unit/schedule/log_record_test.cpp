/*
 * Tests the 20-byte log record as a round trip and against damage. Encoding and then decoding must
 * return the same stamp across the clock's range, and arbitrary bytes must decode to what a second
 * decoder, written here in 64-bit arithmetic, gives. The fields depend on each other: the second
 * unlocks the day, the day unlocks the year and the minute, and the year unlocks the hour. One
 * unusable key therefore spoils the whole record, which then reads like an all-zero one.
 */
#include "schedule/log_record.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>

namespace {

using schedule::decode_log_record;
using schedule::encode_log_record;
using schedule::log_record;
using schedule::scan_stamp;
namespace k = schedule::scramble;

bool same(const scan_stamp& a, const scan_stamp& b) {
    return a.year == b.year && a.day_of_year == b.day_of_year && a.hour == b.hour && a.minute == b.minute &&
           a.second == b.second;
}

// Returns an AssertionResult so that a failure in a loop of thousands prints the stamp that went
// wrong.
testing::AssertionResult round_trips(const scan_stamp& s) {
    scan_stamp back = decode_log_record(encode_log_record(s));
    if (same(back, s)) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "stamp " << s.year << "/" << s.day_of_year << " " << s.hour << ":" << s.minute
                                       << ":" << s.second << " came back as " << back.year << "/" << back.day_of_year
                                       << " " << back.hour << ":" << back.minute << ":" << back.second;
}

// Puts the bytes together lowest first, independent of the machine's byte order. The bits are
// gathered unsigned so that the top byte can be shifted into bit 31.
int32_t field(const log_record& r, size_t offset) {
    uint32_t bits = 0;
    for (size_t i = 0; i < 4; ++i) bits |= uint32_t{r[offset + i]} << (8 * i);
    return static_cast<int32_t>(bits);
}

// Takes the record by value, so the caller's record keeps its bytes.
log_record with_field(log_record r, size_t offset, int32_t value) {
    auto bits = static_cast<uint32_t>(value);
    for (size_t i = 0; i < 4; ++i) r[offset + i] = static_cast<uint8_t>(bits >> (8 * i));
    return r;
}

// The arguments are the stored numbers, not a stamp's values; just the second is the same in both.
log_record record_of(int32_t day_code, int32_t year_code, int32_t hour_code, int32_t minute_code, int32_t second) {
    log_record r{};
    r = with_field(r, 0, day_code);
    r = with_field(r, 4, year_code);
    r = with_field(r, 8, hour_code);
    r = with_field(r, 12, minute_code);
    return with_field(r, 16, second);
}

// INT32_MIN - c, wrapped: a field that reaches INT32_MIN once its constant is added.
constexpr int32_t min_less(int32_t c) {
    // Subtracting in unsigned arithmetic avoids signed overflow. For c = 1 the result is
    // 2147483647, and adding 1 wraps to INT32_MIN.
    return static_cast<int32_t>(static_cast<uint32_t>(INT32_MIN) - static_cast<uint32_t>(c));
}

// What a record with an unusable key must decode to.
const scan_stamp zero_stamp = decode_log_record(log_record{});

TEST(LogRecord, AllZeroRecordDecodesToYearZero) {
    EXPECT_EQ(zero_stamp.year, 0);
    EXPECT_EQ(zero_stamp.day_of_year, 0);
    EXPECT_EQ(zero_stamp.hour, 0);
    EXPECT_EQ(zero_stamp.minute, 0);
    EXPECT_EQ(zero_stamp.second, 0);
}

TEST(LogRecord, RoundTripsEveryYearAndDay) {
    for (int32_t year = 1980; year <= 2107; ++year)
        for (int32_t day = 1; day <= 366; ++day) {
            // Gives each date its own time without another loop: 1980 day 1 makes 726661, hence
            // 13:01:51.
            int32_t mix = year * 367 + day;
            ASSERT_TRUE(round_trips({year, day, mix % 24, mix % 60, (mix / 60) % 60}));
        }
}

TEST(LogRecord, RoundTripsEveryTimeOfDay) {
    const int32_t years[] = {1980, 1996, 2107};
    const int32_t days[] = {1, 60, 366};
    for (int32_t h = 0; h < 24; ++h)
        for (int32_t m = 0; m < 60; ++m)
            for (int32_t s = 0; s < 60; ++s) {
                // Rotates through the nine pairs of year and day: 10:15:42 sums to 67, which picks
                // 1996 and day 60.
                int32_t i = h + m + s;
                ASSERT_TRUE(round_trips({years[i % 3], days[(i / 3) % 3], h, m, s}));
            }
}

TEST(LogRecord, RoundTripsTheCornersOfTheClockRange) {
    for (int32_t year : {1980, 2107})
        for (int32_t day : {1, 366})
            for (int32_t h : {0, 23})
                for (int32_t m : {0, 59})
                    for (int32_t s : {0, 59}) EXPECT_TRUE(round_trips({year, day, h, m, s}));
}

TEST(LogRecord, StoresTheSecondPlainAndTheOtherFieldsScrambled) {
    scan_stamp s{1996, 153, 10, 15, 42};
    log_record r = encode_log_record(s);
    EXPECT_EQ(field(r, 16), 42);
    EXPECT_NE(field(r, 0), s.day_of_year);
    EXPECT_NE(field(r, 4), s.year);
    EXPECT_NE(field(r, 8), s.hour);
    EXPECT_NE(field(r, 12), s.minute);
}

// Dividing by a positive constant can neither fail nor overflow, so in decoding just the keys need
// checking.
TEST(LogRecord, ConstantsArePositive) {
    for (int32_t c : {k::M1, k::A1, k::M2, k::S1, k::M3, k::M4, k::A2, k::S2, k::M5, k::A3, k::S3, k::M6, k::A4, k::S4})
        EXPECT_GT(c, 0);
}

// Records that a damaged file can hold: a decoding key of zero, or a key of -1
// under INT32_MIN. Each must read like a missing log.
TEST(LogRecord, RecordWithAZeroOrOverflowingKeyDecodesLikeTheAllZeroRecord) {
    const log_record good = encode_log_record({1996, 153, 10, 15, 42});
    // Decoded day -1 and year -1, encoded from such stamps.
    const log_record day_minus_one = encode_log_record({1996, -1, 10, 15, 42});
    // A key is the decoded value plus one, so -1 gives key 0 and -2 gives key -1.
    const log_record year_minus_one = encode_log_record({-1, 153, 10, 15, 42});
    const log_record day_minus_two = encode_log_record({1996, -2, 10, 15, 42});
    const log_record year_minus_two = encode_log_record({-2, 153, 10, 15, 42});
    // The cases built on these two records need a key of -1, so first make sure the -2 survives
    // decoding.
    ASSERT_EQ(decode_log_record(day_minus_two).day_of_year, -2);
    ASSERT_EQ(decode_log_record(year_minus_two).year, -2);

    // With the second stored as -2 the day key is -1, and INT32_MIN / -1 would be 2147483648, one
    // more than 32 bits hold.
    struct {
        const char* what;
        log_record record;
    } cases[] = {
        {"stored second -1", with_field(good, 16, -1)},
        {"stored second -1, all else zero", record_of(0, 0, 0, 0, -1)},
        {"second key -1 under INT32_MIN", record_of(INT32_MIN, 0, 0, 0, -2)},
        {"decoded day -1", day_minus_one},
        {"decoded year -1", year_minus_one},
        {"day key -1 under INT32_MIN (year)", with_field(day_minus_two, 4, min_less(k::S2))},
        {"day key -1 under INT32_MIN (minute)", with_field(day_minus_two, 12, min_less(k::S4))},
        {"year key -1 under INT32_MIN (hour)", with_field(year_minus_two, 8, min_less(k::S3))},
    };
    for (const auto& c : cases) EXPECT_TRUE(same(decode_log_record(c.record), zero_stamp)) << c.what;
}

TEST(LogRecord, KeyOfMinusOneWithoutOverflowStillDecodes) {
    // A stamp of day -2 makes the day key -1; nothing overflows, so the record
    // decodes as written.
    EXPECT_TRUE(round_trips({1990, -2, 10, 15, 42}));
    EXPECT_TRUE(round_trips({-2, 100, 3, 4, 5}));
    EXPECT_TRUE(round_trips({1990, 100, 3, 4, -2}));
}

// Decoding by plain 64-bit arithmetic, reduced to 32 bits after each step,
// with nothing where a key is zero or the quotient leaves the 32-bit range.
std::optional<scan_stamp> model_decode(const log_record& r) {
    // Reduces a 64-bit value to what a wrapping 32-bit variable would hold.
    auto w = [](int64_t v) { return int64_t{static_cast<int32_t>(static_cast<uint32_t>(v))}; };
    auto div = [&](int64_t a, int64_t b) -> std::optional<int64_t> {
        // Only INT32_MIN / -1 can leave the range, and it does so at the top, so no lower check is
        // needed.
        if (b == 0 || a / b > INT32_MAX) return std::nullopt;
        return a / b;
    };
    scan_stamp s{};
    int64_t sec = field(r, 16);
    auto q = div(field(r, 0), w(sec + 1));
    if (!q) return std::nullopt;
    int64_t d = w((w(*q / k::M3 + k::S1) / k::M2 - k::A1)) / k::M1;
    auto qy = div(w(int64_t{field(r, 4)} + k::S2), w(d + 1));
    if (!qy) return std::nullopt;
    int64_t y = w(*qy - k::A2) / k::M4;
    auto qh = div(w(int64_t{field(r, 8)} + k::S3), w(y + 1));
    auto qm = div(w(int64_t{field(r, 12)} + k::S4), w(d + 1));
    if (!qh || !qm) return std::nullopt;
    s.second = static_cast<int32_t>(sec);
    s.day_of_year = static_cast<int32_t>(d);
    s.year = static_cast<int32_t>(y);
    s.hour = static_cast<int32_t>(w(*qh - k::A3) / k::M5);
    s.minute = static_cast<int32_t>(w(*qm - k::A4) / k::M6);
    return s;
}

// The ASSERT ends just this call, so the callers' loops go on and report each record that differs.
void expect_matches_model(const log_record& r) {
    scan_stamp got = decode_log_record(r);
    scan_stamp want = model_decode(r).value_or(zero_stamp);
    ASSERT_TRUE(same(got, want)) << field(r, 0) << " " << field(r, 4) << " " << field(r, 8) << " " << field(r, 12)
                                 << " " << field(r, 16);
}

TEST(LogRecord, AnyRecordDecodesWithoutFault) {
    // Values at the edges of every division and addition.
    const int32_t edges[] = {
        INT32_MIN,       INT32_MIN + 1,    -2, -1, 0, 1, INT32_MAX, min_less(k::S2), min_less(k::S3),
        min_less(k::S4), INT32_MAX - k::S1};
    // Eleven values in four fields and six seconds make 87846 records; seconds -1 and -2 bring out
    // the keys 0 and -1.
    for (int32_t a : edges)
        for (int32_t b : edges)
            for (int32_t c : edges)
                for (int32_t d : edges)
                    for (int32_t s : {-2, -1, 0, 59, INT32_MAX, INT32_MIN})
                        expect_matches_model(record_of(a, b, c, d, s));

    std::mt19937 random(20240601);
    for (int i = 0; i < 200000; ++i) {
        log_record r;
        for (auto& byte : r) byte = static_cast<uint8_t>(random());
        expect_matches_model(r);
    }
}

}  // namespace
