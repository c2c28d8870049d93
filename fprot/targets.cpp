/*
 * Turns a request's words into the host paths a walk starts from. tops_of gathers the drive
 * folders and each word's path, and outermost then drops repeats and nested paths. A word that
 * host_path_of cannot place raises the tally's errors, but the words after it are still handled.
 */
#include "fprot/targets.hpp"

#include <algorithm>

#include "fprot/findings_log.hpp"

namespace fprot {
namespace {

// The target's host path; nothing, with the line said and counted, when it
// names nothing to walk.
std::optional<std::string> host_path_of(const std::string& word, host::file_systems& systems, tally& t, output& out) {
    // A drive letter alone is the whole drive.
    const std::string path = word.size() == 2 && word[1] == ':' ? word + "\\" : word;
    const host::target_place target = host::place_of_target(path, systems);
    using state = host::target_place::state;
    if (target.what == state::exists) return target.host_path;
    ++t.errors;
    if (target.what == state::passed_over) {
        const report_line line = report_line{}.typed(word).text("  Not scanned: ").host_text(target.why);
        out.say(line);
        log_line(dos::log_priority::err, line);
    } else {
        out.say(report_line{}.typed(word).text(target.what == state::unreachable
                                                   ? "  Not scanned: it cannot be reached"
                                                   : "  Not scanned: there is no such file or folder"));
    }
    return std::nullopt;
}

// Each once, and none inside another.
std::vector<std::string> outermost(std::vector<std::string> tops) {
    // Sorting puts a folder before whatever lies in it, so a path need only be held against those
    // already kept. The last one kept is not enough: "/a", "/a-b", "/a/b" sort in that order.
    std::sort(tops.begin(), tops.end());
    std::vector<std::string> kept;
    for (const std::string& top : tops) {
        const bool inside = std::any_of(kept.begin(), kept.end(), [&](const std::string& k) {
            // The slash after the prefix keeps "/a-b" from counting as inside "/a"; "/" is tested
            // apart, as no second slash follows it.
            return top == k || k == "/" || (top.compare(0, k.size(), k) == 0 && top[k.size()] == '/');
        });
        if (!inside) kept.push_back(top);
    }
    return kept;
}

}  // namespace

std::vector<std::string> tops_of(const request& r, host::file_systems& systems, tally& t, output& out) {
    std::vector<std::string> tops;
    if (r.hard) tops = host::drive_folders();
    std::vector<std::string> words = r.targets;
    // /HARD without words adds no current directory; with words, drives and targets are both
    // gathered.
    if (!r.hard && words.empty()) words.push_back(".");  // the current directory
    for (const std::string& word : words)
        if (auto path = host_path_of(word, systems, t, out)) tops.push_back(std::move(*path));
    return outermost(std::move(tops));
}

}  // namespace fprot
