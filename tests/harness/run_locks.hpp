// The scheduler's run locks kept apart per test.
#pragma once

#include "harness/process.hpp"
#include "harness/scratch.hpp"

namespace e2e {

// Gives the command a run lock folder of its own, in the scratch folder: the
// scheduler locks each log by its folder, and a log outside the scratch
// folders (a device of the host's /dev) is otherwise one log for every test
// that names it, so that a test's run would find another test's run holding
// it. As root the folder is bound over /run/cadensav (which is made when
// missing, as a run of root's makes it), otherwise it is the user's
// XDG_RUNTIME_DIR.
void own_run_locks(command& cmd, const scratch_dir& scratch);

}  // namespace e2e
