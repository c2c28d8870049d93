// Standard output and error, and the direct console.
//
// When the console is a terminal the platform keeps an 80x25 model of the
// screen from the first clear on, and draws the terminal from it; before that
// first clear nothing is known of the screen, so stream text simply goes to the
// terminal. Redirected stream text goes to its file as it is, in UTF-8.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include "platform/cp437.hpp"
#include "platform/dos.hpp"
#include "platform/host_paths.hpp"
#include "platform/posix/host.hpp"
#include "platform/screen_model.hpp"
#include "platform/stream_form.hpp"

namespace dos::host {
namespace {

constexpr std::size_t stdout_buffer_limit = 4096;

bool stdout_is_terminal = false;
bool stderr_is_terminal = false;
int console_fd = -2;  // -2: not looked for yet
std::string stdout_buffer;
stream_form::stream_line stderr_line;  // off a terminal: its text since the last line end

screen::model model;
bool model_active = false;  // from the first clear until a child program runs

int terminal_fd = -2;  // whose settings the keyboard guard and key reads change
termios found_settings;
bool found_settings_kept = false;
termios settings_before_child;
bool settings_before_child_kept = false;
bool modes_changed = false;  // this process changed the terminal's modes
// A program that ran may have left the terminal drawing in another character
// set, inserting, with the cursor hidden or in origin mode: until the next
// output puts back what it needs, nothing is known of it.
bool line_state_unknown = false;
bool screen_state_unknown = false;
// The console is being put back (perhaps in a signal handler): no write may
// wait or end the process then.
volatile sig_atomic_t restoring = 0;

// What text written at the cursor needs of the terminal: the ASCII character
// sets with G0 in use, no insert mode, autowrap, plain attributes, the cursor
// shown. None of it moves the cursor, so lines written after a program ran
// follow its output.
constexpr std::string_view line_drawing_state = "\x1b(B\x1b)B\x0f\x1b[4l\x1b[?7h\x1b[0m\x1b[?25h";
// What a drawing at absolute positions needs besides: no origin mode. Setting
// it moves the cursor home, so only such a drawing sends it.
constexpr std::string_view screen_drawing_state = "\x1b[?6l";

enum class output { at_cursor, placed };

// A write that blocks (a terminal held by XOFF, a pipe nobody reads) is
// broken off by a termination request, which then ends the process; while
// the process ends that way, it is given up.
void write_all_to(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            if (termination_underway() || restoring) return;
            end_if_termination_requested();
            continue;
        }
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Bytes for a terminal, with what they need of the drawing state put back
// first if a program ran since the last output of their kind.
void write_to_terminal(int fd, std::string_view bytes, output kind) {
    if (line_state_unknown) {
        line_state_unknown = false;
        write_all_to(fd, line_drawing_state);
    }
    if (kind == output::placed && screen_state_unknown) {
        screen_state_unknown = false;
        write_all_to(fd, screen_drawing_state);
    }
    write_all_to(fd, bytes);
}

void draw_model() {
    std::string out;
    screen::render_changes(model, out);
    write_to_terminal(console_terminal(), out, output::placed);
}

// Appends "ESC[row;columnH" for the model's cursor, without allocating: it
// also runs inside a signal handler.
std::size_t format_cursor(char* out) {
    auto put_number = [](char* p, int v) {
        char digits[4];
        int n = 0;
        do digits[n++] = static_cast<char>('0' + v % 10);
        while ((v /= 10) > 0);
        for (int i = 0; i < n; ++i) p[i] = digits[n - 1 - i];
        return n;
    };
    std::size_t len = 0;
    out[len++] = '\x1b';
    out[len++] = '[';
    len += put_number(out + len, model.row + 1);
    out[len++] = ';';
    len += put_number(out + len, model.column + 1);
    out[len++] = 'H';
    return len;
}

// Gives the terminal back its whole scroll region and default colours, the
// cursor where the model has it.
void release_model() {
    if (!model_active) return;
    model_active = false;
    char seq[32] = "\x1b[r\x1b[0m";
    std::size_t len = 7;
    len += format_cursor(seq + len);
    write_all_to(console_fd, std::string_view(seq, len));
}

void write_stream(int fd, bool is_terminal, std::string_view text) {
    if (is_terminal && model_active) {
        screen::write_stream(model, text);
        draw_model();
        if (text.find('\a') != std::string_view::npos) write_all_to(console_fd, "\a");
        return;
    }
    std::string utf8;
    cp437::append_utf8(utf8, text);
    if (!is_terminal) {
        if (fd == 1) {
            stdout_buffer += utf8;
            if (stdout_buffer.size() >= stdout_buffer_limit) flush_output();
        } else {
            stream_form::note(stderr_line, text);
            write_all_to(fd, utf8);
        }
        return;
    }
    write_to_terminal(fd, utf8, output::at_cursor);
}

// A move of the cursor to another row ends standard error's line there, off a terminal.
void end_stream_row(int from_row, int to_row) {
    if (!stderr_is_terminal) write_all_to(2, stream_form::line_end_for_move(stderr_line, from_row, to_row));
}

bool in_foreground(int fd) {
    const pid_t group = ::tcgetpgrp(fd);
    return group < 0 || group == ::getpgrp();
}

}  // namespace

void start_console() {
    stdout_is_terminal = ::isatty(1) == 1;
    stderr_is_terminal = ::isatty(2) == 1;
}

int console_terminal() {
    if (console_fd == -2) {
        console_fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (console_fd < 0) console_fd = stderr_is_terminal ? 2 : stdout_is_terminal ? 1 : -1;
    }
    return console_fd;
}

int keyboard_terminal() {
    if (terminal_fd == -2) terminal_fd = ::isatty(0) == 1 ? 0 : console_terminal();
    return terminal_fd;
}

void keep_terminal_settings() {
    if (found_settings_kept) return;
    const int fd = keyboard_terminal();
    if (fd >= 0 && ::tcgetattr(fd, &found_settings) == 0) {
        found_settings_kept = true;
        install_fatal_signal_handlers();
    }
}

bool set_terminal_modes(int fd, const termios& modes) {
    // From the background a change would stop the process (SIGTTOU) and
    // would change the modes under the job in the foreground: left alone.
    if (fd < 0 || !in_foreground(fd)) return false;
    if (::tcsetattr(fd, TCSANOW, &modes) != 0) return false;
    modes_changed = true;
    return true;
}

void restore_terminal_settings() {
    if (!found_settings_kept || !modes_changed) return;
    // What this process changed it puts back, also from the background.
    sigset_t ttou, before;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    ::sigprocmask(SIG_BLOCK, &ttou, &before);
    ::tcsetattr(terminal_fd, TCSANOW, &found_settings);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

void flush_output() {
    if (stdout_buffer.empty()) return;
    write_all_to(1, stdout_buffer);
    stdout_buffer.clear();
}

void before_child() {
    flush_output();
    release_model();
    const int fd = keyboard_terminal();
    settings_before_child_kept = fd >= 0 && ::tcgetattr(fd, &settings_before_child) == 0;
}

// The child may leave the terminal in any state: put back the settings it
// found, and the drawing state before the next drawing.
void after_child() {
    if (settings_before_child_kept) set_terminal_modes(terminal_fd, settings_before_child);
    line_state_unknown = true;
    screen_state_unknown = true;
}

void restore_console(bool ended_by_signal) {
    restoring = 1;
    const bool screen_in_use = model_active;
    silence_speaker();
    release_model();
    restore_terminal_settings();
    // Ended in the middle of a screen: what comes next starts below it, on a
    // line of its own.
    if (ended_by_signal && screen_in_use) write_all_to(console_fd, "\x1b[25;1H\n");
    restoring = 0;
}

}  // namespace dos::host

namespace dos {

void write_stdout(std::string_view text) { host::write_stream(1, host::stdout_is_terminal, text); }

void write_stderr(std::string_view text) { host::write_stream(2, host::stderr_is_terminal, text); }

bool host_paths::stdout_is_terminal() { return host::stdout_is_terminal; }

void clear_screen() {
    host::end_stream_row(host::model.row + 1, 1);
    const int fd = host::console_terminal();
    if (fd < 0) return;
    std::string out;
    if (!host::model_active) {
        host::install_fatal_signal_handlers();
        out += "\x1b[1;25r";
        host::model_active = true;
    }
    screen::clear(host::model);
    out += "\x1b[0m\x1b[H\x1b[2J";
    host::model.drawn.fill(screen::cell{});
    host::model.drawn_known.fill(true);
    host::model.pending_scroll = 0;
    screen::render_changes(host::model, out);
    host::write_to_terminal(fd, out, host::output::placed);
}

void set_cursor(int column, int row) {
    const int from_row = host::model.row + 1;
    if (!screen::set_cursor(host::model, column, row)) return;
    host::end_stream_row(from_row, row);
    if (host::console_terminal() < 0) return;
    if (host::model_active) {
        host::draw_model();
        return;
    }
    char seq[16];
    host::write_to_terminal(host::console_fd, std::string_view(seq, host::format_cursor(seq)), host::output::placed);
}

void write_direct(std::string_view text) {
    if (host::console_terminal() < 0) return;
    if (host::model_active) {
        screen::write_direct(host::model, text);
        host::draw_model();
        return;
    }
    std::string out = screen::sgr_for(host::model.attribute);
    cp437::append_utf8(out, text);
    out += screen::sgr_for(screen::start_attribute);
    host::write_to_terminal(host::console_fd, out, host::output::at_cursor);
}

void set_foreground(int colour) { screen::set_foreground(host::model, colour); }

void set_background(int colour) { screen::set_background(host::model, colour); }

}  // namespace dos
