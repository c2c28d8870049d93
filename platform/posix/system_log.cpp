// The system log on a POSIX host: one datagram to /dev/log in the form the
// syslog daemons and journald read ("<PRI>Mmm dd hh:mm:ss ident[pid]: text").
// Not through syslog(3): its send blocks while the log's queue is full, and a
// run must not wait for the log.
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/cp437.hpp"
#include "platform/dos.hpp"
#include "platform/posix/owned_fd.hpp"

namespace dos {
namespace {

constexpr const char* log_socket = "/dev/log";
constexpr int facility_user = 1;

// The header up to the ident: priority and local time.
std::string entry_header(log_priority priority) {
    char header[48];
    const time_t now = ::time(nullptr);
    tm local{};
    ::localtime_r(&now, &local);
    const int pri = facility_user * 8 + static_cast<int>(priority);
    const int n = std::snprintf(header, sizeof header, "<%d>", pri);
    const std::size_t stamp = std::strftime(header + n, sizeof header - n, "%b %e %H:%M:%S ", &local);
    return std::string(header, n + stamp);
}

// One line whatever the text holds: a control character would end the entry
// or start a forged one in a log read as lines.
std::string one_line(std::string_view cp437_text) {
    std::string line = cp437::to_utf8(cp437_text);
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return line;
}

}  // namespace

void system_log(std::string_view ident, log_priority priority, std::string_view text) {
    std::string entry = entry_header(priority);
    entry.append(ident);
    entry += '[' + std::to_string(::getpid()) + "]: ";
    entry += one_line(text);

    const host::owned_fd fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) return;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, log_socket);
    // Lost when there is no log or its queue is full: never waited for.
    (void)::sendto(fd.get(), entry.data(), entry.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                   reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

}  // namespace dos
