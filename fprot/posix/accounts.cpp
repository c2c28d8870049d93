// The host's accounts, from the user database, for cadensav-metrics.
#include <pwd.h>

#include <string>

#include "fprot/host.hpp"

namespace fprot::host {

std::vector<home> read_homes() {
    std::vector<home> homes;
    // Starts from the first entry, wherever an earlier walk stopped.
    setpwent();
    while (const passwd* entry = getpwent()) {
        // Slashes at the end are dropped, but "/" itself stays.
        std::string folder = entry->pw_dir ? entry->pw_dir : "";
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        homes.push_back({folder, {entry->pw_uid, entry->pw_gid, entry->pw_name}});
    }
    endpwent();
    return homes;
}

account account_of(std::uint32_t uid) {
    if (const passwd* entry = getpwuid(uid)) return {uid, entry->pw_gid, entry->pw_name};
    // An unknown id such as 1005 gets the name "1005" and the group 4294967295.
    return {uid, static_cast<std::uint32_t>(-1), std::to_string(uid)};
}

}  // namespace fprot::host
