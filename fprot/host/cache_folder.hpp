// The user's cache folder of the suite's: $XDG_CACHE_HOME/cadensav/, else
// ~/.cache/cadensav/ (/var/cache/cadensav/ for root). Made mode 0700 when
// missing, opened without following a link, and refused when another user
// owns it or anyone else may write to it.
#pragma once

#include <string>

#include "platform/posix/owned_fd.hpp"

namespace fprot::host {

// The folder, open; an invalid descriptor with the reason in why otherwise.
dos::host::owned_fd user_cache_folder(std::string& why);

}  // namespace fprot::host
