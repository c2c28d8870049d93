/*
 * Hashes the daemon's version and the state of its database into one 64-bit number. File contents
 * are not read: name, size and modification time stand for them. A single file adds one record, a
 * folder one for each entry that can be examined, all into the same running hash.
 */
#include "fprot/host.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "platform/host_paths.hpp"

namespace fprot::host {
namespace {

void add_file(XXH3_state_t& state, const std::string& name, const struct stat& st) {
    const std::int64_t facts[3] = {static_cast<std::int64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtim.tv_sec),
                                   static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
    // The closing zero byte is hashed too, so a name's end stays distinct from what follows: "ab"
    // adds three bytes.
    XXH3_64bits_update(&state, name.c_str(), name.size() + 1);
    XXH3_64bits_update(&state, facts, sizeof facts);
}

}  // namespace

std::uint64_t database_identity(const std::string& database, const std::string& daemon_version) {
    XXH3_state_t state;
    XXH3_64bits_reset(&state);
    XXH3_64bits_update(&state, daemon_version.c_str(), daemon_version.size() + 1);
    const std::string where = database_path(database);
    struct stat st;
    if (::stat(where.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        add_file(state, where, st);
    } else {
        const handle folder(::open(where.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder) {
            std::vector<std::string> names;
            for (const auto& e : dos::host_paths::folder_entries(folder.get())) names.push_back(e.name);
            // A folder lists its entries in no fixed order, and the hash depends on order; sorting
            // gives an unchanged folder the same number.
            std::sort(names.begin(), names.end());
            for (const std::string& name : names)
                if (::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) add_file(state, name, st);
        }
    }
    return XXH3_64bits_digest(&state);
}

}  // namespace fprot::host
