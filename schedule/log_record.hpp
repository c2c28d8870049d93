#pragma once
// The log record: the moment of the last clean scan, 20 bytes, five signed
// 32-bit little-endian fields (day code, year code, hour code, minute code,
// plain second), four of them scrambled.

#include <array>
#include <cstdint>

namespace schedule {

struct scan_stamp {
    int32_t year;
    int32_t day_of_year;
    int32_t hour;
    int32_t minute;
    int32_t second;
};

using log_record = std::array<uint8_t, 20>;

// Scrambling constants, shared by both programs. Chosen so that every stamp
// the clock can give (year 1980-2107, day 1-366, hour 0-23, minute 0-59,
// second 0-59) is encoded and decoded without leaving the 32-bit range, and
// so that the all-zero record (a missing or empty log) decodes to year 0,
// day 0, 00:00:00, without a zero divisor.
namespace scramble {
inline constexpr int32_t M1 = 7;    // day code: day multiplier
inline constexpr int32_t A1 = 13;   // day code: added after M1
inline constexpr int32_t M2 = 11;   // day code: second multiplier
inline constexpr int32_t S1 = 149;  // day code: subtracted after M2
inline constexpr int32_t M3 = 17;   // day code: last multiplier, after the key
inline constexpr int32_t M4 = 53;   // year code: year multiplier
inline constexpr int32_t A2 = 71;   // year code: added after M4
inline constexpr int32_t S2 = 97;   // year code: subtracted after the key
inline constexpr int32_t M5 = 37;   // hour code: hour multiplier
inline constexpr int32_t A3 = 41;   // hour code: added after M5
inline constexpr int32_t S3 = 59;   // hour code: subtracted after the key
inline constexpr int32_t M6 = 43;   // minute code: minute multiplier
inline constexpr int32_t A4 = 67;   // minute code: added after M6
inline constexpr int32_t S4 = 83;   // minute code: subtracted after the key
}  // namespace scramble

log_record encode_log_record(const scan_stamp& stamp);

// Never fails. A record whose keys would divide by zero (stored second -1,
// decoded day or year -1) or overflow a division (INT32_MIN by -1) decodes
// like the all-zero record, so the scan is due as for a missing log.
scan_stamp decode_log_record(const log_record& record);

}  // namespace schedule
