// The keyboard: key reads from the console (or from redirected input), the
// keyboard hook (the system's form of taking Ctrl+C away), the BREAK flag and
// the Ctrl-C exit.
#include "platform/byte_input.hpp"
#include "platform/dos.hpp"
#include "platform/keys.hpp"
#include "platform/win32/host.hpp"

namespace dos {
namespace {

bool break_flag = false;
int (*break_handler)() = nullptr;

bool hook_installed = false;
bool ignore_flag_set = false;  // SetConsoleCtrlHandler(NULL, TRUE) by the hook
DWORD mode_before_hook = 0;
bool mode_before_hook_kept = false;

bool keyboard_taken = false;
int next_code = -1;  // second code of an extended key
int repeats_left = 0;
int repeated_code = -1;

HANDLE input_handle() { return ::GetStdHandle(STD_INPUT_HANDLE); }

void set_input_mode(DWORD mode) {
    if (const HANDLE in = host::console_input()) ::SetConsoleMode(in, mode);
}

DWORD input_mode() {
    DWORD mode = 0;
    if (const HANDLE in = host::console_input()) ::GetConsoleMode(in, &mode);
    return mode;
}

// Breaks reach the program here, in a thread of the system's: with the hook
// in force they are nothing; otherwise the program's handler decides.
BOOL WINAPI on_control(DWORD type) {
    switch (type) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            if (hook_installed) return TRUE;
            if (break_handler != nullptr && break_handler() != 0) return TRUE;
            host::restore_keyboard();
            host::restore_console();
            return FALSE;  // the system's own: the end with STATUS_CONTROL_C_EXIT
        default:
            // The console is closed, or the user logs off: put everything back.
            if (!host::process_ending()) host::run_exit_functions();
            host::restore_keyboard();
            host::restore_console();
            return FALSE;
    }
}

void watch_control_events() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    ::SetConsoleCtrlHandler(on_control, TRUE);
}

// The PC's scan code of a key that gives no character, by its virtual key.
int extended_scan_code(WORD virtual_key) {
    switch (virtual_key) {
        case VK_HOME:
            return keys::scan_home;
        case VK_UP:
            return keys::scan_up;
        case VK_PRIOR:
            return keys::scan_page_up;
        case VK_LEFT:
            return keys::scan_left;
        case VK_RIGHT:
            return keys::scan_right;
        case VK_END:
            return keys::scan_end;
        case VK_DOWN:
            return keys::scan_down;
        case VK_NEXT:
            return keys::scan_page_down;
        case VK_INSERT:
            return keys::scan_insert;
        case VK_DELETE:
            return keys::scan_delete;
        case VK_F11:
            return keys::scan_f11;
        case VK_F12:
            return keys::scan_f12;
        default:
            if (virtual_key >= VK_F1 && virtual_key <= VK_F10) return keys::scan_f1 + (virtual_key - VK_F1);
            return 0;
    }
}

// The first code of a key event, 0 and the second code for an extended key;
// -1 for an event that is no key (a release, a shift key, Ctrl+C, a character
// without a code page 437 form).
int code_of(const KEY_EVENT_RECORD& key, int& second) {
    second = -1;
    if (!key.bKeyDown) return -1;
    switch (key.wVirtualKeyCode) {
        case VK_RETURN:
            return 13;
        case VK_BACK:
            return 8;
        case VK_TAB:
            return 9;
        case VK_ESCAPE:
            return 27;  // Wine gives it no character
        default:
            break;
    }
    const wchar_t c = key.uChar.UnicodeChar;
    if (c == 0) {
        const int scan = extended_scan_code(key.wVirtualKeyCode);
        if (scan == 0) return -1;
        second = scan;
        return 0;
    }
    if (c == 3) return -1;  // Ctrl+C never becomes a key
    const auto text = host::cp437_of(std::wstring_view(&c, 1));
    if (!text || text->size() != 1) return -1;
    return static_cast<unsigned char>((*text)[0]);
}

[[noreturn]] void wait_for_ever() {
    for (;;) ::Sleep(INFINITE);
}

// One key from the console; false never (the console does not end).
int console_key() {
    const HANDLE in = host::console_input();
    for (;;) {
        INPUT_RECORD record;
        DWORD n = 0;
        if (!::ReadConsoleInputW(in, &record, 1, &n) || n == 0) wait_for_ever();
        if (record.EventType != KEY_EVENT) continue;
        int second;
        const int code = code_of(record.Event.KeyEvent, second);
        if (code < 0) continue;
        if (record.Event.KeyEvent.wRepeatCount > 1 && second < 0) {
            repeats_left = record.Event.KeyEvent.wRepeatCount - 1;
            repeated_code = code;
        }
        next_code = second;
        return code;
    }
}

// Redirected input: one more byte. A pipe that has nothing for now is waited
// for up to timeout_ms (-1: as long as it takes).
keys::byte_read read_byte(char& c, int timeout_ms) {
    const HANDLE in = input_handle();
    if (::GetFileType(in) == FILE_TYPE_PIPE && timeout_ms >= 0) {
        for (int waited = 0;; waited += 5) {
            DWORD available = 0;
            if (!::PeekNamedPipe(in, nullptr, 0, nullptr, &available, nullptr)) break;  // ended: the read says so
            if (available > 0) break;
            if (waited >= timeout_ms) return keys::byte_read::none;
            ::Sleep(5);
        }
    }
    DWORD n = 0;
    if (in == nullptr || in == INVALID_HANDLE_VALUE || !::ReadFile(in, &c, 1, &n, nullptr) || n == 0)
        return keys::byte_read::ended;
    return keys::byte_read::got;
}

keys::byte_input redirected(read_byte);

// Key mode on the console: no echo, no line input.
constexpr DWORD line_modes = ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;

}  // namespace

bool break_setting() { return break_flag; }

void set_break_setting(bool on) { break_flag = on; }

void set_break_handler(int (*handler)()) {
    break_handler = handler;
    watch_control_events();
}

void install_keyboard_hook() {
    if (hook_installed) return;
    watch_control_events();
    // Ignored Ctrl+C is handed down to every program this one starts.
    ignore_flag_set = ::SetConsoleCtrlHandler(nullptr, TRUE) != 0;
    if (host::console_input() != nullptr) {
        mode_before_hook = input_mode();
        mode_before_hook_kept = true;
        // Ctrl+C arrives as a plain key, which key reads drop.
        set_input_mode(mode_before_hook & ~DWORD{ENABLE_PROCESSED_INPUT});
    }
    hook_installed = true;
}

void remove_keyboard_hook() {
    if (!hook_installed) return;
    if (mode_before_hook_kept)
        set_input_mode((input_mode() & ~DWORD{ENABLE_PROCESSED_INPUT}) | (mode_before_hook & ENABLE_PROCESSED_INPUT));
    if (ignore_flag_set) ::SetConsoleCtrlHandler(nullptr, FALSE);
    ignore_flag_set = false;
    mode_before_hook_kept = false;
    hook_installed = false;
}

void take_keyboard() {
    if (host::console_input() == nullptr) return;
    keyboard_taken = true;
    set_input_mode(input_mode() & ~line_modes);
}

int read_key(key_wait wait) {
    if (next_code >= 0) {
        const int code = next_code;
        next_code = -1;
        return code;
    }
    if (repeats_left > 0) {
        --repeats_left;
        return repeated_code;
    }
    if (host::console_input() != nullptr) {
        const DWORD before = input_mode();
        set_input_mode(before & ~line_modes);
        if (wait == key_wait::locked) keyboard_taken = true;
        const int code = console_key();
        if (!keyboard_taken) set_input_mode(before);
        return code;
    }
    int code = keys::end_of_input_code;
    if (redirected.next_key(code, next_code)) return code;
    if (wait == key_wait::locked) wait_for_ever();
    return keys::end_of_input_code;
}

bool read_line(std::string& line) {
    if (const HANDLE in = host::console_input()) {
        const DWORD before = input_mode();
        set_input_mode(before | line_modes);
        std::wstring typed;
        for (;;) {
            wchar_t c;
            DWORD n = 0;
            if (!::ReadConsoleW(in, &c, 1, &n, nullptr) || n == 0) break;
            if (c == L'\n') break;
            if (c == L'\r' || c == 3) continue;
            typed += c;
        }
        set_input_mode(before);
        line = host::cp437_marking_unknown(typed);
        return true;
    }
    return redirected.next_line(line);
}

}  // namespace dos

namespace dos::host {

void restore_keyboard() { remove_keyboard_hook(); }

}  // namespace dos::host
