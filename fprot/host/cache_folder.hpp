// The user's cache folder, where the front end keeps what outlives a run
// and the folders its runs work in: $XDG_CACHE_HOME/cadensav/ where that is
// set (an absolute path), else /var/cache/cadensav/ for root and
// ~/.cache/cadensav/ for everyone else. Made mode 0700; one of another
// owner, or one others may write, is refused; the last name is opened
// without following a link.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/posix/owned_fd.hpp"

namespace fprot::host {

// Where the folder is for a user of id euid with these XDG_CACHE_HOME and
// HOME (either may be null); empty when there is nowhere.
std::string cache_folder_path(uid_t euid, const char* xdg_cache_home, const char* home);

// The running user's cache folder, made where missing and open; nothing,
// with the reason in why, when it cannot be had or is not to be trusted.
dos::host::owned_fd user_cache_folder(std::string& why);

}  // namespace fprot::host
