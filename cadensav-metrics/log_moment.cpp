#include "cadensav-metrics/log_moment.hpp"

#include <algorithm>
#include <ctime>

#include "schedule/calendar.hpp"

namespace metrics {

std::string_view log_state_name(log_state state) {
    switch (state) {
        case log_state::ok:
            return "ok";
        case log_state::missing:
            return "missing";
        case log_state::unreadable:
            return "unreadable";
        case log_state::damaged:
            return "damaged";
    }
    return "damaged";
}

namespace {

// The date of a day of the year, as the scheduler's calendar counts days.
struct month_day {
    int month;
    int day;
};
month_day date_of(int32_t year, int32_t day_of_year) {
    int month = 12;
    while (month > 1 && schedule::day_of_year(1, month, year) > day_of_year) --month;
    return {month, day_of_year - schedule::day_of_year(1, month, year) + 1};
}

// The moment of the wall-clock time with this daylight-saving flag, when the
// flag is the one the zone has then.
std::optional<int64_t> moment_with_flag(const std::tm& wall, int is_dst) {
    std::tm guess = wall;
    guess.tm_isdst = is_dst;
    const std::time_t t = std::mktime(&guess);
    std::tm back{};
    if (t == static_cast<std::time_t>(-1) || !localtime_r(&t, &back)) return std::nullopt;
    const bool same = back.tm_year == wall.tm_year && back.tm_mon == wall.tm_mon && back.tm_mday == wall.tm_mday &&
                      back.tm_hour == wall.tm_hour && back.tm_min == wall.tm_min && back.tm_sec == wall.tm_sec;
    if (!same) return std::nullopt;
    return static_cast<int64_t>(t);
}

}  // namespace

std::optional<int64_t> local_moment(const schedule::scan_stamp& stamp) {
    if (stamp.year < 1980 || stamp.year > 2107 || stamp.day_of_year < 1 || stamp.day_of_year > 366 || stamp.hour < 0 ||
        stamp.hour > 23 || stamp.minute < 0 || stamp.minute > 59 || stamp.second < 0 || stamp.second > 59)
        return std::nullopt;
    const month_day date = date_of(stamp.year, stamp.day_of_year);
    std::tm wall{};
    wall.tm_year = stamp.year - 1900;
    wall.tm_mon = date.month - 1;
    wall.tm_mday = date.day;
    wall.tm_hour = stamp.hour;
    wall.tm_min = stamp.minute;
    wall.tm_sec = stamp.second;
    tzset();
    const std::optional<int64_t> standard = moment_with_flag(wall, 0);
    const std::optional<int64_t> summer = moment_with_flag(wall, 1);
    if (standard && summer) return std::min(*standard, *summer);
    return standard ? standard : summer;
}

std::optional<int64_t> clean_scan_moment(std::string_view file_bytes) {
    schedule::log_record record{};
    if (file_bytes.size() != record.size()) return std::nullopt;
    std::copy(file_bytes.begin(), file_bytes.end(), record.begin());
    const schedule::scan_stamp stamp = schedule::decode_log_record(record);
    // Decoding divides, so other bytes can decode too: only the record the
    // scheduler would write for that stamp is one.
    if (schedule::encode_log_record(stamp) != record) return std::nullopt;
    return local_moment(stamp);
}

}  // namespace metrics
