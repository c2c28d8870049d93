/*
 * Talks to a ClamAV daemon over its local socket, first to judge whether the daemon may be used
 * and then to have it scan open files. Judging reads the daemon's configuration, connects, and
 * checks the peer's user, a ping, the limits setting and the free space. Scanning keeps one
 * session: start() connects and has a self-test file judged, submit() passes descriptors, and
 * finish() waits for the last answers. Files wait in a table under their request number until the
 * reply with that number settles them. Whatever is still unsettled when the session fails goes
 * back to the caller through take_unanswered().
 */
#include "fprot/host/clamd.hpp"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "fprot/host/descriptor_passing.hpp"
#include "fprot/host/free_space.hpp"
#include "fprot/host/settings.hpp"
#include "fprot/host/termination.hpp"
#include "platform/posix/host.hpp"

namespace fprot::host {
namespace {

using dos::host::owned_fd;

// Requests in flight at once: enough to keep the daemon's threads busy, well
// below its queue.
constexpr std::size_t window = 16;
// Used in whole seconds for the send timeout: a value below 1000 would divide to 0, which the
// socket option takes as no limit.
constexpr int connect_wait_ms = 1000;
constexpr int ping_wait_ms = 1000;

// The values here hold when the configuration lacks the key. An empty socket_path means no local
// socket is named, and choose_daemon() then tries no connection.
struct daemon_configuration {
    std::string socket_path;
    std::string user = "clamav";
    bool alerts_past_limits = false;
    std::string database;
    std::string temporary_folder = "/tmp";  // libclamav's own choice without one
};

// The configuration's text; empty when it cannot be read.
std::string text_of(const std::string& path) {
    std::string text;
    // O_NONBLOCK keeps the open from hanging if the path is a FIFO with no writer; O_NOCTTY keeps
    // a terminal from becoming the controlling one.
    const owned_fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) return text;
    char block[4096];
    for (ssize_t n; (n = ::read(fd.get(), block, sizeof block)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        // A read error ends the text where it stands, so the lines read before it still count.
        if (n < 0) break;
        text.append(block, static_cast<std::size_t>(n));
    }
    return text;
}

// Each line's first two words, the key and its value.
daemon_configuration read_configuration(const std::string& path) {
    daemon_configuration c;
    const std::string text = text_of(path);
    constexpr std::string_view blanks = " \t\r";
    for (std::size_t start = 0; start < text.size();) {
        // A last line without a newline runs to the end of the text: min turns npos into the size,
        // and start then passes the size and ends the loop.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = std::string_view(text).substr(start, end - start);
        start = end + 1;
        const std::size_t key_at = line.find_first_not_of(blanks);
        if (key_at == std::string_view::npos) continue;
        const std::size_t key_end = std::min(line.find_first_of(blanks, key_at), line.size());
        const std::size_t value_at = line.find_first_not_of(blanks, key_end);
        if (value_at == std::string_view::npos) continue;
        const std::string_view key = line.substr(key_at, key_end - key_at);
        // For "User scan\r", key_end is 4, value_at is 5 and the value is "scan", the carriage
        // return being a blank. With no blank after the value the count is huge, and substr cuts
        // it at the line's end.
        const std::string value(line.substr(value_at, line.find_first_of(blanks, value_at) - value_at));
        // A key given twice keeps its last value. A comment line matches no key, since its first
        // word begins with the comment sign.
        if (key == "LocalSocket") c.socket_path = value;
        if (key == "User") c.user = value;
        if (key == "DatabaseDirectory") c.database = value;
        if (key == "TemporaryDirectory") c.temporary_folder = value;
        if (key == "AlertExceedsMax") c.alerts_past_limits = value == "yes" || value == "true" || value == "1";
    }
    return c;
}

// A connect that gives up after about a second: a full backlog answers
// EAGAIN at once, a slow one is cut by the send timeout.
owned_fd connect_to(const std::string& socket_path, std::string& why) {
    sockaddr_un address{};
    // A name exactly as long as sun_path is refused too, because the copy below also needs room
    // for the terminating zero.
    if (socket_path.size() >= sizeof address.sun_path) {
        why = "its socket's name is too long";
        return owned_fd();
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
    owned_fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) {
        why = std::strerror(errno);
        return fd;
    }
    // Besides the connect, this limit covers later sends on the socket, so a daemon that stops
    // reading makes send_all() fail instead of blocking for good.
    const timeval limit{connect_wait_ms / 1000, 0};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        why = error == EAGAIN || error == EINPROGRESS ? "it takes no connection (its queue is full)"
                                                      : std::strerror(error);
        // choose_daemon() looks at errno after the return to tell an absent daemon from one that
        // refuses, so the close must not replace it.
        fd.reset();  // keeps errno
        return fd;
    }
    return fd;
}

// Sends the whole text, going on after a partial send. MSG_NOSIGNAL turns a closed peer into a
// false return, where SIGPIPE would otherwise end the process.
bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Empty when the socket's peer runs as root or as the configured user.
std::string untrusted_peer(int fd, const std::string& user) {
    // The kernel supplies these credentials, so they do not rest on what the peer says of itself.
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return "its user cannot be told";
    if (peer.uid == 0) return {};
    // An unknown user name gives null and so falls through to the refusal; only root passes then.
    const passwd* named = ::getpwnam(user.c_str());
    if (named != nullptr && named->pw_uid == peer.uid) return {};
    return "it runs as user " + std::to_string(peer.uid) + ", neither root nor " + user;
}

std::string ping(int fd) {
    // The z form of a command ends in a zero byte, so the length 6 counts the literal's
    // terminator. The other commands here are sent the same way.
    if (!send_all(fd, std::string_view("zPING", 6))) return "it took no request";
    std::string answer;
    pollfd p{fd, POLLIN, 0};
    char block[16];
    // The answer may come in pieces, such as "PO" and then "NG" with its zero byte, so it is
    // gathered up to the zero. The wait applies to each piece, not to the whole answer.
    while (answer.find('\0') == std::string::npos && ::poll(&p, 1, ping_wait_ms) > 0) {
        const ssize_t n = ::recv(fd, block, sizeof block, 0);
        if (n <= 0) break;
        answer.append(block, static_cast<std::size_t>(n));
    }
    return answer.compare(0, 4, "PONG") == 0 ? std::string() : "it did not answer";
}

// Empty when the daemon's temporary folder has room for its scans, else what it lacks.
std::string room_trouble(const std::string& folder) {
    const std::string lacking = short_of_room(folder);
    return lacking.empty() ? lacking : "temporary folder " + folder + " " + lacking;
}

// Owns each descriptor from the moment send_file() takes it. It is closed once its answer is
// accepted, or kept in asked_ or doubted_ until take_unanswered() passes it on. A false return
// from submit() therefore does not give the file back: the caller must fetch it with
// take_unanswered(). start() has to succeed before submit() or finish().
class daemon_engine final : public engine {
public:
    daemon_engine(const std::string& socket_path, const std::string& temporary_folder, long long timeout_ms,
                  const on_verdict& report)
        : socket_path_(socket_path), temporary_folder_(temporary_folder), timeout_ms_(timeout_ms), report_(report) {}
    ~daemon_engine() override {
        // Closes the descriptors the caller did not take back, the self-test file's among them
        // when it went unanswered.
        for (const handed_file& file : take_unanswered()) ::close(file.fd);
    }

    bool start() override {
        std::string why;
        fd_ = connect_to(socket_path_, why);
        if (!fd_ || !send_all(fd_.get(), std::string_view("zIDSESSION", 11))) {
            lost = "the daemon did not take the session" + (why.empty() ? std::string() : ": " + why);
            return false;
        }
        const int test = make_self_test_file();
        if (test < 0) {
            state.trouble = "no self-test file could be made";
            return false;
        }
        // Set before sending, because send_file() raises last_ to this very number and
        // read_replies() knows the self-test by it. The id of -1 passed along is never reported.
        self_test_id_ = last_ + 1;
        if (!send_file(test, static_cast<std::size_t>(-1))) return false;
        while (!self_test_answered_)
            if (!take_replies()) return false;
        // Here the session itself works but the verdict was not clean, so trouble is set and lost
        // stays empty.
        if (!state.self_test_passed) state.trouble = "the daemon gave no clean verdict on the self-test file";
        return state.self_test_passed;
    }

    bool submit(int fd, std::size_t id) override {
        if (!send_file(fd, id)) return false;
        // Holds the caller back while the window is full: the 16th file outstanding makes this
        // wait until at least one is answered, so a successful return leaves at most 15.
        while (asked_.size() >= window)
            if (!take_replies()) return false;
        return true;
    }

    bool finish() override {
        if (!send_all(fd_.get(), std::string_view("zEND", 5))) return leave("the daemon took no more requests");
        // Stops reading once the last answer is in, so the daemon closing the session after that
        // is not taken for a loss.
        while (!asked_.empty())
            if (!take_replies()) return false;
        return true;
    }

    std::vector<handed_file> take_unanswered() override {
        // Doubted files come first, then the unanswered ones in no particular order. Both stores
        // are emptied, so the caller owns the descriptors and the destructor closes none of them
        // again.
        std::vector<handed_file> left = std::move(doubted_);
        doubted_.clear();
        for (const auto& [number, file] : asked_) left.push_back(file);
        asked_.clear();
        return left;
    }

private:
    // The file stays open here until the daemon answers for it.
    bool send_file(int fd, std::size_t id) {
        // Entered before anything is sent, so that a failed send still leaves the file to be taken
        // back. The command carries no number: the daemon counts a session's requests from 1, and
        // last_ must keep step with it.
        asked_.emplace(++last_, handed_file{fd, id});
        if (!send_all(fd_.get(), std::string_view("zFILDES", 8))) return leave("the daemon took no more files");
        // A descriptor travels as ancillary data, which on a stream socket needs at least one
        // ordinary byte to go with.
        char one = 0;
        if (!send_with_descriptor(fd_.get(), &one, 1, fd)) return leave("the daemon took no more files");
        return true;
    }

    // Keeps the first reason only, so a later failure does not hide what began it; returning false
    // lets callers leave in one statement.
    bool leave(const std::string& why) {
        if (lost.empty()) lost = why;
        return false;
    }

    // Reads what the daemon answered; false when it is to be left (or a
    // termination request came).
    bool take_replies() {
        // The limit starts anew with each call, so it measures silence and not the length of the
        // scan: a daemon that keeps answering may take as long as it needs.
        const long long deadline = dos::host::now_ms() + timeout_ms_;
        for (;;) {
            if ((state.ended_by = termination_seen()) != 0) return false;
            const long long left = deadline - dos::host::now_ms();
            if (left <= 0) return leave("the daemon gave no answer for " + std::to_string(timeout_ms_ / 1000) + " s");
            pollfd p[2] = {{fd_.get(), POLLIN, 0}, {watch_descriptor(), POLLIN, 0}};
            // A timeout, a signal or a termination request alone goes back to the top, where the
            // checks decide. The watch descriptor is polled only so that a request wakes the wait.
            if (::poll(p, 2, static_cast<int>(left)) <= 0 || p[0].revents == 0) continue;
            char block[65536];
            const ssize_t n = ::recv(fd_.get(), block, sizeof block, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return leave("the daemon closed the session");
            replies_.append(block, static_cast<std::size_t>(n));
            read_replies();
            // Returns after one read, even if that completed no reply; callers loop on their own
            // condition.
            return !doubting_;
        }
    }

    void read_replies() {
        std::size_t start = 0;
        // Replies end in a zero byte and may be split between reads. With "ab", a zero and "cd" in
        // the buffer, "ab" is read, start becomes 3, and "cd" stays for the next read to complete.
        for (std::size_t end; (end = replies_.find('\0', start)) != std::string::npos; start = end + 1) {
            const auto reply = read_session_reply(std::string_view(replies_).substr(start, end - start));
            if (!reply) continue;
            const auto which = asked_.find(reply->id);
            if (which == asked_.end()) continue;
            // Copied out first, since the erase destroys the entry.
            const handed_file file = which->second;
            asked_.erase(which);
            const verdict v = read_result(reply->result);
            // Only clean verdicts are doubted; a finding is reported even when room is short. This
            // comes before the close, because a doubted file must go back with its descriptor
            // open.
            if (reply->id != self_test_id_ && v.what == verdict::kind::clean && !room_for_scans()) {
                doubted_.push_back(file);
                continue;
            }
            ::close(file.fd);
            if (says_out_of_memory(v.detail)) state.out_of_memory = true;
            if (reply->id == self_test_id_) {
                self_test_answered_ = true;
                state.self_test_passed = v.what == verdict::kind::clean;
            } else {
                // Passes the caller's own id, not the session's number, and after the close, so
                // the callback cannot count on the descriptor.
                report_(file.id, v);
            }
        }
        replies_.erase(0, start);
    }

    // Whether a clean answer may be taken: libclamav answers clean for a
    // file it could not make its scan folder for, so one given while the
    // temporary folder is short of room is doubted, and so is every later
    // one, for the front end's own engine to scan again.
    bool room_for_scans() {
        // Once set, the doubt stays: if room is short at one clean answer and back at the next,
        // both files are still doubted. It also makes take_replies() return false, which ends the
        // session for the caller.
        if (doubting_) return false;
        const std::string trouble = room_trouble(temporary_folder_);
        if (trouble.empty()) return true;
        doubting_ = true;
        leave("the daemon's " + trouble);
        return false;
    }

    std::string socket_path_, temporary_folder_;
    long long timeout_ms_;
    on_verdict report_;
    owned_fd fd_;
    long last_ = 0, self_test_id_ = 0;
    bool self_test_answered_ = false;
    std::string replies_;
    std::unordered_map<long, handed_file> asked_;
    std::vector<handed_file> doubted_;  // answered clean with the temporary folder short of room
    bool doubting_ = false;
};

}  // namespace

// Runs the checks in turn and keeps the first objection as why_not. The database and temporary
// folder are filled in whether or not the daemon is used. When socket_path and why_not are both
// empty, no daemon was configured or none was there.
daemon_choice choose_daemon(const std::string& configuration) {
    const daemon_configuration c = read_configuration(configuration);
    daemon_choice choice;
    choice.database = c.database;
    choice.temporary_folder = c.temporary_folder;
    if (c.socket_path.empty()) return choice;
    std::string why;
    const owned_fd connection = connect_to(c.socket_path, why);
    const int fd = connection.get();
    if (fd < 0) {
        // No daemon there at all is the usual case, and needs no word.
        if (errno != ENOENT && errno != ECONNREFUSED) choice.why_not = why;
        return choice;
    }
    why = untrusted_peer(fd, c.user);
    if (why.empty()) why = ping(fd);
    // Without this setting the daemon answers clean for a file it scanned only up to its limits,
    // which would pass for a full scan.
    if (why.empty() && !c.alerts_past_limits) why = "its configuration does not alert on content past its limits";
    if (why.empty()) {
        why = room_trouble(c.temporary_folder);
        if (!why.empty()) why = "its " + why;
    }
    if (why.empty())
        choice.socket_path = c.socket_path;
    else
        choice.why_not = why;
    return choice;
}

// Asks over a connection of its own, outside a scan session. An answer counts only with its
// closing zero byte; one cut short by a timeout or a close gives the empty string.
std::string daemon_version(const std::string& socket_path) {
    std::string why;
    const owned_fd connection = connect_to(socket_path, why);
    const int fd = connection.get();
    if (fd < 0) return {};
    std::string answer;
    if (send_all(fd, std::string_view("zVERSION", 9))) {
        pollfd p{fd, POLLIN, 0};
        char block[256];
        // The size is tested before each read, so an answer without a zero byte stops growing at
        // 4095 + 256 = 4351 bytes at the most.
        while (answer.find('\0') == std::string::npos && answer.size() < 4096 && ::poll(&p, 1, ping_wait_ms) > 0) {
            const ssize_t n = ::recv(fd, block, sizeof block, 0);
            if (n <= 0) break;
            answer.append(block, static_cast<std::size_t>(n));
        }
    }
    const std::size_t end = answer.find('\0');
    return end == std::string::npos ? std::string() : answer.substr(0, end);
}

std::unique_ptr<engine> make_daemon_engine(const std::string& socket_path, const std::string& temporary_folder,
                                           long long timeout_ms, const on_verdict& report) {
    // Only stores the settings; the daemon is not contacted until start().
    return std::make_unique<daemon_engine>(socket_path, temporary_folder, timeout_ms, report);
}

}  // namespace fprot::host
