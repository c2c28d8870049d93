// The close behind fprot/handle.hpp on this host, for the front end and its
// engine process alike.
#include <errno.h>
#include <unistd.h>

#include "fprot/handle.hpp"

namespace fprot::host {

void close_handle(int number) noexcept {
    const int saved = errno;
    ::close(number);
    errno = saved;
}

}  // namespace fprot::host
