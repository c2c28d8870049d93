/*
 * Runs fprot-engine as a child process and scans files through it over a packet socket: a request
 * is a number sent along with an open descriptor, a reply is that number, a kind byte and a detail
 * text. start() must succeed before submit(); submit() and finish() read replies through await(),
 * and give() turns them into verdicts by way of asked_. A broken engine goes through lose(), a
 * completed run through finish(), and both end in stop(). The describe route starts the child,
 * reads one reply and scans nothing.
 */
#include "fprot/host/engine_process.hpp"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "fprot/engine_user.hpp"
#include "fprot/host/descriptor_passing.hpp"
#include "fprot/host/engine_folder.hpp"
#include "fprot/host/engine_messages.hpp"
#include "fprot/host/termination.hpp"
#include "platform/posix/child_process.hpp"

namespace fprot::host {
namespace {

namespace messages = engine_messages;
using dos::host::owned_fd;
constexpr const char* program_name = "fprot-engine";

// The engine's file, opened in the folder of the front end's own.
owned_fd open_engine_program() {
    char self[PATH_MAX];
    // readlink() writes no terminating zero, so the length comes from n alone. For
    // /opt/fprot/fprot the folder becomes /opt/fprot/, and the engine is looked up there.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return owned_fd();
    std::string folder(self, static_cast<std::size_t>(n));
    folder.erase(folder.rfind('/') + 1);
    const owned_fd dir(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return owned_fd();
    // With O_NOFOLLOW a symbolic link under this name fails to open, which counts as no engine at
    // all.
    return owned_fd(::openat(dir.get(), program_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
}

// The facts the ready message carries: "VERSION BUILT".
database_facts database_of_ready(const std::string& detail) {
    // For "7 1000" the first number stops at the space and the second is read from there: version
    // 7, built 1000. A missing number reads as 0.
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
    // For "500 7 1000" end points at " 7 1000", whose leading space strtoll() skips: 500
    // signatures, version 7, built 1000.
    d.facts = database_of_ready(end);
    return d;
}

struct reply {
    messages::request_id id;
    char kind;
    std::string detail;
};

class engine_process final : public engine {
public:
    engine_process(const settings& s, const on_verdict& report, bool describing = false)
        : s_(s), report_(report), describing_(describing) {}
    ~engine_process() override { stop(SIGKILL); }

    bool start() override {
        if (!spawn()) return false;
        // Its first word: the database loaded, or why not.
        reply first;
        if (!await(first)) return false;
        if (first.kind != messages::ready) {
            state.trouble = first.detail.empty() ? "the engine did not start" : first.detail;
            return false;
        }
        state.database = database_of_ready(first.detail);
        const owned_fd test(make_self_test_file());
        if (!test) {
            state.trouble = "no self-test file could be made";
            return false;
        }
        // Number 0 is the self-test's: submit() raises last_ before using it, so files begin at 1.
        const messages::request_id id = 0;
        const bool sent = send_with_descriptor(socket_.get(), &id, sizeof id, test.get());
        reply answer;
        if (!sent || !await(answer)) return false;
        state.self_test_passed = answer.kind == messages::clean;
        if (!state.self_test_passed) state.trouble = "the engine gave no clean verdict on the self-test file";
        return state.self_test_passed;
    }

    bool submit(int fd, std::size_t id) override {
        const messages::request_id number = ++last_;
        // Closes the caller's descriptor on every way out, sent or not.
        const owned_fd handed(fd);
        const bool sent = send_with_descriptor(socket_.get(), &number, sizeof number, handed.get());
        if (!sent) return lose("the engine process took no more files");
        asked_.emplace(number, id);
        // Bounds the files in flight while leaving the engine some in reserve. With 4 threads the
        // window is 10: the tenth unanswered file makes this loop read replies until 9 are left.
        while (asked_.size() >= window()) {
            reply r;
            if (!await(r)) return false;
            give(r);
        }
        return true;
    }

    bool finish() override {
        while (!asked_.empty()) {
            reply r;
            if (!await(r)) return false;
            give(r);
        }
        // No signal: the engine is to end by itself once its socket closes. Nothing can be
        // submitted after this.
        stop(0);
        return true;
    }

    // Nothing to hand back: submit() has closed the descriptors, and lose() reports unanswered
    // files as errors.
    std::vector<handed_file> take_unanswered() override { return {}; }

    // Started with --describe: its one answer.
    std::optional<database_description> describe(std::string& why) {
        reply answer;
        if (spawn() && await(answer) && answer.kind == messages::described) {
            stop(0);
            return description_of(answer.detail);
        }
        // The reason is the trouble of a failed start or wait if there was one, else the text of a
        // reply of the wrong kind.
        why = !state.trouble.empty() ? state.trouble : answer.detail.empty() ? "the engine did not say" : answer.detail;
        return std::nullopt;
    }

private:
    std::size_t window() const { return static_cast<std::size_t>(s_.threads) * 2 + 2; }

    bool spawn() {
        // Made before the child starts, because its descriptor is part of the plan. The describe
        // route gets no folder and no folder_fd.
        if (!describing_ && !make_folder()) return false;
        const owned_fd program = open_engine_program();
        if (!program) {
            state.trouble = std::string("there is no ") + program_name + " beside the front end";
            return false;
        }
        int pair[2];
        // SOCK_SEQPACKET keeps message boundaries, so one recv() in await() takes one whole reply.
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
            state.trouble = "no socket for the engine";
            return false;
        }
        socket_.reset(pair[0]);
        // Closed when spawn() returns. Were the front end to keep this end open, the engine's
        // death would not show as the end of the socket, and await() would go on waiting.
        const owned_fd engine_end(pair[1]);
        const owned_fd null(::open("/dev/null", O_RDWR | O_CLOEXEC));
        if (!null) {
            state.trouble = "the engine process could not be started";
            return false;
        }
        std::vector<std::string> words = {program_name,
                                          "--database=" + s_.database,
                                          "--threads=" + std::to_string(s_.threads),
                                          "--max-filesize=" + std::to_string(s_.max_filesize),
                                          "--max-scansize=" + std::to_string(s_.max_scansize),
                                          "--max-recursion=" + std::to_string(s_.max_recursion),
                                          "--max-files=" + std::to_string(s_.max_files)};
        if (describing_) words.push_back("--describe");
        std::vector<char*> argv;
        // The words must be complete by now: a later push_back() could move the strings and leave
        // argv pointing at freed memory.
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        dos::host::child_plan plan;
        plan.program = program.get();
        plan.argv = argv.data();
        plan.mask = &engine_signal_mask();
        plan.descriptors = {{null.get(), 0}, {null.get(), 1}, {engine_end.get(), messages::socket_fd}};
        if (!describing_) plan.descriptors.push_back({folder_.fd(), messages::folder_fd});
        child_ = dos::host::start_child(plan);
        if (child_.pid < 0) {
            state.trouble = "the engine process could not be started";
            return false;
        }
        return true;
    }

    // The engine's temporary folder, for its user: root's engine becomes
    // another user before it writes anything.
    bool make_folder() {
        // Null when the front end is not root or engine_user() gives none; the folder then belongs
        // to the front end's effective user.
        const passwd* user = ::geteuid() == 0 ? engine_user() : nullptr;
        const uid_t owner = user != nullptr ? user->pw_uid : ::geteuid();
        const gid_t group = user != nullptr ? user->pw_gid : ::getegid();
        std::string why;
        if (folder_.make(owner, group, why)) return true;
        state.trouble = state.no_room = why;
        return false;
    }

    // The next reply; false when a termination request came or the engine went away.
    bool await(reply& r) {
        for (;;) {
            // Looked at before every wait, so a request is noticed even while replies keep coming.
            // Unlike lose(), this way out reports no verdicts; ended_by tells the caller why.
            if (const int request = termination_seen(); request != 0) {
                state.ended_by = request;
                stop(SIGKILL);
                return false;
            }
            pollfd p[2] = {{socket_.get(), POLLIN, 0}, {watch_descriptor(), POLLIN, 0}};
            if (::poll(p, 2, -1) < 0 && errno != EINTR) return lose("the engine process cannot be waited for");
            // Still zero when poll() was interrupted or only the termination descriptor woke it;
            // the next round then looks for the request. A hang-up does set it, and recv() returns
            // 0.
            if (p[0].revents == 0) continue;
            char packet[messages::max_reply];
            const ssize_t n = ::recv(socket_.get(), packet, sizeof packet, 0);
            if (n < 0 && errno == EINTR) continue;
            // The least a reply holds is the number and the kind byte. End of socket, an error or
            // a shorter packet all count as a lost engine; five bytes beyond that least make a
            // detail of five characters.
            if (n < static_cast<ssize_t>(sizeof r.id + 1)) return lose("the engine process ended before it answered");
            std::memcpy(&r.id, packet, sizeof r.id);
            r.kind = packet[sizeof r.id];
            r.detail.assign(packet + sizeof r.id + 1, static_cast<std::size_t>(n) - sizeof r.id - 1);
            return true;
        }
    }

    void give(const reply& r) {
        const auto which = asked_.find(r.id);
        // A number that is not waiting is ignored, so an answer given twice is reported once.
        if (which == asked_.end()) return;
        const std::size_t id = which->second;
        asked_.erase(which);
        verdict v;
        if (r.kind == messages::clean) {
            v = {verdict::kind::clean, {}};
        } else if (r.kind == messages::found) {
            v = {verdict::kind::found, r.detail};
        } else {
            // Whatever is neither clean nor found becomes an error, so an unfamiliar kind is never
            // taken for clean.
            v = {verdict::kind::error, r.detail};
            if (says_out_of_memory(r.detail)) state.out_of_memory = true;
        }
        report_(id, v);
    }

    // The engine is gone: what it held unanswered was not scanned.
    bool lose(const std::string& why) {
        // The first reason is kept; later failures do not overwrite it.
        if (lost.empty()) lost = why;
        if (state.trouble.empty()) state.trouble = why;
        stop(SIGKILL);
        // Every file still waiting gets an error verdict, and clearing asked_ keeps any from being
        // reported again.
        for (const auto& [number, id] : asked_) report_(id, {verdict::kind::error, why});
        asked_.clear();
        return false;
    }

    // Ends the engine's group (signal 0: by closing its socket) and reaps it.
    void stop(int signal_number) {
        // Closed before the reaping: with signal 0 this is what tells the engine to end, and
        // waiting for it first could wait forever.
        socket_.reset();
        // After a failed start there is no group to end; the folder is then removed by folder_'s
        // own destructor.
        if (child_.pid <= 0) return;
        if (signal_number != 0) dos::host::signal_child(child_, signal_number);
        const pid_t group = child_.pid;
        dos::host::reap_child(child_);
        // Whatever the engine may have left in its group, and in its folder.
        ::kill(-group, SIGKILL);
        folder_.remove();
    }

    settings s_;
    on_verdict report_;
    bool describing_;
    engine_folder folder_;
    dos::host::child_process child_;
    owned_fd socket_;
    messages::request_id last_ = 0;
    // Files sent and not yet answered: the engine's number for each, and the caller's id.
    std::unordered_map<messages::request_id, std::size_t> asked_;
};

}  // namespace

std::unique_ptr<engine> make_engine_process(const settings& s, const on_verdict& report) {
    return std::make_unique<engine_process>(s, report);
}

std::optional<database_description> describe_database(const settings& s, std::string& why) {
    // The empty callback is never called, since verdicts are reported only for entries of asked_
    // and none are made here.
    return engine_process(s, {}, true).describe(why);
}

}  // namespace fprot::host
