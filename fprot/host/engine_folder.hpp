// A temporary folder of the engine process's own for one run, so that an
// engine ended mid-scan leaves nothing of libclamav's in the host's temporary
// folder: made in $TMPDIR (else /tmp) under a random name, mode 0700, owned
// by the engine's user, handed to the engine open; removed with what is in it
// when the engine is gone, through descriptors, following no link and never
// entering a folder of another owner.
#pragma once

#include <sys/types.h>

#include <string>

namespace fprot::host {

class engine_folder {
public:
    engine_folder() = default;
    engine_folder(const engine_folder&) = delete;
    engine_folder& operator=(const engine_folder&) = delete;
    ~engine_folder() { remove(); }

    // Makes the folder for files of owner's; false with the reason in why.
    bool make(uid_t owner, gid_t group, std::string& why);
    // The folder, open (-1 before make).
    int fd() const { return fd_; }
    // Removes it and what is in it; nothing when it was not made.
    void remove();

private:
    int parent_ = -1, fd_ = -1;
    std::string name_;
    uid_t owner_ = 0;
};

}  // namespace fprot::host
