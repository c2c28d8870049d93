/*
 * Converts between seconds since the epoch and date text, both in the local zone. Formatting goes
 * through the C library; reading takes the text apart with date_reader, whose steps all shorten
 * the same view and so must be called in the order the fields stand. A missing field gives an
 * empty result, not a guessed moment.
 */
#include "fprot/local_time.hpp"

#include <array>
#include <cctype>
#include <ctime>

namespace fprot {
namespace {

constexpr std::array<std::string_view, 12> month_names = {"jan", "feb", "mar", "apr", "may", "jun",
                                                          "jul", "aug", "sep", "oct", "nov", "dec"};

// A cursor over the date's text; each step takes what it reads off the front.
struct date_reader {
    std::string_view rest;

    void blanks() {
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    }
    // Empty when the first character after the blanks is no letter; only the blanks are consumed
    // then.
    std::string_view word() {
        blanks();
        std::size_t n = 0;
        while (n < rest.size() && std::isalpha(static_cast<unsigned char>(rest[n]))) ++n;
        const std::string_view taken = rest.substr(0, n);
        rest.remove_prefix(n);
        return taken;
    }
    // Stops after most_digits digits, so the value cannot overflow with the limits of 2 and 4 used
    // here: "0930" read with 2 gives 9 and leaves "30".
    std::optional<int> number(std::size_t most_digits) {
        blanks();
        std::size_t n = 0;
        int value = 0;
        while (n < rest.size() && n < most_digits && std::isdigit(static_cast<unsigned char>(rest[n])))
            value = value * 10 + (rest[n++] - '0');
        rest.remove_prefix(n);
        return n > 0 ? std::optional(value) : std::nullopt;
    }
    bool take(char c) {
        if (rest.empty() || rest.front() != c) return false;
        rest.remove_prefix(1);
        return true;
    }
};

// Only the first three letters count, in either case: "JANUARY" gives 0, the number tm_mon has for
// it.
std::optional<int> month_of(std::string_view name) {
    if (name.size() < 3) return std::nullopt;
    for (std::size_t m = 0; m < month_names.size(); ++m) {
        bool same = true;
        for (std::size_t i = 0; i < 3; ++i)
            same = same && std::tolower(static_cast<unsigned char>(name[i])) == month_names[m][i];
        if (same) return static_cast<int>(m);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> local_date(std::int64_t seconds) {
    const std::time_t when = static_cast<std::time_t>(seconds);
    const std::tm* local = std::localtime(&when);
    char date[16];
    if (local == nullptr || std::strftime(date, sizeof date, "%Y-%m-%d", local) == 0) return std::nullopt;
    return std::string(date);
}

std::optional<std::int64_t> moment_of_date_text(std::string_view text) {
    date_reader reader{text};
    if (reader.word().size() < 3) return std::nullopt;  // the day of the week
    const std::optional<int> month = month_of(reader.word());
    const std::optional<int> day = reader.number(2);
    const std::optional<int> hour = reader.number(2);
    // take skips no blanks, so the colon must directly follow the hour. A step that fails does not
    // stop the reading; all of them are judged together below.
    const bool colon = reader.take(':');
    const std::optional<int> minute = reader.number(2);
    const bool second_colon = reader.take(':');
    const std::optional<int> second = reader.number(2);
    const std::optional<int> year = reader.number(4);
    if (!month || !day || !hour || !colon || !minute || !second_colon || !second || !year) return std::nullopt;
    std::tm local{};
    local.tm_year = *year - 1900;
    local.tm_mon = *month;
    local.tm_mday = *day;
    local.tm_hour = *hour;
    local.tm_min = *minute;
    local.tm_sec = *second;
    // A negative value lets mktime work out whether summer time was in force on that date.
    local.tm_isdst = -1;
    const std::time_t moment = std::mktime(&local);
    if (moment == static_cast<std::time_t>(-1)) return std::nullopt;
    return static_cast<std::int64_t>(moment);
}

}  // namespace fprot
