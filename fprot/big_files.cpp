/*
 * Keeps the largest files met open in a map sorted by size, whose first entry is the first to go
 * when room runs out. Taking them empties the map and leaves counts by path, device and inode,
 * which later meetings use up one by one.
 */
#include "fprot/big_files.hpp"

#include "fprot/open_as_walked.hpp"

namespace fprot {

void big_files::consider(const host::walked_file& f, host::file_systems& systems) {
    // Negated, the count gives the earlier of two equal sizes the greater key: with 0 and -1, the
    // file at -1 is dropped first.
    const order_key key{f.seen.size, -met_++};
    if (f.seen.size < big_file_bytes || room_ == 0) return;
    if (held_.size() == room_ && key < held_.begin()->first) return;
    result<host::opened_file> opened = open_as_walked(f);
    // A file that cannot be opened now, or is not the one seen, is left to
    // the walk that scans, which says so.
    if (!opened) return;
    std::optional<clean_candidate> candidate;
    if (remembering_) candidate = candidate_of(opened.value(), f, systems);
    held_.emplace(key, big_file{f.path, f.seen, std::move(opened.value()), std::move(candidate)});
    if (held_.size() > room_) held_.erase(held_.begin());
}

std::vector<big_file> big_files::take_largest_first() {
    std::vector<big_file> largest;
    for (auto at = held_.rbegin(); at != held_.rend(); ++at) {
        ++handed_[{at->second.path, at->second.seen.device, at->second.seen.inode}];
        largest.push_back(std::move(at->second));
    }
    held_.clear();
    return largest;
}

bool big_files::handed_before(const host::walked_file& f) {
    const auto at = handed_.find({f.path, f.seen.device, f.seen.inode});
    if (at == handed_.end()) return false;
    if (--at->second == 0) handed_.erase(at);
    return true;
}

}  // namespace fprot
