/*
 * Reads ClamAV's text answers by plain string matching, with no state kept between calls. A
 * session reply is first split into its number and result text, which can then be sorted into a
 * verdict. Text that matches no known form becomes an error, not a clean result.
 */
#include "fprot/engine_reply.hpp"

namespace fprot {

verdict read_result(std::string_view result) {
    constexpr std::string_view found = " FOUND";
    if (result == "OK" || result == "Empty file") return {verdict::kind::clean, {}};
    if (result == "Access denied") return {verdict::kind::unreadable, {}};
    // The size must be strictly greater, so " FOUND" with no name before it falls through to an
    // error.
    if (result.size() > found.size() && result.substr(result.size() - found.size()) == found)
        return {verdict::kind::found, std::string(result.substr(0, result.size() - found.size()))};
    constexpr std::string_view error = " ERROR";
    if (result.size() > error.size() && result.substr(result.size() - error.size()) == error)
        result.remove_suffix(error.size());
    return {verdict::kind::error, std::string(result)};
}

bool says_out_of_memory(std::string_view text) {
    return text.find("Can't allocate memory") != std::string_view::npos ||
           text.find("Out of memory") != std::string_view::npos;
}

std::optional<session_reply> read_session_reply(std::string_view reply) {
    const std::size_t colon = reply.find(": ");
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    session_reply r;
    for (char c : reply.substr(0, colon)) {
        if (c < '0' || c > '9') return std::nullopt;
        r.id = r.id * 10 + (c - '0');
    }
    std::string_view rest = reply.substr(colon + 2);
    // "fd[7]: RESULT", or a bare result for errors of the session itself.
    if (rest.substr(0, 3) == "fd[") {
        // "12: fd[7]: X FOUND" has id 12 by now, and skipping the three characters of "]: " leaves
        // "X FOUND".
        const std::size_t end = rest.find("]: ");
        if (end == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(end + 3);
    }
    r.result = std::string(rest);
    return r;
}

}  // namespace fprot
