/*
 * Sends one message with a descriptor in its control data, and reports success only when the whole
 * message went out.
 */
#include "fprot/posix/descriptor_passing.hpp"

#include <errno.h>
#include <sys/socket.h>

#include <cstring>

namespace fprot::host {

bool send_with_descriptor(int socket_fd, const void* bytes, std::size_t size, int fd) {
    iovec data{const_cast<void*>(bytes), size};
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
    std::memcpy(CMSG_DATA(header), &fd, sizeof(int));
    ssize_t n;
    // A signal before anything was sent only repeats the call. MSG_NOSIGNAL turns a closed peer
    // into an error return instead of a SIGPIPE.
    while ((n = ::sendmsg(socket_fd, &message, MSG_NOSIGNAL)) < 0 && errno == EINTR) {}
    return n == static_cast<ssize_t>(size);
}

}  // namespace fprot::host
