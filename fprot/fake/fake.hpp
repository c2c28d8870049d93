// The front end's host in memory (fprot/host.hpp), for tests that drive the
// front end's run without a disk, an engine or a clock: a tree of host
// files and folders on file systems of a test's choosing, the cache folder,
// an engine and a daemon that answer as a test tells them, the clock, and
// calls that fail when told. Linked in place of fprot/posix/ (the
// fprot_fake library) by an executable whose SUITE_FAKE_FRONT_END property
// is set, with the fake machine of platform/fake/ for the PC's services.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fprot::fake {

// A host as after boot: one local file system at "/" whose change times
// may be trusted, the drive C: at "/c" (the fake machine's C:), no files, a
// cache folder at /cache/cadensav that does not exist yet, the clock at
// 2030-01-01 00:00 UTC, no engine answers planted, no faults, no handle open.
void reset();

inline constexpr std::int64_t ns_a_second = 1000000000LL;

// A file at a host path, its folders made as needed. Its times are those
// given, or an hour before the clock.
struct file_options {
    std::uint32_t mode = 0644;
    bool users_own = true;
    std::optional<std::int64_t> changed_ns;  // its modification and change time
};
void put_file(const std::string& path, std::string bytes, const file_options& options = {});
// The file's content written anew in place: the same file (inode), its
// times those given, or the clock's.
void rewrite_file(const std::string& path, std::string bytes, std::optional<std::int64_t> changed_ns = std::nullopt);
// Another file in the place of one (as a rename over it makes).
void replace_file(const std::string& path, std::string bytes);
// A link at the path (never followed by the front end).
void put_link(const std::string& path);
void make_folder(const std::string& path);
// The bytes of a file; nothing when there is none.
std::optional<std::string> file_bytes(const std::string& path);
std::optional<std::uint32_t> file_mode(const std::string& path);
void set_mode(const std::string& path, std::uint32_t mode);
bool exists(const std::string& path);

// A file system mounted at a host path, of a mountinfo type ("tmpfs",
// "nfs4"); its change times trusted or not.
void mount(const std::string& mount_point, const std::string& type, bool change_times_trusted);

// The wall clock.
void set_clock(std::int64_t ns);
std::int64_t clock();

// A termination request, as if a signal came.
void request_termination();
// The standard output a terminal, for the progress line.
void set_terminal(bool terminal);
// How many walked files the run may hold open at once (as many as it wants
// unless set).
void set_open_room(std::size_t files);

// ---- The engine ---------------------------------------------------------------------

enum class answer {
    clean,
    found,  // detail: the signature's name
    error,  // detail: what went wrong
    none,   // held, never answered (an own engine is stuck in it: it answers nothing more, and stalls)
};
// What the engines answer for the file at a host path (clean where nothing is planted).
void plant_answer(const std::string& path, answer a, std::string detail = {});

struct engine_script {
    // A daemon to trust: the first line names it, files go to it.
    bool daemon = false;
    std::string daemon_why_not;  // a daemon asked and not used, and why
    std::string daemon_version = "ClamAV 1.4.6/27500/Thu Dec 31 09:30:00 2026";
    // The daemon answers this many files, then holds the rest unanswered
    // and is left, as after its timeout, when it holds `daemon_holds` or at
    // the end; -1: it answers every file.
    int daemon_answers = -1;
    int daemon_holds = 2;
    bool daemon_takes_no_session = false;
    // The own engine process answers this many files, then the next file's
    // hand-over finds it gone: that file is neither answered nor handed back.
    // -1: it never dies.
    int own_answers = -1;
    bool own_starts = true;  // false: it does not start (no engine beside the front end)
    // The own engine process of this number (from 1) is stopped after its
    // self-test, or before it when stopped_at_start: it answers nothing
    // more. An own engine holding its window of files unanswered, or any
    // at its end, stalls: it is ended and gives them back. 0: none stopped.
    int stopped_engine = 0;
    bool stopped_at_start = false;
    // The user the engine runs as instead of its own (empty: its own).
    std::string engine_stand_in_user;
    bool self_test_passes = true;      // false: a database it cannot load
    long long signatures = 3;          // what --describe counts
    unsigned database_generation = 1;  // changed by a test: another database
};
engine_script& script();

// What the engines were handed, in order, by host path.
const std::vector<std::string>& scanned();
// How many engine processes were started.
int engines_started();

// ---- Calls that fail -------------------------------------------------------------------

// The calls a fault can be planted in: each counts from 1 after reset.
enum class call {
    open,    // a name opened: open_in, open_path, open_walked, open_report
    read,    // read_whole
    append,  // bytes appended to an open file (the report, the journal)
    sync,    // on the disk: an open file's bytes (sync), and a write anew's file beside, then its folder
    cut,     // a file's length set
    lock,    // a lock taken
    create,  // a write anew's file beside made
    write,   // a write anew's bytes
    rename,  // a write anew's file beside renamed over the name
};
// The number-th call of the kind from now fails (counted over the calls on
// files of that last name when one is given). A failing write or append
// still writes its first `bytes`.
void fail(call kind, int number = 1, std::string_view name = {}, std::size_t bytes = 0);
// Runs `what` just before the number-th call of the kind from now (on files
// of that name when one is given): another run's doing, at a point of the
// run's choosing.
void before(call kind, int number, std::string_view name, std::function<void()> what);
// The calls of the kind since reset (on files of that name when one is given).
int calls(call kind, std::string_view name = {});

// ---- What the run left -----------------------------------------------------------------

// Handles open now, and closes of a handle that was not open.
int open_handles();
int closed_twice();

}  // namespace fprot::fake
