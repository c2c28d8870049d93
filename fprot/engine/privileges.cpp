/*
 * Leaves root for the engine's user where the process has it, then sets the process flags in
 * either case. Any step that fails is returned as a failure.
 */
#include "fprot/engine/privileges.hpp"

#include <grp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "fprot/posix/engine_user.hpp"

namespace fprot::engine {

result<void> drop_privileges() {
    if (::geteuid() == 0) {
        const passwd* user = engine_user();
        if (user == nullptr) return failed("there is no _fprot-engine, clamav or nobody user");
        const uid_t uid = user->pw_uid;
        const gid_t gid = user->pw_gid;
        // The groups and the group id go first: once setuid has given up root, the process may no
        // longer change them.
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            return failed("root could not be left");
        // This call has to fail.
        if (::setuid(0) == 0) return failed("root could be taken back");
    }
    // A change of user clears the death signal: set it again.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0 ||
        ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0)
        return failed("the process limits could not be set");
    return {};
}

}  // namespace fprot::engine
