#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "fprot/posix/descriptor_passing.hpp"
#include "fprot/posix/engine.hpp"
#include "fprot/posix/engine_user.hpp"
#include "fprot/posix/memory_allowed.hpp"
#include "fprot/posix/termination.hpp"
#include "platform/posix/host.hpp"

namespace fprot::host {
namespace {

namespace messages = engine_messages;
constexpr const char* program_name = "fprot-engine";

// The engine's file, opened in the folder of the front end's own.
handle open_engine_program() {
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return handle();
    std::string folder(self, static_cast<std::size_t>(n));
    folder.erase(folder.rfind('/') + 1);
    const handle dir(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return handle();
    return handle(::openat(dir.get(), program_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
}

// The facts the ready message carries: "VERSION BUILT".
database_facts database_of_ready(const std::string& detail) {
    database_facts facts;
    char* end = nullptr;
    facts.version = std::strtoll(detail.c_str(), &end, 10);
    facts.built = std::strtoll(end, nullptr, 10);
    return facts;
}

// The facts the description carries: "SIGNATURES VERSION BUILT".
database_description description_of(const std::string& detail) {
    database_description d;
    char* end = nullptr;
    d.signatures = std::strtoll(detail.c_str(), &end, 10);
    d.facts = database_of_ready(end);
    return d;
}

// Whether the process ends within that many milliseconds (not reaped by
// this): a stopped engine must not hold the scan at its end either.
bool ends_within(pid_t pid, long long ms) {
    const handle process(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (!process) return false;
    pollfd p{process.get(), POLLIN, 0};
    const long long deadline = dos::host::now_ms() + ms;
    for (long long left = ms; left > 0; left = deadline - dos::host::now_ms()) {
        const int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) return false;
    }
    return false;
}

// The free space of the file system a folder lies on, for an unprivileged
// user (the engine's); -1 when it cannot be told.
long long free_space_of(int folder) {
    struct statvfs fs;
    if (::fstatvfs(folder, &fs) != 0) return -1;
    return static_cast<long long>(fs.f_bavail) * static_cast<long long>(fs.f_frsize);
}

}  // namespace

std::optional<std::string> engine_stand_in_user() {
    if (::geteuid() != 0) return std::nullopt;
    const passwd* user = engine_user();
    if (user == nullptr || std::string_view(user->pw_name) == own_engine_user) return std::nullopt;
    return std::string(user->pw_name);
}

handle make_self_test_file() {
    handle fd(::memfd_create("fprot-self-test", MFD_CLOEXEC));
    if (!fd || ::write(fd.get(), "\n", 1) != 1 || ::lseek(fd.get(), 0, SEEK_SET) != 0) return handle();
    return fd;
}

engine_process::engine_process(const settings& s, on_verdict verdicts, bool describing)
    : settings_(s), verdicts_(std::move(verdicts)), describing_(describing) {}

engine_process::~engine_process() { stop(SIGKILL); }

result<void> engine_process::start() {
    if (const result<void> spawned = spawn(); !spawned) return spawned;
    // Its first word: the database loaded, or why not.
    reply first;
    if (const result<void> answered = await(first); !answered) return answered;
    if (first.kind != messages::ready) {
        state_.trouble = first.detail.empty() ? "the engine did not start" : first.detail;
        return failed(state_.trouble);
    }
    state_.database = database_of_ready(first.detail);
    const handle test = make_self_test_file();
    if (!test) {
        state_.trouble = "no self-test file could be made";
        return failed(state_.trouble);
    }
    const messages::request_id id = 0;
    if (!send_with_descriptor(socket_.get(), &id, sizeof id, test.get()))
        return lose("the engine process took no file");
    reply answer;
    if (const result<void> answered = await(answer); !answered) return answered;
    state_.self_test_passed = answer.kind == messages::clean;
    if (state_.self_test_passed) return {};
    state_.trouble = "the engine gave no clean verdict on the self-test file";
    return failed(state_.trouble);
}

result<void> engine_process::submit(handle file, std::size_t id) {
    const messages::request_id number = ++last_;
    const int fd = file.get();
    // Asked before it is sent: a file whose send fails is among those lost.
    asked_.emplace(number, handed_file{std::move(file), id});
    if (!send_with_descriptor(socket_.get(), &number, sizeof number, fd))
        return lose("the engine process took no more files");
    while (asked_.size() >= window()) {
        reply r;
        if (const result<void> answered = await(r); !answered) return answered;
        give(r);
    }
    return {};
}

result<void> engine_process::finish() {
    while (!asked_.empty()) {
        reply r;
        if (const result<void> answered = await(r); !answered) return answered;
        give(r);
    }
    stop(0);
    return {};
}

result<database_description> engine_process::describe() {
    reply answer;
    if (spawn() && await(answer) && answer.kind == messages::described) {
        stop(0);
        return description_of(answer.detail);
    }
    return failed(!state_.trouble.empty() ? state_.trouble
                  : answer.detail.empty() ? "the engine did not say"
                                          : answer.detail);
}

std::size_t engine_process::window() const { return static_cast<std::size_t>(settings_.threads) * 2 + 2; }

result<void> engine_process::spawn() {
    if (!describing_)
        if (const result<void> made = make_folder(); !made) return made;
    const handle program = open_engine_program();
    if (!program) {
        state_.trouble = std::string("there is no ") + program_name + " beside the front end";
        return failed(state_.trouble);
    }
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        state_.trouble = "no socket for the engine";
        return failed(state_.trouble);
    }
    socket_.reset(pair[0]);
    const handle engine_end(pair[1]);
    const handle null(::open("/dev/null", O_RDWR | O_CLOEXEC));
    int error_pipe[2];
    if (!null || ::pipe2(error_pipe, O_CLOEXEC) != 0) {
        state_.trouble = "the engine process could not be started";
        return failed(state_.trouble);
    }
    errors_.reset(error_pipe[0]);
    const handle error_end(error_pipe[1]);
    ::fcntl(errors_.get(), F_SETFL, O_NONBLOCK);
    bounds_ = bound_engine(settings_, describing_ ? -1 : free_space_of(folder_.fd()), memory_allowed());
    std::vector<std::string> words = {program_name,
                                      "--database=" + settings_.database,
                                      "--threads=" + std::to_string(settings_.threads),
                                      "--max-filesize=" + std::to_string(bounds_.max_filesize),
                                      "--max-scansize=" + std::to_string(bounds_.max_scansize),
                                      "--max-recursion=" + std::to_string(settings_.max_recursion),
                                      "--max-files=" + std::to_string(settings_.max_files),
                                      "--max-scantime=" + std::to_string(settings_.max_scantime_ms),
                                      "--max-memory=" + std::to_string(bounds_.max_memory)};
    if (describing_) words.push_back("--describe");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    dos::host::child_plan plan;
    plan.program = program.get();
    plan.argv = argv.data();
    plan.mask = &engine_signal_mask();
    plan.descriptors = {
        {null.get(), 0}, {null.get(), 1}, {error_end.get(), 2}, {engine_end.get(), messages::socket_fd}};
    if (!describing_) plan.descriptors.push_back({folder_.fd(), messages::folder_fd});
    child_ = dos::host::start_child(plan);
    if (child_.pid < 0) {
        state_.trouble = "the engine process could not be started";
        return failed(state_.trouble);
    }
    return {};
}

// The engine's temporary folder, for its user: root's engine becomes
// another user before it writes anything.
result<void> engine_process::make_folder() {
    const passwd* user = ::geteuid() == 0 ? engine_user() : nullptr;
    const uid_t owner = user != nullptr ? user->pw_uid : ::geteuid();
    const gid_t group = user != nullptr ? user->pw_gid : ::getegid();
    const result<void> made = folder_.make(owner, group);
    if (!made) state_.trouble = state_.no_room = made.why();
    return made;
}

// The next reply; a failure when a termination request came, the engine went
// away, or it gave no answer for the engine timeout.
result<void> engine_process::await(reply& r) {
    const long long deadline = dos::host::now_ms() + settings_.engine_timeout_ms;
    for (;;) {
        if (termination_requested()) {
            state_.ended = true;
            stop(SIGKILL);
            return failed(failure::kind::ended, {});
        }
        const long long left = deadline - dos::host::now_ms();
        if (left <= 0) return stall();
        pollfd p[3] = {{socket_.get(), POLLIN, 0}, {watch_descriptor(), POLLIN, 0}, {errors_.get(), POLLIN, 0}};
        if (::poll(p, 3, static_cast<int>(std::min<long long>(left, INT_MAX))) < 0 && errno != EINTR)
            return lose("the engine process cannot be waited for");
        if (p[2].revents != 0) read_errors();
        if (p[0].revents == 0) continue;
        char packet[messages::max_reply];
        const ssize_t n = ::recv(socket_.get(), packet, sizeof packet, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < static_cast<ssize_t>(sizeof r.id + 1)) return lose("the engine process ended before it answered");
        std::memcpy(&r.id, packet, sizeof r.id);
        r.kind = packet[sizeof r.id];
        r.detail.assign(packet + sizeof r.id + 1, static_cast<std::size_t>(n) - sizeof r.id - 1);
        return {};
    }
}

void engine_process::give(const reply& r) {
    const auto which = asked_.find(r.id);
    if (which == asked_.end()) return;
    const std::size_t id = which->second.id;
    asked_.erase(which);
    verdict v;
    if (r.kind == messages::clean) {
        v = {verdict::kind::clean, {}};
    } else if (r.kind == messages::found) {
        v = {verdict::kind::found, r.detail};
    } else {
        v = {verdict::kind::error, r.detail};
    }
    v = within_bounds(std::move(v), bounds_);
    if (v.what == verdict::kind::error && says_out_of_memory(v.detail)) state_.out_of_memory = true;
    verdicts_(id, v);
}

// The engine is gone: what it held unanswered was not scanned.
failure engine_process::lose(const std::string& why) {
    if (lost_.empty()) lost_ = why;
    if (state_.trouble.empty()) state_.trouble = why;
    stop(SIGKILL);
    for (const auto& [number, file] : asked_) verdicts_(file.id, {verdict::kind::error, lost_});
    asked_.clear();
    return failed(failure::kind::lost, lost_);
}

// The engine gave no answer for the engine timeout: its group is ended, and
// what it held is kept for a new engine.
failure engine_process::stall() {
    state_.stalled = true;
    if (lost_.empty())
        lost_ = "the engine process gave no answer for " + std::to_string(settings_.engine_timeout_ms / 1000) + " s";
    if (state_.trouble.empty()) state_.trouble = lost_;
    stop(SIGKILL);
    for (auto& [number, file] : asked_) held_.push_back(std::move(file));
    asked_.clear();
    return failed(failure::kind::lost, lost_);
}

// Ends the engine's group (signal 0: by closing its socket, and with SIGKILL
// when it has not ended within the engine timeout) and reaps it.
void engine_process::stop(int signal_number) {
    socket_.reset();
    if (child_.pid <= 0) return;
    if (signal_number == 0 && !ends_within(child_.pid, settings_.engine_timeout_ms)) signal_number = SIGKILL;
    if (signal_number != 0) dos::host::signal_child(child_, signal_number);
    const pid_t group = child_.pid;
    dos::host::reap_child(child_);
    // Whatever the engine may have left in its group, and in its folder.
    ::kill(-group, SIGKILL);
    folder_.remove();
    read_errors();
    error_lines_.end();
    errors_.reset();
}

// What the engine wrote to its standard error so far, passed on line by
// line, a bounded amount at a time, so that an engine that writes without
// end cannot keep the front end from its other waits; the pipe is let go at
// its end.
void engine_process::read_errors() {
    char bytes[4096];
    for (int round = 0; errors_ && round < 16; ++round) {
        const ssize_t n = ::read(errors_.get(), bytes, sizeof bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return;  // nothing more for now
        if (n == 0) {
            errors_.reset();
            return;
        }
        error_lines_.take(std::string_view(bytes, static_cast<std::size_t>(n)));
    }
}

result<database_description> describe_database(const settings& s) { return engine_process(s, {}, true).describe(); }

}  // namespace fprot::host
