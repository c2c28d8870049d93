// A folder of the run's own for the engine process, so that nothing of
// libclamav's lands in the host's shared temporary folder: a run folder
// (run.<random>) in the user's cache folder, holding the run's lock (an flock
// on its file "lock", held for as long as the run lives) and the engine's
// folder "engine", mode 0700, owned by the engine's user and handed to the
// engine open. Removed with what is in it when the engine is gone, through
// descriptors, following no link, crossing no mount, to a bounded depth, and
// within the engine's folder entering only the folders of its owner. A run
// killed before it could remove its folder leaves it with its lock free,
// whoever its engine's folder belongs to by then: the next run's make()
// removes those folders, and only those.
#pragma once

#include <sys/types.h>

#include <string>

#include "fprot/handle.hpp"
#include "fprot/result.hpp"

namespace fprot::host {

class engine_folder {
public:
    engine_folder() = default;
    engine_folder(const engine_folder&) = delete;
    engine_folder& operator=(const engine_folder&) = delete;
    ~engine_folder() { remove(); }

    // Removes the folders of runs that ended without removing theirs, then
    // makes this run's for files of owner's.
    result<void> make(uid_t owner, gid_t group);
    // The engine's folder, open (-1 before make).
    int fd() const { return engine_.get(); }
    // Removes the run folder and what is in it; nothing when it was not made.
    void remove();

private:
    bool make_run_folder(uid_t owner, gid_t group);

    handle cache_, run_, lock_, engine_;
    std::string name_;
};

}  // namespace fprot::host
