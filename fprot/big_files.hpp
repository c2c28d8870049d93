// The largest files of a scan, handed to the engine before the rest, so
// that its threads end together instead of on one big file met last: the
// files of 1 MiB and more, up to the 1,000 largest (fewer where the host
// gives fewer descriptors), found by the walk that counts the files for the
// progress line. Each is opened by that walk, checked to be the file it saw,
// and held open to its hand-over, so that the file handed is the file
// walked, whatever stands at its name by then; the walk that scans passes
// it over.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "fprot/host.hpp"
#include "fprot/remembering.hpp"

namespace fprot {

inline constexpr long long big_file_bytes = 1LL << 20;
inline constexpr std::size_t big_files_held = 1000;

// A big file as the counting walk met it, open.
struct big_file {
    std::string path;
    host::file_facts seen;
    host::opened_file opened;
    std::optional<clean_candidate> candidate;
};

class big_files {
public:
    // At most room files held; the memory's candidates made when it is used.
    big_files(std::size_t room, bool remembering) : room_(room), remembering_(remembering) {}

    // A file the counting walk met: held when it is among the largest so far.
    void consider(const host::walked_file& f, host::file_systems& systems);

    // The files held, the largest first (of equal sizes, the first walked),
    // each marked as handed before the walk that scans meets it.
    std::vector<big_file> take_largest_first();

    // Whether the walk that scans meets a file already handed (by its path
    // and what the walks saw of it); each hand-over passes over one meeting.
    bool handed_before(const host::walked_file& f);

private:
    using order_key = std::pair<long long, long>;  // size, and the walk's count negated
    using handed_key = std::tuple<std::string, std::uint64_t, std::uint64_t>;

    std::size_t room_;
    bool remembering_;
    long met_ = 0;
    std::map<order_key, big_file> held_;
    std::map<handed_key, int> handed_;
};

}  // namespace fprot
