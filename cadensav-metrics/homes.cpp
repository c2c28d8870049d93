/*
 * Finds the owner by the longest home folder that is a prefix of the path, so the order of the
 * homes matters only when two accounts share a folder: the first listed then wins.
 */
#include "cadensav-metrics/homes.hpp"

namespace metrics {

account expected_owner(const std::vector<home>& homes, std::string_view path, const account& root) {
    const home* best = nullptr;
    for (const home& h : homes) {
        const std::string_view folder = h.folder;
        if (folder.size() < 2 || folder.front() != '/' || folder.back() == '/') continue;
        // The '/' after the prefix keeps "/home/ann" from claiming "/home/anna/x".
        const bool inside =
            path.size() > folder.size() && path.substr(0, folder.size()) == folder && path[folder.size()] == '/';
        if (inside && (!best || folder.size() > best->folder.size())) best = &h;
    }
    return best ? best->owner : root;
}

}  // namespace metrics
