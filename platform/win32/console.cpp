// Standard output and error, and the direct console.
//
// The screen the programs draw is an 80x25 model of cells (code page 437
// character and PC attribute, which is the console's own attribute byte); the
// console shows it in the top left corner of its visible window, the first
// clear blanking the whole window, so that a larger window shows the screen
// and nothing garbled beside it. Before that first clear nothing is known of
// the screen and stream text simply goes to the console. Redirected stream
// text goes to its file in UTF-8, as on every other host.
#include <algorithm>

#include "platform/cp437.hpp"
#include "platform/dos.hpp"
#include "platform/screen_model.hpp"
#include "platform/stream_form.hpp"
#include "platform/win32/host.hpp"

namespace dos::host {
namespace {

constexpr std::size_t stdout_buffer_limit = 4096;

struct console_state {
    DWORD input_mode = 0;
    DWORD output_mode = 0;
    WORD attributes = screen::start_attribute;
    CONSOLE_CURSOR_INFO cursor{};
};

HANDLE out_handle = nullptr;  // standard output
HANDLE err_handle = nullptr;  // standard error
bool stdout_is_console = false;
bool stderr_is_console = false;
HANDLE input_console = nullptr;               // standard input, when it is the console
HANDLE screen_handle = INVALID_HANDLE_VALUE;  // the console's screen buffer, for direct writes
bool found_kept = false;
console_state found;
console_state before_child_state;
bool before_child_kept = false;
std::string stdout_buffer;
stream_form::stream_line stderr_line;  // redirected: its text since the last line end

screen::model model;
bool model_active = false;  // from the first clear until a program runs
COORD origin{0, 0};         // where the model's top left cell is in the screen buffer

bool is_console(HANDLE h) {
    DWORD mode;
    return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode) != 0;
}

console_state current_state() {
    console_state s;
    if (input_console != nullptr) ::GetConsoleMode(input_console, &s.input_mode);
    if (screen_handle != INVALID_HANDLE_VALUE) {
        ::GetConsoleMode(screen_handle, &s.output_mode);
        CONSOLE_SCREEN_BUFFER_INFO info;
        if (::GetConsoleScreenBufferInfo(screen_handle, &info)) s.attributes = info.wAttributes;
        ::GetConsoleCursorInfo(screen_handle, &s.cursor);
    }
    return s;
}

void apply_state(const console_state& s) {
    if (input_console != nullptr) ::SetConsoleMode(input_console, s.input_mode);
    if (screen_handle == INVALID_HANDLE_VALUE) return;
    ::SetConsoleMode(screen_handle, s.output_mode);
    ::SetConsoleTextAttribute(screen_handle, s.attributes);
    if (s.cursor.dwSize > 0) ::SetConsoleCursorInfo(screen_handle, &s.cursor);
}

void write_console(HANDLE h, std::string_view text) {
    const std::wstring w = wide(text);
    std::size_t done = 0;
    while (done < w.size()) {
        DWORD n = 0;
        if (!::WriteConsoleW(h, w.data() + done, static_cast<DWORD>(w.size() - done), &n, nullptr) || n == 0) return;
        done += n;
    }
}

void write_file(HANDLE h, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD n = 0;
        if (!::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) || n == 0) return;
        bytes.remove_prefix(n);
    }
}

COORD cell_position(int column, int row) {
    return {static_cast<SHORT>(origin.X + column), static_cast<SHORT>(origin.Y + row)};
}

// Writes the rows of the model that differ from what the console shows, and
// puts the cursor where the model has it.
void draw_model() {
    int first = screen::rows, last = -1;
    for (int r = 0; r < screen::rows; ++r)
        for (int c = 0; c < screen::columns; ++c) {
            const int i = r * screen::columns + c;
            if (!model.drawn_known[i] || model.drawn[i] != model.screen[i]) {
                first = std::min(first, r);
                last = std::max(last, r);
                break;
            }
        }
    model.pending_scroll = 0;
    if (last >= 0) {
        CHAR_INFO block[screen::columns * screen::rows];
        for (int r = first; r <= last; ++r)
            for (int c = 0; c < screen::columns; ++c) {
                const int i = r * screen::columns + c;
                CHAR_INFO& out = block[(r - first) * screen::columns + c];
                out.Char.UnicodeChar = static_cast<WCHAR>(screen::cell_glyph(model.screen[i].character));
                // The PC's blink bit is the console's bright background.
                out.Attributes = model.screen[i].attribute;
                model.drawn[i] = model.screen[i];
                model.drawn_known[i] = true;
            }
        const COORD size{screen::columns, static_cast<SHORT>(last - first + 1)};
        const COORD from{0, 0};
        const COORD top_left = cell_position(0, first);
        SMALL_RECT region{top_left.X, top_left.Y, static_cast<SHORT>(top_left.X + screen::columns - 1),
                          static_cast<SHORT>(top_left.Y + last - first)};
        ::WriteConsoleOutputW(screen_handle, block, size, from, &region);
    }
    ::SetConsoleCursorPosition(screen_handle, cell_position(model.column, model.row));
}

// Blanks the visible window and makes its top left corner the model's.
void take_window() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!::GetConsoleScreenBufferInfo(screen_handle, &info)) return;
    origin = {info.srWindow.Left, info.srWindow.Top};
    const DWORD width = static_cast<DWORD>(info.srWindow.Right - info.srWindow.Left + 1);
    for (SHORT y = info.srWindow.Top; y <= info.srWindow.Bottom; ++y) {
        DWORD n;
        const COORD at{info.srWindow.Left, y};
        ::FillConsoleOutputCharacterW(screen_handle, L' ', width, at, &n);
        ::FillConsoleOutputAttribute(screen_handle, model.attribute, width, at, &n);
    }
}

void release_model() {
    if (!model_active) return;
    model_active = false;
    ::SetConsoleTextAttribute(screen_handle, found.attributes);
}

void write_stream(HANDLE h, bool console, std::string_view text) {
    if (console && model_active) {
        screen::write_stream(model, text);
        draw_model();
        if (text.find('\a') != std::string_view::npos) write_console(screen_handle, "\a");
        return;
    }
    if (console) {
        write_console(h, text);
        return;
    }
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return;
    const std::string utf8 = cp437::to_utf8(text);
    if (h == out_handle) {
        stdout_buffer += utf8;
        if (stdout_buffer.size() >= stdout_buffer_limit) flush_output();
    } else {
        stream_form::note(stderr_line, text);
        write_file(h, utf8);
    }
}

// A move of the cursor to another row ends standard error's line there, when it is redirected.
void end_stream_row(int from_row, int to_row) {
    if (stderr_is_console || err_handle == nullptr || err_handle == INVALID_HANDLE_VALUE) return;
    write_file(err_handle, stream_form::line_end_for_move(stderr_line, from_row, to_row));
}

}  // namespace

void start_console() {
    out_handle = ::GetStdHandle(STD_OUTPUT_HANDLE);
    err_handle = ::GetStdHandle(STD_ERROR_HANDLE);
    stdout_is_console = is_console(out_handle);
    stderr_is_console = is_console(err_handle);
    const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
    input_console = is_console(in) ? in : nullptr;
    // The console itself, also with both streams redirected, as /dev/tty.
    screen_handle = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    if (!is_console(screen_handle)) {
        if (screen_handle != INVALID_HANDLE_VALUE) ::CloseHandle(screen_handle);
        screen_handle = INVALID_HANDLE_VALUE;
    }
    found = current_state();
    found_kept = true;
}

HANDLE console_input() { return input_console; }

void flush_output() {
    if (stdout_buffer.empty()) return;
    write_file(out_handle, stdout_buffer);
    stdout_buffer.clear();
}

void before_child() {
    flush_output();
    release_model();
    before_child_state = current_state();
    before_child_kept = true;
}

void after_child() {
    if (before_child_kept) apply_state(before_child_state);
    before_child_kept = false;
}

void restore_console() {
    silence_speaker();
    release_model();
    if (found_kept) apply_state(found);
}

}  // namespace dos::host

namespace dos {

void write_stdout(std::string_view text) { host::write_stream(host::out_handle, host::stdout_is_console, text); }

void write_stderr(std::string_view text) { host::write_stream(host::err_handle, host::stderr_is_console, text); }

void clear_screen() {
    host::end_stream_row(host::model.row + 1, 1);
    if (host::screen_handle == INVALID_HANDLE_VALUE) return;
    screen::clear(host::model);
    if (!host::model_active) {
        host::model_active = true;
        host::take_window();
    }
    host::model.drawn_known.fill(false);
    host::draw_model();
}

void set_cursor(int column, int row) {
    const int from_row = host::model.row + 1;
    if (!screen::set_cursor(host::model, column, row)) return;
    host::end_stream_row(from_row, row);
    if (host::screen_handle == INVALID_HANDLE_VALUE) return;
    if (host::model_active) {
        host::draw_model();
        return;
    }
    // Before the first clear: a position in the visible window.
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (::GetConsoleScreenBufferInfo(host::screen_handle, &info))
        host::origin = {info.srWindow.Left, info.srWindow.Top};
    ::SetConsoleCursorPosition(host::screen_handle, host::cell_position(column - 1, row - 1));
}

void write_direct(std::string_view text) {
    if (host::screen_handle == INVALID_HANDLE_VALUE) return;
    if (host::model_active) {
        screen::write_direct(host::model, text);
        host::draw_model();
        return;
    }
    ::SetConsoleTextAttribute(host::screen_handle, host::model.attribute);
    host::write_console(host::screen_handle, text);
    ::SetConsoleTextAttribute(host::screen_handle, host::found.attributes);
}

void set_foreground(int colour) { screen::set_foreground(host::model, colour); }

void set_background(int colour) { screen::set_background(host::model, colour); }

}  // namespace dos
