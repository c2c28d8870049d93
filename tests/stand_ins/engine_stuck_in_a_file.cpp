// A stand-in for the front end's engine process that speaks its protocol
// and gets stuck in any file that begins with "STUCK": it answers every
// other file clean, one at a time, and once stuck answers nothing more. It
// starts a child in its own process group first, which sleeps, and writes
// that child's process id to the file STAND_IN_RECORD names (appending one
// line for each engine started).
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "fprot/posix/engine_messages.hpp"

namespace {

namespace messages = fprot::engine_messages;

void reply(messages::request_id id, char kind, const char* detail) {
    char packet[64];
    std::memcpy(packet, &id, sizeof id);
    packet[sizeof id] = kind;
    const std::size_t length = std::strlen(detail);
    std::memcpy(packet + sizeof id + 1, detail, length);
    ::send(messages::socket_fd, packet, sizeof id + 1 + length, MSG_NOSIGNAL);
}

}  // namespace

int main() {
    const pid_t child = ::fork();
    if (child == 0) {
        for (;;) ::pause();
    }
    if (const char* record = ::getenv("STAND_IN_RECORD")) {
        const int fd = ::open(record, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::dprintf(fd, "%d\n", static_cast<int>(child));
            ::close(fd);
        }
    }
    reply(0, messages::ready, "0 0");
    for (;;) {
        messages::request_id id = 0;
        iovec data{&id, sizeof id};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
        msghdr message{};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        if (::recvmsg(messages::socket_fd, &message, 0) <= 0) return 0;
        int file = -1;
        if (cmsghdr* h = CMSG_FIRSTHDR(&message); h != nullptr && h->cmsg_type == SCM_RIGHTS)
            std::memcpy(&file, CMSG_DATA(h), sizeof file);
        char head[5] = {};
        const bool stuck = file >= 0 && ::pread(file, head, sizeof head, 0) == 5 && std::memcmp(head, "STUCK", 5) == 0;
        if (file >= 0) ::close(file);
        if (stuck)
            for (;;) ::pause();
        reply(id, messages::clean, "");
    }
}
