/*
 * Edits the command before it starts: root gets a bind mount, others an environment variable.
 */
#include "harness/run_locks.hpp"

#include <sys/stat.h>

#include <cerrno>

#include <gtest/gtest.h>

namespace e2e {

void own_run_locks(command& cmd, const scratch_dir& scratch) {
    const std::string folder = scratch.make_dir("run-locks", 0700);
    if (!running_as_root()) {
        cmd.env.set("XDG_RUNTIME_DIR", folder);
        return;
    }
    constexpr const char* root_locks = "/run/cadensav";
    // The mount needs an existing target; a folder left by an earlier run will do.
    if (::mkdir(root_locks, 0700) != 0 && errno != EEXIST) ADD_FAILURE() << "mkdir " << root_locks;
    cmd.private_mounts.push_back({folder, root_locks});
}

}  // namespace e2e
