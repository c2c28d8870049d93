// The user the engine process scans as when started by root: the daemon's
// own (clamav) where it exists, else nobody. Shared by the engine, which
// becomes that user, and the front end, which gives it a folder of its own.
#pragma once

#include <pwd.h>

namespace fprot {

// Null when there is no such user (or only one with root's id).
inline const passwd* engine_user() {
    const passwd* user = ::getpwnam("clamav");
    if (user == nullptr) user = ::getpwnam("nobody");
    return user != nullptr && user->pw_uid != 0 ? user : nullptr;
}

}  // namespace fprot
