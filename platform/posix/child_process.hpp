// Starting a child process, signalling it and reaping it: the one way both
// the scheduler's platform and the front end start a program.
//
// The program is started from a descriptor (execveat), so that no name is
// looked up again between the check and the start, or by a path its starter
// found safe to start it by while that still names the same file. It gets a
// process group of its own, so that everything it starts can be ended with it,
// and it dies with its starter (PR_SET_PDEATHSIG, checked against the starter,
// which may be gone before it was set). Why a start failed comes back through a
// pipe.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <optional>
#include <utility>
#include <vector>

#include "platform/posix/owned_fd.hpp"

namespace dos::host {

// How the program grows up from a copy of its starter.
struct child_plan {
    int program = -1;       // the file to start, open (O_PATH or read)
    char** argv = nullptr;  // its words, nullptr at the end
    // Where program lies, to start it by when the path still names that file
    // just before the start (path_start.hpp); nullptr: from the descriptor.
    const char* path = nullptr;
    // The folder it starts in, open; nothing: the starter's. A folder of -1
    // is one that could not be found: the start fails with ENOENT.
    std::optional<int> folder;
    bool own_group = true;               // a process group of its own
    int terminal = -1;                   // the terminal whose foreground it takes, or -1
    const sigset_t* defaults = nullptr;  // signals set back to their default
    const sigset_t* mask = nullptr;      // the signal mask it runs with; nullptr: the starter's
    // Descriptors it is handed: {starter's, program's}, e.g. {socket, 3}.
    std::vector<std::pair<int, int>> descriptors;
};

// A started program, not reaped yet: until it is, its process id, and so its
// group's, cannot be given to another process.
struct child_process {
    pid_t pid = -1;  // -1: it could not be started
    bool own_group = true;
    owned_fd start_report;  // readable end of the pipe that says why a start failed
};

// Forks and starts the program as planned. pid -1 when no process could be made.
child_process start_child(const child_plan& plan);

// Why the start failed (an errno), or 0 once the program runs: waits until
// it started or gave up.
int start_error(child_process& child);

// Signals the program's group (the program alone when it has none) and the
// program itself if it left its group; SIGCONT after any but SIGKILL, so that
// a stopped one hears it.
void signal_child(const child_process& child, int signal_number);

// True once the program has ended (it is not reaped by this).
bool child_ended(const child_process& child);

// Waits for the program to end and reaps it: its wait status. Its group may
// still hold what it started; pid is -1 after.
int reap_child(child_process& child);

// Makes group the terminal's foreground; a starter in the background may do
// so too (SIGTTOU held back meanwhile).
void give_terminal(int terminal, pid_t group);

}  // namespace dos::host
