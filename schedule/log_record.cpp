#include "schedule/log_record.hpp"

#include <cstddef>
#include <optional>

#include "schedule/wrap32.hpp"

namespace schedule {

namespace {

using namespace scramble;

// Largest intermediate values for a stamp the clock can give: day 366,
// year 2107, hour 23, minute 59, second 59 (keys up to 60, 367 and 2108).
// All constants are positive and the smallest clock values keep every step
// at or above zero, so the maxima bound every step of encoding and decoding.
static_assert(int64_t{(366 * M1 + A1) * M2 - S1} * 60 * M3 <= INT32_MAX);
static_assert((1 * M1 + A1) * M2 - S1 >= 0);
static_assert(int64_t{2107 * M4 + A2} * 367 <= INT32_MAX);
static_assert((1980 * M4 + A2) * 2 - S2 >= 0);
static_assert(int64_t{23 * M5 + A3} * 2108 <= INT32_MAX);
static_assert(A3 * 1981 - S3 >= 0);
static_assert(int64_t{59 * M6 + A4} * 367 <= INT32_MAX);
static_assert(A4 * 2 - S4 >= 0);

void put_field(log_record& record, std::size_t offset, int32_t value) {
    auto bits = static_cast<uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i) record[offset + i] = static_cast<uint8_t>(bits >> (8 * i));
}

constexpr int32_t get_field(const log_record& record, std::size_t offset) {
    uint32_t bits = 0;
    for (std::size_t i = 0; i < 4; ++i) bits |= uint32_t{record[offset + i]} << (8 * i);
    return static_cast<int32_t>(bits);
}

// Truncating division by a key from the record itself: nothing when the key is
// zero or the quotient does not fit (INT32_MIN / -1).
constexpr std::optional<int32_t> divide_by_key(int32_t dividend, int32_t key) {
    if (key == 0 || (key == -1 && dividend == INT32_MIN)) return std::nullopt;
    return dividend / key;
}

// The constants are positive, so these divisions cannot fail.
constexpr int32_t divide_by_constant(int32_t dividend, int32_t constant) { return dividend / constant; }

constexpr std::optional<scan_stamp> decode_fields(const log_record& record) {
    int32_t day_code = get_field(record, 0);
    int32_t year_code = get_field(record, 4);
    int32_t hour_code = get_field(record, 8);
    int32_t minute_code = get_field(record, 12);

    scan_stamp s{};
    s.second = get_field(record, 16);

    auto day_step = divide_by_key(day_code, wrap_add(s.second, 1));
    if (!day_step) return std::nullopt;
    int32_t day = divide_by_constant(*day_step, M3);
    day = divide_by_constant(wrap_add(day, S1), M2);
    s.day_of_year = divide_by_constant(wrap_sub(day, A1), M1);

    auto year_step = divide_by_key(wrap_add(year_code, S2), wrap_add(s.day_of_year, 1));
    if (!year_step) return std::nullopt;
    s.year = divide_by_constant(wrap_sub(*year_step, A2), M4);

    auto hour_step = divide_by_key(wrap_add(hour_code, S3), wrap_add(s.year, 1));
    if (!hour_step) return std::nullopt;
    s.hour = divide_by_constant(wrap_sub(*hour_step, A3), M5);

    auto minute_step = divide_by_key(wrap_add(minute_code, S4), wrap_add(s.day_of_year, 1));
    if (!minute_step) return std::nullopt;
    s.minute = divide_by_constant(wrap_sub(*minute_step, A4), M6);
    return s;
}

// What a missing or empty log decodes to; checked at compile time to need no
// fallback itself.
constexpr scan_stamp zero_record_stamp = *decode_fields(log_record{});
static_assert(zero_record_stamp.year < 1980);

}  // namespace

log_record encode_log_record(const scan_stamp& stamp) {
    const int32_t d = stamp.day_of_year;
    const int32_t y = stamp.year;
    const int32_t s = stamp.second;

    int32_t day_code = wrap_sub(wrap_mul(wrap_add(wrap_mul(d, M1), A1), M2), S1);
    day_code = wrap_mul(wrap_mul(day_code, wrap_add(s, 1)), M3);
    int32_t year_code = wrap_sub(wrap_mul(wrap_add(wrap_mul(y, M4), A2), wrap_add(d, 1)), S2);
    int32_t hour_code = wrap_sub(wrap_mul(wrap_add(wrap_mul(stamp.hour, M5), A3), wrap_add(y, 1)), S3);
    int32_t minute_code = wrap_sub(wrap_mul(wrap_add(wrap_mul(stamp.minute, M6), A4), wrap_add(d, 1)), S4);

    log_record record{};
    put_field(record, 0, day_code);
    put_field(record, 4, year_code);
    put_field(record, 8, hour_code);
    put_field(record, 12, minute_code);
    put_field(record, 16, s);
    return record;
}

scan_stamp decode_log_record(const log_record& record) { return decode_fields(record).value_or(zero_record_stamp); }

}  // namespace schedule
