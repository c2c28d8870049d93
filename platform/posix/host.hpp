// What the POSIX implementation's parts share among themselves. Not for the
// programs: they see platform/dos.hpp only.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>

#include "platform/dos_path.hpp"
#include "platform/posix/owned_fd.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dos::host {

// Maps DOS_DRIVES and finds the current drive and directory. Empty text when
// fine, otherwise why not.
std::string start_drives();

// The DOS form of a host path, when it lies on a drive and converts.
std::optional<std::string> dos_form_of(const std::string& host_path);

// The DOS form of a host path for showing it: a character without a code
// page 437 form, and a control character, is a '?'. Nothing when no drive
// holds it.
std::optional<std::string> dos_form_for_showing(const std::string& host_path);

// The drive that holds a host path and the host's names below its folder,
// byte for byte. Nothing when no drive holds it.
std::optional<std::pair<int, std::vector<std::string>>> drive_and_host_names(const std::string& host_path);

// Every mapped drive whose folder exists, with that folder, resolved.
std::vector<std::pair<int, std::string>> mapped_folders();

// The DOS form of the program's own file (a resolved path). When no drive
// holds its folder, the folder becomes a drive of its own, the last free
// letter from Z down.
std::optional<std::string> own_file_dos_form(const std::string& own_file);

// ---- Drives ------------------------------------------------------------------

inline constexpr int drive_count = 26;  // A: to Z:

bool drive_exists(int drive);
// The drive's host folder, resolved: no link in it, no trailing '/' but for "/".
const std::string& drive_folder(int drive);
// An O_PATH descriptor of that folder, which the drive keeps.
int drive_root_fd(int drive);
int current_drive_number();
// The drive's current directory as DOS names from its root.
const std::vector<std::string>& current_names(int drive);

// ---- Objects beneath the drive folders (objects.cpp) ----------------------------

// Host names below a drive's folder with no link among them.
using real_path = std::vector<std::string>;

enum class object_state {
    exists,
    absent,       // no such name, or one that leads out of the drive
    unreachable,  // the host refused the way there (no search permission)
};

enum class match {
    any_case,  // an exact match first, otherwise the first case-insensitive one in byte order
    exact,     // the name as written only
};

// What a DOS path names on the host.
struct found_object {
    object_state what = object_state::absent;
    int drive = -1;
    std::vector<std::string> names;  // DOS names from the drive's root, host spelling where found
    real_path real;                  // where the object is, links followed; absent: where it would be made
    bool folder_found = false;       // absent: the last name alone is missing, so it can be made at real
    owned_fd fd;                     // exists: an O_PATH descriptor of the object
    struct stat status {};           // exists: its status
    bool through_link = false;       // a link was followed on the way
};

// An object found, held by the look-ups' cache and by whoever was handed it:
// it stays valid, and its descriptor open, as long as either holds it.
using found_handle = std::shared_ptr<found_object>;

// Finds the object a DOS path names. Nothing when the drive does not exist or
// the path holds a name no DOS name may hold. A path asked again is answered
// from the cache until forget_found_objects. In a folder that anyone but
// the running user may write, what another user may have planted there is
// a name that does not exist: a link owned by neither the running user nor
// the folder's owner, and a regular file owned by neither.
found_handle find_object(std::string_view dos_path, match matching = match::any_case);

// Opens the object a DOS path names when it stands exactly as written, with
// no link on the way, and has not been found before: the one call a path
// read once needs. None otherwise, and find_object then tells what is there.
// The object's status, taken for the check of its owner, goes to status.
owned_fd open_as_written(std::string_view dos_path, int flags, struct stat& status);

// Opens an object found, for writing (flags hold O_WRONLY or O_RDWR): a
// regular file, or a character device that is the null device or was named
// with no link on the way; never a block device, a FIFO or a socket, and the
// open itself never waits. None otherwise.
owned_fd open_found_for_writing(const found_object& object, int flags);

// Forgets every object found: a program that ran, or a file replaced, may
// have changed what the names mean. Objects handed out stay as they were.
void forget_found_objects();

// Someone besides the folder's owner may write it: the one rule of a shared
// folder, for what may be planted there and for the folders on the way to a
// program started by its path.
bool others_may_write(const struct stat& folder);

// Opens a real path relative to the drive's folder, refusing any link on the
// way; none with errno as the host set it.
owned_fd open_real(int drive, const real_path& real, int flags);

// The status of a folder given by its real path: of an object found before
// when there is one. Nothing when it cannot be looked at.
std::optional<struct stat> folder_status(int drive, const real_path& folder);

// The path through which a descriptor is used by calls that take a path.
std::string descriptor_path(int fd);

using path::upper_case;

// A host path split at '/', empty names and "." dropped.
std::vector<std::string> host_components(std::string_view path);

// Hidden or system by the host's marks.
bool is_hidden_or_system(const found_object& object);

// The current drive's current directory, found (nothing when it cannot be
// reached): where a program that is started now starts.
found_handle current_folder();

// ---- Termination requests and waits (termination.cpp) ------------------------------

// Installs, once, the handlers of the termination requests (SIGTERM, SIGHUP
// and the others of termination_signals.hpp; a signal the caller left
// ignored stays ignored): called as soon as something would have to be
// undone or waited for. Before that a termination request simply ends the
// process, which is all there is to do.
void watch_termination_requests();

// The signal of a pending termination request, or 0.
int termination_requested();
// True once a further request came after the first: whatever waits for a
// program to end gives it no more time.
bool termination_repeated();
// True once the process is ending by such a signal.
bool termination_underway();
// Ends the process by the pending request's signal, if there is one.
void end_if_termination_requested();
// Runs the exit-time list, flushes the output, puts the console back and ends
// the process by the request's signal (SIGTERM for SIGXCPU, whose default
// would leave a core dump).
[[noreturn]] void end_by_signal(int requested);

// Milliseconds on the monotonic clock, for deadlines.
long long now_ms();

enum class wake_reason { readable, woken, timed_out };
// Waits until fd is readable (fd -1: for nothing but a wake-up), a wake-up
// comes (a termination request), or the time is up (-1: no time limit).
wake_reason wait_for(int fd, int timeout_ms);

// Sleeps for the time, or until a termination request (also a further one)
// wakes it.
void nap(int timeout_ms);

// Where a termination request is passed on at once, as SIGTERM, from the
// handler: a started program's pid, or its group as -pgid; 0 for nowhere. A
// request that came before is passed on as the target is set.
void forward_termination_to(pid_t target);

// ---- The run lock (run_lock.cpp) ------------------------------------------------------

// When this process asked for the run lock it holds, if it holds the lock of
// the log the path names: on the host's own clock, the one file times are
// set from, read from the kernel itself. Nothing when it holds no lock or
// another log's.
std::optional<struct timespec> run_lock_asked_at(std::string_view dos_path);

// ---- What a started program leaves behind (leftovers.cpp) -----------------------------

// Ends what remains of a started program, this process being the subreaper
// of all it started: the program itself if it still runs, its process group
// when it has one of its own, and every process that came back to this one
// as it lost its parent. SIGTERM first (but to the program and its group when
// a request was passed on to them already), SIGKILL once grace_ms have passed
// or a further request came; returns when nothing of it is left but the
// program's own exit status, which the caller reaps: until then its process
// id, and so its group's, cannot be given to another process. A process the
// kernel holds in an uninterruptible wait cannot be ended: 10 s after
// SIGKILL what is still there is named in the system log and left behind.
// True when the program itself has ended, so that its reaping cannot wait.
struct child_process;
bool end_left_behind(const child_process& program, bool program_asked, int grace_ms);

// The exit-time list, last registered first (process.cpp).
void run_exit_functions();
// True once the exit-time list runs: the process ends.
bool process_ending();

// The signals a started program gets back as their default (those the
// platform ignores for itself).
const sigset_t& child_defaults();

// The console terminal: start-up, the state around a child program, and the
// restore that every end of the process runs (async-signal-safe).
void start_console();
void flush_output();
void before_child();
void after_child();
// ended_by_signal: the process ends by a signal now, and a screen in use
// leaves the cursor on a line of its own below it.
void restore_console(bool ended_by_signal);

// Sets the terminal's modes, unless the process is in the terminal's
// background (then they are left alone: false).
bool set_terminal_modes(int fd, const termios& modes);

// The console terminal's descriptor, opened on first use; -1 when there is none.
int console_terminal();

// The terminal settings as found, kept once before the first change, with the
// handlers that put them back at any end installed then; and the descriptor
// whose terminal the keyboard comes from (-1 when none).
int keyboard_terminal();
void keep_terminal_settings();
void restore_terminal_settings();

// Switches a console tone off; safe inside a signal handler.
void silence_speaker();

// Installs, once, the handlers that put the console back on a fatal signal:
// called before the first change to the terminal, so that a run that never
// touches one pays nothing for them.
void install_fatal_signal_handlers();

}  // namespace dos::host
