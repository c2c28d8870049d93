// Where the user's cache folder is (fprot/host.hpp's cache_folder() makes
// and opens it): $XDG_CACHE_HOME/cadensav/ where that is set (an absolute
// path), else /var/cache/cadensav/ for root and ~/.cache/cadensav/ for
// everyone else.
#pragma once

#include <sys/types.h>

#include <string>

namespace fprot::host {

// For a user of id euid with these XDG_CACHE_HOME and HOME (either may be
// null); empty when there is nowhere.
std::string cache_folder_path(uid_t euid, const char* xdg_cache_home, const char* home);

}  // namespace fprot::host
