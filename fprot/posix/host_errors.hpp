// The host's errno as the front end's failure: its kind, and the host's
// words for it.
#pragma once

#include <errno.h>

#include <cstring>
#include <string>

#include "fprot/result.hpp"

namespace fprot::host {

inline failure failure_of(int error) {
    const failure::kind what = error == ENOENT   ? failure::kind::absent
                               : error == EACCES ? failure::kind::denied
                               : error == ELOOP  ? failure::kind::link
                                                 : failure::kind::error;
    return {what, std::strerror(error)};
}

// errno's failure, for the call that just failed.
inline failure last_failure() { return failure_of(errno); }

}  // namespace fprot::host
