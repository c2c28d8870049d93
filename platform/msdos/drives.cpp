// Drives and their current directories: DOS keeps them.
#include "platform/dos.hpp"
#include "platform/msdos/host.hpp"

namespace dos {

int current_drive() {
    msdos::registers r;
    r.ax = 0x1900;
    msdos::dos_call(r);
    return static_cast<int>(r.ax & 0xFF);
}

void select_drive(int drive) {
    msdos::registers r;
    r.ax = 0x0E00;
    r.dx = static_cast<std::uint32_t>(drive & 0xFF);
    msdos::dos_call(r);
}

// DOS writes the path from the root and a NUL: 64 bytes at most by the book,
// more where DOSBox, a network redirector or another DOS allow deeper
// folders. A reply that fills the buffer without its NUL is kept whole, too
// long for any path the scheduler keeps, which refuses it (202).
std::string current_directory() {
    const int drive = current_drive();
    char buffer[128] = {};
    msdos::registers r;
    r.ax = 0x4700;
    r.dx = static_cast<std::uint32_t>(drive + 1);
    r.si = host::address(buffer);
    msdos::dos_call(r);
    std::string path{static_cast<char>('A' + drive), ':', '\\'};
    const std::string_view reply(buffer, sizeof buffer);
    if (!r.carry) path += reply.substr(0, reply.find('\0'));
    return path;
}

bool change_directory(std::string_view path) {
    const std::string name = host::asciiz(path);
    msdos::registers r;
    r.ax = 0x3B00;
    r.dx = host::address(name.data());
    msdos::dos_call(r);
    return !r.carry;
}

}  // namespace dos
