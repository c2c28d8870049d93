#include "harness/system_log_sink.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "harness/scratch.hpp"

namespace e2e {
namespace fs = std::filesystem;

// "<13>Jan  2 03:04:05 prog[42]: hi" gives facility 1 and severity 5 (13 = 1 * 8 + 5), the
// 15-character stamp, ident "prog", pid 42 and text "hi".
std::optional<log_datagram> parse_log_datagram(const std::string& datagram) {
    log_datagram d;
    if (datagram.size() < 3 || datagram[0] != '<') return std::nullopt;
    const std::size_t close = datagram.find('>');
    // The ">" must be at index 2 or later, so "<>" is refused before its empty number is
    // converted.
    if (close == std::string::npos || close < 2) return std::nullopt;
    const int pri = std::stoi(datagram.substr(1, close - 1));
    d.facility = pri / 8;
    d.severity = pri % 8;
    constexpr std::size_t stamp_size = 15;  // "Mmm dd hh:mm:ss"
    if (datagram.size() < close + 1 + stamp_size + 1 || datagram[close + 1 + stamp_size] != ' ') return std::nullopt;
    d.stamp = datagram.substr(close + 1, stamp_size);
    const std::size_t ident_at = close + 1 + stamp_size + 1;
    const std::size_t open = datagram.find('[', ident_at);
    // The first "]: " ends the header; later ones belong to the text.
    const std::size_t end = datagram.find("]: ", ident_at);
    if (open == std::string::npos || end == std::string::npos || end < open) return std::nullopt;
    d.ident = datagram.substr(ident_at, open - ident_at);
    d.pid = static_cast<pid_t>(std::stol(datagram.substr(open + 1, end - open - 1)));
    d.text = datagram.substr(end + 3);
    return d;
}

system_log_sink::system_log_sink(const std::string& folder) : dev_(folder) {
    make_dirs(dev_);
    // The host's /dev entry by entry: the same devices, terminals and links.
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator("/dev", ec)) {
        const std::string name = e.path().filename();
        // This name is kept free for the socket bound below.
        if (name == "log") continue;
        const std::string mirror = dev_ + "/" + name;
        const fs::file_status status = e.symlink_status();
        if (fs::is_symlink(status)) {
            fs::create_symlink(fs::read_symlink(e.path()), mirror, ec);
            continue;
        }
        // A bind mount needs a target of the same kind: a folder for a folder, and an empty file
        // for a device or anything else.
        if (fs::is_directory(status))
            fs::create_directory(mirror, ec);
        else
            ::close(::open(mirror.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        mounts_.push_back({e.path(), mirror});
    }
    if (ec) ADD_FAILURE() << "reading /dev: " << ec.message();

    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string log = dev_ + "/log";
    if (log.size() >= sizeof address.sun_path) ADD_FAILURE() << "socket path too long: " << log;
    // The address starts zeroed and the last byte is never written, so the path stays terminated.
    std::strncpy(address.sun_path, log.c_str(), sizeof address.sun_path - 1);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        ADD_FAILURE() << "binding " << log << ": " << std::strerror(errno);
    ::chmod(log.c_str(), 0666);  // every user may log
    // Must come last: once the folder covers /dev, the host's entries named as sources above could
    // no longer be reached by those paths.
    mounts_.push_back({dev_, "/dev"});
}

system_log_sink::~system_log_sink() {
    if (fd_ >= 0) ::close(fd_);
}

const std::vector<std::string>& system_log_sink::datagrams() {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        // Less than 0 normally means the queue is empty; 0 is an empty datagram and is kept.
        if (n < 0) break;
        received_.emplace_back(buffer, static_cast<std::size_t>(n));
    }
    return received_;
}

const std::vector<std::string>& system_log_sink::wait_for(std::size_t count, std::chrono::milliseconds timeout) {
    // A timeout is not recorded as a failure, so the caller has to check how many datagrams came.
    eventually([&] { return datagrams().size() >= count; }, timeout);
    return received_;
}

bool system_log_sink::fill_up() {
    sockaddr_un address{};
    socklen_t size = sizeof address;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) return false;
    const int sender = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const std::string filler(512, 'x');
    bool full = false;
    // Sends without reading until EAGAIN reports a full queue, with a bound on the attempts. The
    // fillers stay queued, and a later datagrams() returns them.
    for (int i = 0; i < 100000 && !full; ++i)
        full = ::sendto(sender, filler.data(), filler.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&address),
                        size) < 0 &&
               errno == EAGAIN;
    ::close(sender);
    return full;
}

}  // namespace e2e
