// A program in an 80x25 pseudo-terminal whose output is read back through a
// terminal emulator (libvterm), so a test sees each cell as a person would.
//
// Columns and rows count from 1, as on the PC screen. Colours are PC colour
// numbers (0 black, 1 blue, ... 7 light grey, 8-15 the bright ones); the
// terminal's default foreground reads as 7 and its default background as 0.
// Output is read only inside send() and the waits: wait before looking.
#pragma once

#include "harness/process.hpp"

#include <gtest/gtest.h>

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace e2e {

inline constexpr int screen_columns = 80;
inline constexpr int screen_rows = 25;

struct position {
    int column = 0;
    int row = 0;
    friend bool operator==(const position&, const position&) = default;
};
std::ostream& operator<<(std::ostream& out, const position& p);

struct screen_cell {
    char32_t ch = U' ';  // a cell never written reads as a blank
    int foreground = 7;  // PC colour number, -1 for a colour no PC has
    int background = 0;
    bool blink = false;
};

// UTF-8 form of one character.
std::string utf8(char32_t ch);

class terminal {
public:
    // Starts the program as session leader with the terminal as its
    // controlling terminal (so /dev/tty works) and as standard input, output
    // and error. The terminal starts in cooked mode: ECHO, ICANON, ISIG on.
    explicit terminal(const command& cmd);
    // Kills the program (SIGKILL) and its session if still running, and reaps it.
    ~terminal();
    terminal(const terminal&) = delete;
    terminal& operator=(const terminal&) = delete;

    // Types the bytes: "x", "\r" for Enter, "\x1b[A" for Up, "\x03" for Ctrl+C.
    void send(std::string_view keys);

    // Success as soon as the UTF-8 text stands anywhere on the screen (within
    // one row); a failure shows the screen. Gives up early when the program
    // has ended and all its output is read.
    ::testing::AssertionResult wait_for_text(std::string_view text,
                                             std::chrono::milliseconds timeout = default_timeout);
    ::testing::AssertionResult wait_until(const std::function<bool()>& ready,
                                          std::chrono::milliseconds timeout = default_timeout);
    // How it ended, with all its output read; timed_out (and still running) if it did not end in time.
    exit_status wait_for_exit(std::chrono::milliseconds timeout = default_timeout);
    void kill(int signal);
    bool running();
    pid_t pid() const { return pid_; }

    screen_cell cell(int column, int row) const;
    char32_t char_at(int column, int row) const { return cell(column, row).ch; }
    int foreground(int column, int row) const { return cell(column, row).foreground; }
    int background(int column, int row) const { return cell(column, row).background; }
    // `length` cells from (column, row) as UTF-8, blanks kept.
    std::string text_at(int column, int row, int length) const;
    // The row as UTF-8, trailing blanks dropped.
    std::string row_text(int row) const;
    // All rows, each as row_text() followed by '\n'.
    std::string screen_text() const;
    position cursor() const;
    bool cursor_visible() const { return cursor_visible_; }

    int bells() const { return bells_; }
    const std::string& received() const { return received_; }  // every byte the program wrote
    // The terminal's settings as they are now, also after the program ended.
    termios settings() const;

private:
    // Waits up to `wait_ms` for output or the end of the program, then takes in what is there.
    void pump(int wait_ms);
    void reap_if_ended();
    bool finished() const { return reaped_ && output_ended_; }
    std::string describe() const;

    friend struct vterm_callbacks;

    detail::child_plan plan_;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    int master_ = -1;
    int exit_fd_ = -1;
    pid_t pid_ = -1;
    bool reaped_ = false;
    bool output_ended_ = false;
    exit_status status_{};
    int bells_ = 0;
    bool cursor_visible_ = true;
    std::string received_;
};

}  // namespace e2e
