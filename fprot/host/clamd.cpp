// The ClamAV daemon over its local socket: each file opened here, with the
// user's own rights, and passed to the daemon by descriptor (FILDES), several
// at a time in one session (IDSESSION), whose replies come as the daemon's
// threads finish them.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <unordered_map>

#include "fprot/host/engine.hpp"
#include "fprot/host/termination.hpp"

namespace fprot::host {
namespace {

// Requests in flight at once: enough to keep the daemon's threads busy, well
// below its queue.
constexpr std::size_t window = 16;
constexpr int answer_wait_ms = 500;

int connect_to(const std::string& socket_path) {
    sockaddr_un address{};
    if (socket_path.size() >= sizeof address.sun_path) return -1;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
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

// "zFILDES\0", then the descriptor, with the one byte a message that
// carries one must hold.
bool send_descriptor(int socket_fd, int file_fd) {
    if (!send_all(socket_fd, std::string_view("zFILDES", 8))) return false;
    char dummy = 0;
    iovec data{&dummy, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &file_fd, sizeof(int));
    ssize_t n;
    while ((n = ::sendmsg(socket_fd, &message, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    return n == 1;
}

}  // namespace

std::optional<std::string> answering_daemon(const std::string& configuration) {
    std::ifstream conf(configuration);
    std::string socket_path;
    for (std::string line; std::getline(conf, line);) {
        std::istringstream words(line);
        std::string key, value;
        if (words >> key >> value && key == "LocalSocket") socket_path = value;
    }
    if (socket_path.empty()) return std::nullopt;
    const int fd = connect_to(socket_path);
    if (fd < 0) return std::nullopt;
    std::string answer;
    if (send_all(fd, std::string_view("zPING", 6))) {
        pollfd p{fd, POLLIN, 0};
        char block[16];
        while (answer.find('\0') == std::string::npos && ::poll(&p, 1, answer_wait_ms) > 0) {
            const ssize_t n = ::recv(fd, block, sizeof block, 0);
            if (n <= 0) break;
            answer.append(block, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    if (answer.compare(0, 4, "PONG") != 0) return std::nullopt;
    return socket_path;
}

engine_run scan_with_daemon(const std::string& socket_path, const std::string& self_test,
                            const std::vector<std::string>& files, const on_verdict& report) {
    engine_run run;
    const int fd = connect_to(socket_path);
    if (fd < 0 || !send_all(fd, std::string_view("zIDSESSION", 11))) {
        if (fd >= 0) ::close(fd);
        run.trouble = "the daemon at " + socket_path + " did not take the session";
        return run;
    }
    // Request number (from 1, in the order sent) -> file; files.size() is the self-test.
    std::unordered_map<long, std::size_t> asked;
    long last_id = 0;
    std::string replies;
    bool connection_lost = false;

    auto give = [&](std::size_t i, const verdict& v) {
        if (says_out_of_memory(v.detail)) run.out_of_memory = true;
        if (i == files.size())
            run.self_test_passed = v.what == verdict::kind::clean;
        else
            report(i, v);
    };
    // Reads what the daemon has answered; waits up to wait_ms for it.
    auto take_replies = [&](int wait_ms) {
        pollfd p[2] = {{fd, POLLIN, 0}, {watch_descriptor(), POLLIN, 0}};
        if (::poll(p, 2, wait_ms) <= 0 || p[0].revents == 0) return;
        char block[65536];
        const ssize_t n = ::recv(fd, block, sizeof block, 0);
        if (n <= 0) {
            connection_lost = true;
            return;
        }
        replies.append(block, static_cast<std::size_t>(n));
        std::size_t start = 0;
        for (std::size_t end; (end = replies.find('\0', start)) != std::string::npos; start = end + 1) {
            const auto reply = read_session_reply(std::string_view(replies).substr(start, end - start));
            if (!reply) continue;
            const auto which = asked.find(reply->id);
            if (which == asked.end()) continue;
            give(which->second, read_result(reply->result));
            asked.erase(which);
        }
        replies.erase(0, start);
    };

    for (std::size_t i = 0; i <= files.size() && !connection_lost; ++i) {
        if ((run.ended_by = termination_seen()) != 0) break;
        const std::string& path = i == 0 ? self_test : files[i - 1];
        const std::size_t file = i == 0 ? files.size() : i - 1;
        const int file_fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (file_fd < 0) {
            give(file, {errno == EACCES ? verdict::kind::unreadable : verdict::kind::error, std::strerror(errno)});
            continue;
        }
        const bool sent = send_descriptor(fd, file_fd);
        ::close(file_fd);
        if (!sent) {
            connection_lost = true;
            give(file, {verdict::kind::error, "the daemon took no more files"});
            break;
        }
        asked.emplace(++last_id, file);
        while (asked.size() >= window && !connection_lost && termination_seen() == 0) take_replies(-1);
    }
    if (run.ended_by == 0) run.ended_by = termination_seen();
    if (run.ended_by == 0 && !connection_lost) {
        send_all(fd, std::string_view("zEND", 5));
        while (!asked.empty() && !connection_lost && (run.ended_by = termination_seen()) == 0) take_replies(-1);
    }
    ::close(fd);
    // What the daemon never answered was not scanned.
    if (run.ended_by == 0)
        for (const auto& [id, file] : asked) give(file, {verdict::kind::error, "the daemon gave no verdict"});
    if (!run.self_test_passed && run.trouble.empty()) run.trouble = "the daemon gave no verdict on the self-test file";
    return run;
}

}  // namespace fprot::host
