// The user the engine process scans as when started by root: its own
// (_fprot-engine, which the package makes), else the daemon's (clamav), else
// nobody. Every engine of root's shares it. Shared by the engine, which
// becomes that user, and the front end, which gives it a folder of its own.
#pragma once

#include <pwd.h>

namespace fprot {

inline constexpr const char* own_engine_user = "_fprot-engine";

// Null when there is no such user (or only one with root's id).
inline const passwd* engine_user() {
    for (const char* name : {own_engine_user, "clamav", "nobody"}) {
        const passwd* user = ::getpwnam(name);
        if (user != nullptr) return user->pw_uid != 0 ? user : nullptr;
    }
    return nullptr;
}

}  // namespace fprot
