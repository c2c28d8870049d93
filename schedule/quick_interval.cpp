/*
 * Reads the quick checker's interval argument by slicing it: the mode letter first, then the text
 * from position 4, split at a colon. Both parts are checked for digits and range before either is
 * converted, and a refusal comes back as an empty optional. A missing or unknown mode letter is no
 * refusal; it leaves mode 0.
 */
#include "schedule/quick_interval.hpp"

#include <cstddef>
#include <cstdint>

namespace schedule {

namespace {

bool valid_text(std::string_view digits) {
    for (char c : digits)
        if (c < '0' || c > '9') return false;
    return decimal_text_fits(digits);
}

}  // namespace

std::optional<interval_spec> parse_quick_interval(std::string_view text) {
    char mode = 0;
    if (text.size() >= 2) {
        if (text[1] == 't' || text[1] == 'T')
            mode = 't';
        else if (text[1] == 'd' || text[1] == 'D')
            mode = 'd';
    }

    // Text of three characters or fewer leaves both parts empty, which pass the checks and read as
    // 0: "/T" gives mode 't' with a threshold of 0 minutes.
    std::string_view rest = text.size() > 3 ? text.substr(3) : std::string_view{};
    std::string_view number_text = rest;
    std::string_view minute_text;
    if (std::size_t colon = rest.find(':'); colon != std::string_view::npos) {
        number_text = rest.substr(0, colon);
        minute_text = rest.substr(colon + 1);
    }

    // Must precede the conversion, which does not check for digits. A second colon lands in the
    // minute text and is refused here.
    if (!valid_text(number_text) || !valid_text(minute_text)) return std::nullopt;

    int32_t count = decimal_text_value(number_text);
    int32_t minutes = decimal_text_value(minute_text);
    if (mode == 'd') minutes = 0;
    // A threshold of count * 60 + minutes beyond the 32-bit range would wrap
    // into a small or negative one.
    if (mode == 't' && int64_t{count} * 60 + minutes > INT32_MAX) return std::nullopt;
    return interval_spec{mode, count, minutes};
}

}  // namespace schedule
