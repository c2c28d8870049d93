// One message over a local socket with an open descriptor attached
// (SCM_RIGHTS): how files reach an engine, by the descriptor the front end
// checked, never by a name looked up again.
#pragma once

#include <cstddef>

namespace fprot::host {

bool send_with_descriptor(int socket_fd, const void* bytes, std::size_t size, int fd);

}  // namespace fprot::host
