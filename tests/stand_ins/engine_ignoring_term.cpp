// A stand-in for the front end's engine process that ignores SIGTERM and
// never answers: it writes its process id to the file STAND_IN_RECORD names
// and then waits until something stronger ends it.
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

int main() {
    ::signal(SIGTERM, SIG_IGN);
    const char* record = ::getenv("STAND_IN_RECORD");
    if (record == nullptr) return 2;
    // Written beside and renamed, so that a reader sees the whole number or none.
    char temporary[4096];
    ::snprintf(temporary, sizeof temporary, "%s.new", record);
    const int fd = ::open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return 2;
    char text[32];
    const int n = ::snprintf(text, sizeof text, "%d\n", static_cast<int>(::getpid()));
    if (::write(fd, text, static_cast<size_t>(n)) != n || ::close(fd) != 0 || ::rename(temporary, record) != 0)
        return 2;
    for (;;) ::pause();
}
