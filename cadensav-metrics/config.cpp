/*
 * Splits the configuration text into lines and sorts each glob by its ending into one of two
 * lists, or stops at the first bad line with its number and the reason. The checks look at the
 * text alone; whether a path exists is not asked here.
 */
#include "cadensav-metrics/config.hpp"

namespace metrics {
namespace {

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// A "." or ".." component would let a path leave the folder it seems to name.
bool has_dot_component(std::string_view path) {
    while (!path.empty()) {
        const std::size_t end = path.find('/');
        const std::string_view part = path.substr(0, end);
        if (part == "." || part == "..") return true;
        // With no '/' left the whole rest is removed, which ends the loop. "/a/../b" gives "", "a"
        // and then "..", so it is refused, while "/a/..b" passes.
        path.remove_prefix(end == std::string_view::npos ? path.size() : end + 1);
    }
    return false;
}

bool ends_with_prom(std::string_view glob) {
    const std::string_view suffix = ".prom";
    return glob.size() >= suffix.size() && glob.substr(glob.size() - suffix.size()) == suffix;
}

}  // namespace

std::variant<sources, config_error> read_config(std::string_view text) {
    sources found;
    int number = 0;
    while (!text.empty()) {
        // Counted before blank and comment lines are skipped, so the number in an error matches
        // the line in the file.
        ++number;
        const std::size_t end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() != '/') return config_error{number, "not an absolute path"};
        if (line.back() == '/') return config_error{number, "names a folder, not a file"};
        if (has_dot_component(line)) return config_error{number, "a . or .. in the path"};
        (ends_with_prom(line) ? found.frontend_globs : found.log_globs).emplace_back(line);
    }
    return found;
}

}  // namespace metrics
