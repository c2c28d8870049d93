// The host services the F-PROT front end and cadensav-metrics ask of their
// machine, as plain functions, as platform/dos.hpp gives the scheduler its
// PC: the only way either program reaches the host. One implementation is
// linked into each program (fprot/posix/, the only files of the two that
// include host headers), or, in a test, the fake of fprot/fake/, where a
// test plants the faults of each call. What crosses here is host-free: host
// paths are the host's bytes (UTF-8), open objects are handles
// (fprot/handle.hpp), and every call that can fail says so with a result
// (fprot/result.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fprot/engine_reply.hpp"
#include "fprot/file_system_classes.hpp"
#include "fprot/handle.hpp"
#include "fprot/result.hpp"
#include "fprot/settings.hpp"

namespace fprot::host {

// ---- Termination requests -------------------------------------------------------
//
// SIGTERM, SIGHUP and the other signals that would end the front end (a
// request the caller chose to ignore, as nohup does, stays ignored): held
// back from the start, so that every wait of the scan sees them, and passed
// on to the engine.

void watch_termination();
// Whether a request came; never waits.
bool termination_requested();

// ---- Settings and the clock -------------------------------------------------------

// From the environment (fprot/settings.hpp names them).
settings read_settings();

// The wall clock: nanoseconds since the epoch.
std::int64_t now_ns();

// ---- The drives, as the front end names what it scans ------------------------------

// Every mapped drive's folder, for /HARD.
std::vector<std::string> drive_folders();

// A host path inside a drive as the screen shows it (DOS form, each control
// character a '?'); nothing outside every drive.
std::optional<std::string> shown_name(const std::string& host_path);

// The drive (0 = A) of a host path and the host's names below its folder,
// byte for byte, for a report that names it exactly; nothing outside every drive.
struct exact_name {
    int drive;
    std::vector<std::string> names;
};
std::optional<exact_name> exact_name_of(const std::string& host_path);

// Whether the standard output is a terminal, for the progress line.
bool output_is_terminal();

// The report file /REPORT= names, made anew (emptied) and open for writing,
// as the platform finds a DOS path: a regular file, or the null device.
// Refused: absent (no such drive or folder, a link that leads out, another
// user's name in a folder others may write), denied (the way there),
// not_a_file, not_trusted (another user's file, or one with other links, in
// a folder others may write), error (the host's reason).
result<handle> open_report(std::string_view dos_path);

// ---- File systems and the walk ---------------------------------------------------------

// What the scan knows of the host's file systems while it runs: the mounts
// (where they are and which the walk goes into) and, for each file system it
// meets, whether its change times can be trusted.
struct file_systems;
struct file_systems_closer {
    void operator()(file_systems* f) const;
};
using file_systems_ptr = std::unique_ptr<file_systems, file_systems_closer>;
file_systems_ptr open_file_systems(walked_classes walked);

// Where a target named on the command line is: an object the walk may go
// into, or one on a file system it passes over (found without asking that
// file system: "a network file system (nfs4)").
struct target_place {
    enum class state { exists, absent, unreachable, passed_over };
    state what = state::absent;
    std::string host_path;  // exists: every link resolved
    std::string why;        // passed_over
};
target_place place_of_target(std::string_view dos_path, file_systems& systems);

// What the host says of a file, as a look at it saw it.
struct file_facts {
    std::uint64_t device = 0, inode = 0;
    std::int64_t size = 0, mtime_ns = 0, ctime_ns = 0;
    bool regular = false;
};

// Where the walk found a file, for open_walked: the implementation's own.
struct walk_place;

// A regular file the walk met: its name in its folder, its host path (for
// the user's eyes only), and what the walk saw of it.
struct walked_file {
    const std::string& name;
    const std::string& path;
    const file_facts& seen;
    const walk_place& place;
};

// What the walk could not read.
struct walk_problem {
    std::string path;
    failure fault;  // denied: the user's permissions
};

// A mount point the walk did not go into, and why.
struct passed_mount {
    std::string path;
    std::string why;
};

struct walk_calls {
    std::function<void(const walked_file&)> file;
    std::function<void(const walk_problem&)> problem;
    std::function<bool()> stop;  // asked now and then: true breaks the walk off
    // A folder walked to its end, by file system and inode (not called for
    // one the walk broke off in).
    std::function<void(std::uint64_t folder)> folder_done = nullptr;
    // A mount passed over: the top itself when it lies on one.
    std::function<void(const passed_mount&)> passed_over = nullptr;
};

// Walks the tree below (or at) a host path: regular files only, no link
// followed, every name looked up in its folder's open descriptor, no mount
// entered that is passed over, a folder moved during the walk passed over
// and said.
void walk(const std::string& top, const walk_calls& calls, file_systems& systems);

// A walked file, open for reading (never through a link, never waiting),
// with what the host says of it now.
struct opened_file {
    handle fd;
    file_facts facts;
};
result<opened_file> open_walked(const walked_file& f);

// How many walked files the scan may hold open at once, each with a second
// handle, up to wanted: the limit on open descriptors raised toward the
// most the host allows first.
std::size_t room_for_open_files(std::size_t wanted);

// A file's content by its file system (f_fsid) and its file handle (inode
// and generation): a reused inode number never gives the same key.
struct file_key {
    std::uint64_t low = 0, high = 0;
    bool operator==(const file_key&) const = default;
};

// What the memory of clean files knows an open file by, and the folder the
// walk found it in; nothing on a file system whose change times may not be
// trusted (tmpfs, network, FUSE, removable media), or that gives no handles.
struct memory_key {
    file_key file;
    std::uint64_t folder = 0;
};
std::optional<memory_key> memory_key_of(const opened_file& f, const walked_file& walked, file_systems& systems);

// A second handle of the same open file; none when the host gives none.
handle second_handle(const handle& h);
// What the host says of an open file now; nothing when it says nothing.
std::optional<file_facts> facts_of(const handle& h);

// ---- The engine -------------------------------------------------------------------
//
// ClamAV: the front end's own engine process (libclamav, several scanning
// threads, root given up before it reads anything) or the daemon when it is
// one to trust. Files go over open, never by name. Either way the first file
// is the self-test (one byte in memory), whose clean verdict shows that the
// engine runs and its database loaded.

// The signature database as the engine reports it: 0 for what it carries none of.
struct database_facts {
    long long version = 0;
    long long built = 0;  // seconds since the epoch
};

struct engine_run {
    bool self_test_passed = false;
    std::string trouble;  // what the engine said when it could not start or load
    std::string no_room;  // of that, why it had no temporary folder to scan in
    bool out_of_memory = false;
    bool ended = false;  // a termination request ended it
    // It gave no answer for the engine timeout and was ended: the files it
    // held come back from take_unanswered().
    bool stalled = false;
    std::optional<database_facts> database;  // once the engine loaded it
};

// The daemon to use, when a configuration names one it may trust: its peer
// runs as root or as the configured user, it alerts on content past its
// limits, and its temporary folder has room.
struct daemon_choice {
    std::optional<std::string> socket_path;  // the daemon to use, if any
    std::string why_not;                     // otherwise, when there was one to ask: why it is not used
    std::string database;                    // the database folder its configuration names
    std::string temporary_folder;            // where it unpacks what it scans
    std::size_t window = 1;                  // requests it is given at once, from its MaxThreads
};
daemon_choice choose_daemon(const std::string& configuration);

// The daemon's VERSION answer ("ClamAV 1.4.6/27500/Thu Dec 31 09:30:00
// 2026"); empty when it gives none.
std::string daemon_version(const std::string& socket_path);

// Called for each file the engine gave a verdict on, by the caller's number.
using on_verdict = std::function<void(std::size_t id, const verdict& v)>;

struct engine;
struct engine_closer {
    void operator()(engine* e) const;  // ends it, whatever state it is in
};
using engine_ptr = std::unique_ptr<engine, engine_closer>;

// The daemon the choice names, else the front end's own engine process
// (found beside the front end's file, started from the descriptor it was
// found by, in a process group of its own that ends with the scan).
engine_ptr open_engine(const settings& s, const daemon_choice& daemon, on_verdict verdicts);

// Starts it and scans the self-test file. Failures: lost (the daemon did not
// take the session: another engine may be tried), ended, error (it cannot
// scan: run_of() says why).
result<void> start(engine& e);

// Hands a file over. A file handed over gets a verdict, or comes back from
// take_unanswered() (a daemon's), or, when the engine was lost (failure
// lost) or ended (failure ended), has neither: the caller settles it.
result<void> submit(engine& e, handle file, std::size_t id);

// Waits for every answer; fails as submit does.
result<void> finish(engine& e);

// A daemon's files given and not answered (or answered clean while its
// temporary folder was short of room), or those of an own engine that
// stalled, handles and all; an own engine that died keeps none to give back.
struct handed_file {
    handle fd;
    std::size_t id;
};
std::vector<handed_file> take_unanswered(engine& e);

const engine_run& run_of(const engine& e);

// The user root's engine process scans as when it is not the engine's own
// (_fprot-engine, which the package makes): clamav, else nobody. Nothing
// when it is the own one, or when the front end does not run as root.
std::optional<std::string> engine_stand_in_user();

// The database as the engine process finds it without loading it (as the
// engine's user, in the database's folder): its signatures, and its version
// and build time where it carries them.
struct database_description {
    long long signatures = 0;
    database_facts facts;
};
result<database_description> describe_database(const settings& s);

// Which database a check was made with: a digest of the database's file
// names, sizes and modification times, and of the daemon's VERSION answer
// on that route (empty otherwise).
std::uint64_t database_identity(const std::string& database, const std::string& daemon_version);

// ---- Folders and the files in them ---------------------------------------------------

struct folder {
    handle fd;
    std::string path;
};

// The running user's cache folder ($XDG_CACHE_HOME/cadensav, else
// /var/cache/cadensav for root and ~/.cache/cadensav for the others), made
// where missing, mode 0700, open. Refused (not_trusted, with the folder's
// path in why) when another user owns it or others may write it, or when
// it is no folder.
result<folder> cache_folder();

// A folder named by an absolute path, open, its last name not followed;
// refused as cache_folder() refuses one, why without the path.
result<folder> open_own_folder(const std::string& path);

// A folder by its path, links and all, for writing files anew in.
result<folder> open_folder(const std::string& path);

// An open file with what the host says of it.
struct open_file {
    handle fd;
    bool regular = false;
    bool users_own = false;  // the running user owns it
    std::uint32_t mode = 0;  // the permission bits
};

enum class opening {
    read,        // as it is, never waiting
    append,      // read and appended to, made (0600) where missing
    append_new,  // read and appended to, made (0600) now: fails where it is there
    lock,        // for a lock, made (0600) where missing
};
// A name in the folder, never through a link (failure link).
result<open_file> open_in(const folder& in, std::string_view name, opening how);

// A file by its path, to read (its last name not followed).
result<open_file> open_path(const std::string& path);

// The file's bytes from its start, at most limit + 1 of them, so that a
// caller sees a file longer than it takes.
result<std::string> read_whole(const handle& file, std::size_t limit);

// All the bytes, after what the file holds (or where it stands).
result<void> append(const handle& file, std::string_view bytes);
// Its bytes on the disk.
result<void> sync(const handle& file);
// Its length set.
result<void> cut(const handle& file, std::uint64_t length);

enum class lock_kind {
    shared,         // waits for it
    exclusive,      // waits for it
    exclusive_now,  // fails at once when another holds it
};
result<void> lock(const handle& file, lock_kind how);

// Removes a name from the folder (a link itself, never what it leads to).
void remove_in(const folder& in, std::string_view name);

// Writes a file of the folder anew through the platform's replace sequence
// (platform/replace_sequence.hpp): the bytes into a new file beside, which
// takes the mode, goes to the disk and is renamed over the name, so that a
// reader sees the old file or the new one whole, and a failure leaves the
// old one as it was. beside: the new file's name, whatever stands there
// removed first, or empty for a hidden name of its own each time. Fails
// with the name that failed and why ("fprot.prom.new: No space left on device").
struct new_file {
    std::string_view name;
    std::string_view beside;
    std::uint32_t mode = 0600;
};
result<void> write_anew(const folder& in, const new_file& file, std::string_view bytes);

// ---- For cadensav-metrics: other users' files, read as they would be -------------------

struct account {
    std::uint32_t uid = 0;
    std::uint32_t gid = 0;
    std::string name;  // the user name, or the number where the user has none
};

struct home {
    std::string folder;  // absolute, without a trailing '/'
    account owner;
};

// Every account's home folder.
std::vector<home> read_homes();
// The account of a user number.
account account_of(std::uint32_t uid);

// The files a configured glob names: a glob whose last name is plain names
// that file in every folder the rest matches, there or not; one with
// wildcards in its last name the files that match. Sorted.
std::vector<std::string> expand_glob(const std::string& pattern);

// A file another user owns, read with that user's file-system identity:
// every name of the absolute path opened without following a link, the
// last a regular file of that owner, at most limit + 1 bytes. Failures:
// absent (no such file), link, error (not a regular file, another owner's,
// the host's reason).
result<std::string> read_as_owner(const std::string& path, const account& owner, std::size_t limit);

// As root: gives up the supplementary groups, so that root's own groups
// open nothing the owners could not.
result<void> drop_supplementary_groups();

// Bytes to the standard output or error as they are (UTF-8).
void write_output(std::string_view bytes);
void write_error(std::string_view bytes);

}  // namespace fprot::host
