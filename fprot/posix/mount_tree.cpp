/*
 * Resolves paths against a mount table held in memory, without asking the file system. The
 * constructor indexes the entries by mount point; chain() follows a path through that index name
 * by name, and at() and in_folder() rely on it to tell a reachable mount from a hidden one. The
 * pointers returned point into the tree's own entries and last no longer than those.
 */
#include "fprot/posix/mount_tree.hpp"

namespace fprot {
namespace {

std::string parent_folder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

mount_tree::mount_tree(std::vector<mount_entry> entries) : entries_(std::move(entries)) {
    for (std::size_t i = 0; i < entries_.size(); ++i) by_point_.emplace(entries_[i].mount_point, i);
}

std::vector<const mount_entry*> mount_tree::chain(std::string_view path) const {
    std::vector<const mount_entry*> mounts;
    // The namespace's root: a mount of "/" on no mount of this table.
    const auto [first, last] = by_point_.equal_range("/");
    for (auto it = first; it != last && mounts.empty(); ++it)
        if (by_id(entries_[it->second].parent) == nullptr) mounts.push_back(&entries_[it->second]);
    if (mounts.empty()) return mounts;
    // Each mount at the point on the one reached so far, as often as mounts are stacked there.
    const auto climb = [&](const std::string& point) {
        // The count of entries bounds the climb, so parent ids that form a loop cannot keep it
        // going forever.
        for (std::size_t more = entries_.size(); more-- > 0;) {
            const auto [from, to] = by_point_.equal_range(point);
            auto on = from;
            while (on != to &&
                   (entries_[on->second].parent != mounts.back()->id || &entries_[on->second] == mounts.back()))
                ++on;
            if (on == to) return;
            mounts.push_back(&entries_[on->second]);
        }
    };
    climb("/");
    std::string point;
    // For /a/b this tries /a, then /a/b; repeated slashes add nothing, and /ab is not taken for
    // /a.
    for (std::size_t at = 0; at < path.size();) {
        const std::size_t end = std::min(path.find('/', at), path.size());
        if (end > at) {
            point += '/';
            point += path.substr(at, end - at);
            if (by_point_.count(point) != 0) climb(point);
        }
        at = end + 1;
    }
    return mounts;
}

const mount_entry* mount_tree::at(const std::string& path) const {
    if (by_point_.count(path) == 0) return nullptr;
    const std::vector<const mount_entry*> mounts = chain(path);
    // Where a later mount on /a hides one at /a/b, the chain ends at /a and the answer is nothing.
    return !mounts.empty() && mounts.back()->mount_point == path ? mounts.back() : nullptr;
}

const mount_entry* mount_tree::by_id(unsigned long long id) const {
    for (const mount_entry& e : entries_)
        if (e.id == id) return &e;
    return nullptr;
}

std::vector<const mount_entry*> mount_tree::in_folder(const std::string& folder) const {
    std::vector<const mount_entry*> mounts;
    for (const mount_entry& e : entries_)
        if (e.mount_point != "/" && parent_folder(e.mount_point) == folder && at(e.mount_point) == &e)
            mounts.push_back(&e);
    return mounts;
}

}  // namespace fprot
