// A stand-in for the front end's engine process that writes what a
// compromised engine might to its standard error: terminal controls (C0, C1
// and C1 in UTF-8), a forged line of the front end's, a line far too long,
// where its standard error leads, and a last line without its end; then it
// ends without answering.
#include <unistd.h>

#include <string>

int main() {
    std::string text = "\x1b[2J\x1b[HF-PROT: forged\rOK\x07\n";
    text +=
        "C1 \x9b"
        "31m and \xc2\x9b"
        "31m in UTF-8\n";
    text += std::string(100000, 'A') + "\n";
    char target[256] = {};
    const ssize_t n = ::readlink("/proc/self/fd/2", target, sizeof target - 1);
    text += "standard error: " + std::string(target, n > 0 ? static_cast<std::size_t>(n) : 0) + "\n";
    text += "last words";
    for (std::size_t at = 0; at < text.size();) {
        const ssize_t written = ::write(2, text.data() + at, text.size() - at);
        if (written <= 0) return 2;
        at += static_cast<std::size_t>(written);
    }
    return 2;
}
