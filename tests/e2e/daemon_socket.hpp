// The socket side of the tests' own daemons: a listening local socket, and
// a client's bytes read with the descriptors it passed along closed.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace e2e {

// Listening on path, or -1.
inline int listen_on_socket(const std::string& path, int backlog) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, backlog) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// As recv(); each descriptor that came with the bytes is closed.
inline ssize_t receive_closing_descriptors(int c, char* block, std::size_t size) {
    alignas(cmsghdr) char control[CMSG_SPACE(16 * sizeof(int))];
    iovec data{block, size};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(c, &message, 0);
    if (n <= 0) return n;
    for (cmsghdr* h = CMSG_FIRSTHDR(&message); h != nullptr; h = CMSG_NXTHDR(&message, h))
        for (std::size_t i = 0; i < (h->cmsg_len - CMSG_LEN(0)) / sizeof(int); ++i)
            ::close(reinterpret_cast<int*>(CMSG_DATA(h))[i]);
    return n;
}

}  // namespace e2e
