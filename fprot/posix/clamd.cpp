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

#include "fprot/posix/descriptor_passing.hpp"
#include "fprot/posix/engine.hpp"
#include "fprot/posix/free_space.hpp"
#include "fprot/posix/termination.hpp"
#include "platform/posix/host.hpp"

namespace fprot::host {
namespace {

constexpr int connect_wait_ms = 1000;
constexpr int ping_wait_ms = 1000;
// Far more than any daemon's configuration.
constexpr std::size_t configuration_limit = 1u << 20;

struct daemon_configuration {
    std::string socket_path;
    std::string user = "clamav";
    bool alerts_past_limits = false;
    std::string database;
    std::string temporary_folder = "/tmp";  // libclamav's own choice without one
    long long max_threads = 10;             // the daemon's own defaults
    long long max_queue = 100;
};

// Requests in flight at once: a few for each of the daemon's scanning
// threads, so that each finds the next file queued while the front end is
// off its processor; never more than the daemon queues (past that it stops
// reading the session), nor more than keep the session's requests and
// replies within the socket's buffers, so that the blocking sends and the
// daemon's replies never wait on each other.
std::size_t window_of(const daemon_configuration& c) {
    constexpr long long per_thread = 4, most = 128;
    return static_cast<std::size_t>(
        std::clamp(std::min(std::min(c.max_threads, most) * per_thread, c.max_queue), 1LL, most));
}

// The configuration's text; empty when it cannot be read.
std::string text_of(const std::string& path) {
    const result<open_file> file = open_path(path);
    if (!file) return {};
    result<std::string> text = read_whole(file->fd, configuration_limit);
    return text ? std::move(text.value()) : std::string();
}

// Each line's first two words, the key and its value.
daemon_configuration read_configuration(const std::string& path) {
    daemon_configuration c;
    const std::string text = text_of(path);
    constexpr std::string_view blanks = " \t\r";
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = std::string_view(text).substr(start, end - start);
        start = end + 1;
        const std::size_t key_at = line.find_first_not_of(blanks);
        if (key_at == std::string_view::npos) continue;
        const std::size_t key_end = std::min(line.find_first_of(blanks, key_at), line.size());
        const std::size_t value_at = line.find_first_not_of(blanks, key_end);
        if (value_at == std::string_view::npos) continue;
        const std::string_view key = line.substr(key_at, key_end - key_at);
        const std::string value(line.substr(value_at, line.find_first_of(blanks, value_at) - value_at));
        if (key == "LocalSocket") c.socket_path = value;
        if (key == "User") c.user = value;
        if (key == "DatabaseDirectory") c.database = value;
        if (key == "TemporaryDirectory") c.temporary_folder = value;
        if (key == "AlertExceedsMax") c.alerts_past_limits = value == "yes" || value == "true" || value == "1";
        if (key == "MaxThreads") c.max_threads = positive_number(value).value_or(c.max_threads);
        if (key == "MaxQueue") c.max_queue = positive_number(value).value_or(c.max_queue);
    }
    return c;
}

// A connect that gives up after about a second: a full backlog answers
// EAGAIN at once, a slow one is cut by the send timeout. No daemon there at
// all (no socket, or none listening) is absent.
result<handle> connect_to(const std::string& socket_path) {
    sockaddr_un address{};
    if (socket_path.size() >= sizeof address.sun_path) return failed("its socket's name is too long");
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
    handle fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return failed(std::strerror(errno));
    const timeval limit{connect_wait_ms / 1000, 0};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
    const int error = errno;
    if (error == EAGAIN || error == EINPROGRESS) return failed("it takes no connection (its queue is full)");
    return failed(error == ENOENT || error == ECONNREFUSED ? failure::kind::absent : failure::kind::error,
                  std::strerror(error));
}

bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Whether the socket's peer runs as root or as the configured user.
result<void> trusted_peer(int fd, const std::string& user) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return failed("its user cannot be told");
    if (peer.uid == 0) return {};
    const passwd* named = ::getpwnam(user.c_str());
    if (named != nullptr && named->pw_uid == peer.uid) return {};
    return failed("it runs as user " + std::to_string(peer.uid) + ", neither root nor " + user);
}

result<void> ping(int fd) {
    if (!send_all(fd, std::string_view("zPING", 6))) return failed("it took no request");
    std::string answer;
    pollfd p{fd, POLLIN, 0};
    char block[16];
    while (answer.find('\0') == std::string::npos && ::poll(&p, 1, ping_wait_ms) > 0) {
        const ssize_t n = ::recv(fd, block, sizeof block, 0);
        if (n <= 0) break;
        answer.append(block, static_cast<std::size_t>(n));
    }
    if (answer.compare(0, 4, "PONG") == 0) return {};
    return failed("it did not answer");
}

// Whether the daemon's temporary folder has room for its scans, else what it lacks.
result<void> room_in_temporary_folder(const std::string& folder) {
    const result<void> room = room_for_scans(folder);
    if (room) return room;
    return failed("temporary folder " + folder + " " + room.why());
}

}  // namespace

daemon_engine::daemon_engine(const daemon_choice& daemon, long long timeout_ms, on_verdict verdicts)
    : socket_path_(daemon.socket_path.value_or("")),
      temporary_folder_(daemon.temporary_folder),
      window_(daemon.window),
      timeout_ms_(timeout_ms),
      verdicts_(std::move(verdicts)) {}

result<void> daemon_engine::start() {
    result<handle> connected = connect_to(socket_path_);
    if (connected) socket_ = std::move(connected.value());
    if (!connected || !send_all(socket_.get(), std::string_view("zIDSESSION", 11)))
        return leave("the daemon did not take the session" + (connected ? std::string() : ": " + connected.why()));
    handle test = make_self_test_file();
    if (!test) {
        state_.trouble = "no self-test file could be made";
        return failed(state_.trouble);
    }
    self_test_id_ = last_ + 1;
    if (const result<void> sent = send_file(std::move(test), static_cast<std::size_t>(-1)); !sent) return sent;
    while (!self_test_answered_)
        if (const result<void> answered = take_replies(); !answered) return answered;
    if (state_.self_test_passed) return {};
    state_.trouble = "the daemon gave no clean verdict on the self-test file";
    return failed(state_.trouble);
}

result<void> daemon_engine::submit(handle file, std::size_t id) {
    if (const result<void> sent = send_file(std::move(file), id); !sent) return sent;
    while (asked_.size() >= window_)
        if (const result<void> answered = take_replies(); !answered) return answered;
    return {};
}

result<void> daemon_engine::finish() {
    if (!send_all(socket_.get(), std::string_view("zEND", 5))) return leave("the daemon took no more requests");
    while (!asked_.empty())
        if (const result<void> answered = take_replies(); !answered) return answered;
    return {};
}

std::vector<handed_file> daemon_engine::take_unanswered() {
    std::vector<handed_file> left = std::move(doubted_);
    doubted_.clear();
    for (auto& [number, file] : asked_) left.push_back(std::move(file));
    asked_.clear();
    return left;
}

// The file stays open here until the daemon answers for it.
result<void> daemon_engine::send_file(handle file, std::size_t id) {
    const int fd = file.get();
    asked_.emplace(++last_, handed_file{std::move(file), id});
    if (!send_all(socket_.get(), std::string_view("zFILDES", 8))) return leave("the daemon took no more files");
    char one = 0;
    if (!send_with_descriptor(socket_.get(), &one, 1, fd)) return leave("the daemon took no more files");
    return {};
}

failure daemon_engine::leave(const std::string& why) {
    if (lost_.empty()) lost_ = why;
    return failed(failure::kind::lost, lost_);
}

// Reads what the daemon answered; a failure when it is to be left (or a
// termination request came).
result<void> daemon_engine::take_replies() {
    const long long deadline = dos::host::now_ms() + timeout_ms_;
    for (;;) {
        if (termination_requested()) {
            state_.ended = true;
            return failed(failure::kind::ended, {});
        }
        const long long left = deadline - dos::host::now_ms();
        if (left <= 0) return leave("the daemon gave no answer for " + std::to_string(timeout_ms_ / 1000) + " s");
        pollfd p[2] = {{socket_.get(), POLLIN, 0}, {watch_descriptor(), POLLIN, 0}};
        if (::poll(p, 2, static_cast<int>(left)) <= 0 || p[0].revents == 0) continue;
        char block[65536];
        const ssize_t n = ::recv(socket_.get(), block, sizeof block, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return leave("the daemon closed the session");
        replies_.append(block, static_cast<std::size_t>(n));
        read_replies();
        if (doubting_) return failed(failure::kind::lost, lost_);
        return {};
    }
}

void daemon_engine::read_replies() {
    std::size_t start = 0;
    for (std::size_t end; (end = replies_.find('\0', start)) != std::string::npos; start = end + 1) {
        const auto reply = read_session_reply(std::string_view(replies_).substr(start, end - start));
        if (!reply) continue;
        const auto which = asked_.find(reply->id);
        if (which == asked_.end()) continue;
        handed_file file = std::move(which->second);
        asked_.erase(which);
        const verdict v = read_result(reply->result);
        if (reply->id != self_test_id_ && v.what == verdict::kind::clean && !room_for_scans()) {
            doubted_.push_back(std::move(file));
            continue;
        }
        if (says_out_of_memory(v.detail)) state_.out_of_memory = true;
        if (reply->id == self_test_id_) {
            self_test_answered_ = true;
            state_.self_test_passed = v.what == verdict::kind::clean;
        } else {
            verdicts_(file.id, v);
        }
    }
    replies_.erase(0, start);
}

// Whether a clean answer may be taken: libclamav answers clean for a
// file it could not make its scan folder for, so one given while the
// temporary folder is short of room is doubted, and so is every later
// one, for the front end's own engine to scan again.
bool daemon_engine::room_for_scans() {
    if (doubting_) return false;
    const result<void> room = room_in_temporary_folder(temporary_folder_);
    if (room) return true;
    doubting_ = true;
    leave("the daemon's " + room.why());
    return false;
}

daemon_choice choose_daemon(const std::string& configuration) {
    const daemon_configuration c = read_configuration(configuration);
    daemon_choice choice;
    choice.database = c.database;
    choice.temporary_folder = c.temporary_folder;
    choice.window = window_of(c);
    if (c.socket_path.empty()) return choice;
    const result<handle> connection = connect_to(c.socket_path);
    if (!connection) {
        // No daemon there at all is the usual case, and needs no word.
        if (!connection.is(failure::kind::absent)) choice.why_not = connection.why();
        return choice;
    }
    const int fd = connection->get();
    result<void> trusted = trusted_peer(fd, c.user);
    if (trusted) trusted = ping(fd);
    if (trusted && !c.alerts_past_limits)
        trusted = failed("its configuration does not alert on content past its limits");
    if (trusted)
        if (const result<void> room = room_in_temporary_folder(c.temporary_folder); !room)
            trusted = failed("its " + room.why());
    if (trusted)
        choice.socket_path = c.socket_path;
    else
        choice.why_not = trusted.why();
    return choice;
}

std::string daemon_version(const std::string& socket_path) {
    const result<handle> connection = connect_to(socket_path);
    if (!connection) return {};
    const int fd = connection->get();
    std::string answer;
    if (send_all(fd, std::string_view("zVERSION", 9))) {
        pollfd p{fd, POLLIN, 0};
        char block[256];
        while (answer.find('\0') == std::string::npos && answer.size() < 4096 && ::poll(&p, 1, ping_wait_ms) > 0) {
            const ssize_t n = ::recv(fd, block, sizeof block, 0);
            if (n <= 0) break;
            answer.append(block, static_cast<std::size_t>(n));
        }
    }
    const std::size_t end = answer.find('\0');
    return end == std::string::npos ? std::string() : answer.substr(0, end);
}

}  // namespace fprot::host
