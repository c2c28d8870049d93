#include "fprot/metrics_values.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "platform/cp437.hpp"

namespace fprot::metrics {
namespace {

// The first and last moments a timestamp other than 0 may name: the start
// of 1980, the PC clock's first year, and the start of 2200.
constexpr double first_moment = 315532800;
constexpr double last_moment = 7258118400;
// The largest count: up to it every whole number is exact in a double.
constexpr std::string_view largest_count = "9007199254740992";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// How many digits the text holds from `from` on.
std::size_t digits_from(std::string_view text, std::size_t from) {
    std::size_t n = from;
    while (n < text.size() && is_digit(text[n])) ++n;
    return n - from;
}

// The notation both programs read, a part of what node_exporter's parser
// takes: no '+' in front, no hexadecimal, no '_', no NaN or Inf.
bool is_plain_number(std::string_view text) {
    std::size_t n = text.starts_with('-') ? 1 : 0;
    const std::size_t whole = digits_from(text, n);
    if (whole == 0) return false;
    n += whole;
    if (n < text.size() && text[n] == '.') {
        const std::size_t fraction = digits_from(text, ++n);
        if (fraction == 0) return false;
        n += fraction;
    }
    if (n < text.size() && (text[n] == 'e' || text[n] == 'E')) {
        ++n;
        if (n < text.size() && (text[n] == '+' || text[n] == '-')) ++n;
        const std::size_t exponent = digits_from(text, n);
        if (exponent == 0 || exponent > 3) return false;
        n += exponent;
    }
    return n == text.size();
}

// Digits only, and no more than `largest`, compared exactly (a double
// would round 2^53 + 1 down to 2^53).
bool is_whole_up_to(std::string_view text, std::string_view largest) {
    if (digits_from(text, 0) != text.size()) return false;
    const std::size_t first = std::min(text.find_first_not_of('0'), text.size());
    const std::string_view digits = text.substr(first);
    return digits.size() < largest.size() || (digits.size() == largest.size() && digits <= largest);
}

}  // namespace

std::string_view value_fault(value_kind kind, std::string_view text) {
    if (!is_plain_number(text)) return "a value that is not a plain number";
    if (kind == value_kind::count)
        return is_whole_up_to(text, largest_count) ? "" : "a count that is not a whole number from 0 to 2^53";
    if (kind == value_kind::errorlevel)
        return is_whole_up_to(text, "255") ? "" : "an errorlevel that is not a whole number from 0 to 255";
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return "a value out of a double's range";
    if (kind == value_kind::duration) return value >= 0 ? "" : "a duration below 0";
    const bool moment = value >= first_moment && value <= last_moment;
    return value == 0 || moment ? "" : "a timestamp neither 0 nor from 1980 to 2200";
}

bool is_utf8(std::string_view text) {
    while (!text.empty()) {
        const dos::cp437::utf8_front front = dos::cp437::inspect_utf8_front(text);
        if (front.length == 0 || front.valid != front.length) return false;
        text.remove_prefix(front.length);
    }
    return true;
}

std::string label_text(std::string_view utf8) {
    std::string text(utf8);
    for (char& c : text)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F) c = '?';
    return text;
}

}  // namespace fprot::metrics
