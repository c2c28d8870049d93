// Keys from the BIOS (int 16h), lines from standard input, the BREAK setting
// and the Ctrl-C and Ctrl-Break vectors.
#include "platform/dos.hpp"
#include "platform/msdos/host.hpp"

extern "C" void msdos_int23_handler();
extern "C" void msdos_ignore_break();

namespace dos::host {
namespace {

constexpr int ctrl_c = 3;
constexpr int ctrl_c_vector = 0x23;
constexpr int ctrl_break_vector = 0x1B;

int (*break_handler)() = nullptr;
std::uint32_t found_23 = 0, found_1b = 0;
bool vectors_kept = false;
bool hooked = false;
int pending_scan = -1;  // the second code of an extended key

std::uint32_t far_address_of(void (*code)()) {
    return (static_cast<std::uint32_t>(msdos::code_segment()) << 16) | address(reinterpret_cast<const void*>(code));
}

void keep_vectors() {
    if (vectors_kept) return;
    found_23 = msdos::vector(ctrl_c_vector);
    found_1b = msdos::vector(ctrl_break_vector);
    vectors_kept = true;
}

std::uint32_t ctrl_c_exit() { return break_handler != nullptr ? far_address_of(msdos_int23_handler) : found_23; }

// Standard input is the console device (IOCTL: a device, the console's input).
bool stdin_is_console() {
    msdos::registers r;
    r.ax = 0x4400;
    r.bx = 0;
    msdos::dos_call(r);
    return !r.carry && (r.dx & 0x81) == 0x81;
}

}  // namespace

void restore_break_vectors() {
    if (!vectors_kept) return;
    msdos::set_vector(ctrl_c_vector, found_23);
    msdos::set_vector(ctrl_break_vector, found_1b);
}

}  // namespace dos::host

extern "C" int msdos_call_break_handler() {
    return dos::host::break_handler != nullptr ? dos::host::break_handler() : 0;
}

namespace dos {

bool break_setting() {
    msdos::registers r;
    r.ax = 0x3300;
    msdos::dos_call(r);
    return (r.dx & 0xFF) != 0;
}

void set_break_setting(bool on) {
    msdos::registers r;
    r.ax = 0x3301;
    r.dx = on ? 1 : 0;
    msdos::dos_call(r);
}

void set_break_handler(int (*handler)()) {
    host::keep_vectors();
    host::break_handler = handler;
    if (!host::hooked) msdos::set_vector(host::ctrl_c_vector, host::ctrl_c_exit());
}

// Ctrl-C and Ctrl-Break reach no break exit: the BIOS's Ctrl-Break vector and
// DOS's Ctrl-C exit both return at once, for this program and its children.
void install_keyboard_hook() {
    host::keep_vectors();
    msdos::set_vector(host::ctrl_c_vector, host::far_address_of(msdos_ignore_break));
    msdos::set_vector(host::ctrl_break_vector, host::far_address_of(msdos_ignore_break));
    host::hooked = true;
}

void remove_keyboard_hook() {
    if (!host::hooked) return;
    msdos::set_vector(host::ctrl_c_vector, host::ctrl_c_exit());
    msdos::set_vector(host::ctrl_break_vector, host::found_1b);
    host::hooked = false;
}

int read_key(key_wait) {
    if (host::pending_scan >= 0) {
        const int scan = host::pending_scan;
        host::pending_scan = -1;
        return scan;
    }
    for (;;) {
        msdos::registers r;
        r.ax = 0x0000;
        msdos::keyboard_call(r);
        const int ascii = static_cast<int>(r.ax & 0xFF);
        if (ascii == host::ctrl_c) continue;
        if (ascii == 0 || ascii == 0xE0) {
            host::pending_scan = static_cast<int>((r.ax >> 8) & 0xFF);
            return 0;
        }
        return ascii;
    }
}

// Keys wait in the BIOS's buffer until read: there is nothing to take.
void take_keyboard() {}

// From the console the line is typed at the BIOS and echoed as DOS would;
// redirected, it is read from its file.
bool read_line(std::string& line) {
    line.clear();
    if (host::stdin_is_console()) {
        for (;;) {
            const int key = read_key();
            if (key == 0) {
                read_key();
            } else if (key == '\r') {
                write_stderr("\n");
                return true;
            } else if (key == '\b') {
                if (!line.empty()) {
                    line.pop_back();
                    write_stderr("\b \b");
                }
            } else {
                line += static_cast<char>(key);
                write_stderr(std::string_view(line).substr(line.size() - 1));
            }
        }
    }
    for (;;) {
        char c;
        msdos::registers r;
        r.ax = 0x3F00;
        r.bx = 0;
        r.cx = 1;
        r.dx = host::address(&c);
        msdos::dos_call(r);
        if (r.carry || (r.ax & 0xFFFF) == 0 || c == 26) return !line.empty();
        if (c == '\n') return true;
        if (c != '\r' && c != host::ctrl_c) line += c;
    }
}

}  // namespace dos
