/*
 * Runs a child on a pseudo-terminal and turns what it writes into a grid of cells held by
 * libvterm. The constructor sets up the emulator, then forks; from then on pump() is the one place
 * that takes in output and notices the child's end, and every wait is a loop around it. The const
 * readers look at the emulator as the last pump left it and convert its zero-based positions and
 * ANSI colours. Two flags carry the end of a run, reaped_ for the child and output_ended_ for the
 * terminal, and they can come in either order, so finished() wants both.
 */
#include "harness/terminal.hpp"

#include <vterm.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace e2e {

namespace {

using clock_type = std::chrono::steady_clock;
// How often a wait looks at its condition when no output comes.
constexpr int condition_look_ms = 20;

// Never negative, because poll() takes a negative time as "wait for ever". The cap keeps the value
// within int; with 90 s left it gives 60000, and the waits, being loops, simply ask again. Less
// than a whole millisecond counts as no time left.
int ms_left(clock_type::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_type::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60'000));
}

// ANSI colour order is red-green-blue in bits 0 to 2, the PC's blue-green-red.
int pc_colour(const VTermColor& colour, bool foreground) {
    if (foreground && VTERM_COLOR_IS_DEFAULT_FG(&colour)) return 7;
    if (!foreground && VTERM_COLOR_IS_DEFAULT_BG(&colour)) return 0;
    // RGB colours and palette entries from 16 up have no PC number. Below that only the low three
    // bits are reordered and the bright bit is kept: ANSI 1 (red) gives 4, ANSI 9 gives 4 + 8 =
    // 12.
    if (!VTERM_COLOR_IS_INDEXED(&colour) || colour.indexed.idx > 15) return -1;
    static constexpr int ansi_to_pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return ansi_to_pc[colour.indexed.idx & 7] + (colour.indexed.idx & 8);
}

// The characters of a cell as UTF-8; a cell never written is a blank, the
// right half of a wide character is nothing.
std::string cell_text(const VTermScreenCell& c) {
    if (c.chars[0] == static_cast<uint32_t>(-1)) return {};
    if (c.chars[0] == 0) return " ";
    std::string text;
    // A cell can hold a base character with combining marks after it; the list ends at a zero or,
    // when full, at the array's limit.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i) text += utf8(c.chars[i]);
    return text;
}

}  // namespace

// The C callbacks of libvterm; user is the terminal given at registration. They run inside calls
// into the emulator, such as the vterm_input_write() in pump(), so bells_ and cursor_visible_
// change there and no lock is needed.
struct vterm_callbacks {
    static int bell(void* user) {
        ++static_cast<terminal*>(user)->bells_;
        return 1;
    }
    static int settermprop(VTermProp prop, VTermValue* value, void* user) {
        if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<terminal*>(user)->cursor_visible_ = value->boolean != 0;
        return 1;
    }
    // Answers the terminal gives (cursor position reports and the like) go
    // back to the program, as from a real terminal.
    static void output(const char* bytes, size_t length, void* user) {
        const int fd = static_cast<terminal*>(user)->master_;
        while (length > 0) {
            const ssize_t n = ::write(fd, bytes, length);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            bytes += n;
            length -= static_cast<size_t>(n);
        }
    }
    // Static because libvterm keeps the pointer and does not copy the table; null entries are
    // events nobody here listens to.
    static constexpr VTermScreenCallbacks screen = {
        .damage = nullptr,
        .moverect = nullptr,
        .movecursor = nullptr,
        .settermprop = &settermprop,
        .bell = &bell,
        .resize = nullptr,
        .sb_pushline = nullptr,
        .sb_popline = nullptr,
    };
};

std::ostream& operator<<(std::ostream& out, const position& p) {
    return out << "(column " << p.column << ", row " << p.row << ")";
}

// The lead byte tells the length and each further byte carries six bits: U+2502 becomes E2 94 82,
// from 2, 0x14 and 2.
std::string utf8(char32_t ch) {
    std::string s;
    const auto c = static_cast<uint32_t>(ch);
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

terminal::terminal(const command& cmd) {
    vt_ = vterm_new(screen_rows, screen_columns);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, &vterm_callbacks::output, this);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_set_callbacks(screen_, &vterm_callbacks::screen, this);
    // With no alternate buffer, a program that asks for one goes on drawing on the single screen
    // the readers look at.
    vterm_screen_enable_altscreen(screen_, 0);
    vterm_screen_reset(screen_, 1);

    // Made before the fork and kept as a member, since release_child() needs it again once the
    // child has been reaped.
    plan_ = detail::plan_child(cmd);
    const detail::child_plan& plan = plan_;
    int status_pipe[2];
    // Close-on-exec makes a successful exec close the child's write end. The parent has to close
    // its own copy before it reads the start error, or the pipe would never come to its end.
    if (::pipe2(status_pipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        // With both flags set and pid_ still -1, the waits return at once and the destructor has
        // no process to kill.
        reaped_ = output_ended_ = true;
        return;
    }
    winsize size{};
    size.ws_row = screen_rows;
    size.ws_col = screen_columns;
    // forkpty makes the child a session leader with the new terminal as its
    // controlling terminal and as descriptors 0, 1 and 2.
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) detail::exec_child(plan, status_pipe[1]);
    ::close(status_pipe[1]);
    if (pid_ < 0) {
        ADD_FAILURE() << "forkpty: " << std::strerror(errno);
        ::close(status_pipe[0]);
        reaped_ = output_ended_ = true;
        return;
    }
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(master_, F_SETFL, O_NONBLOCK);
    const std::string start_error = detail::read_start_error(status_pipe[0], plan);
    ::close(status_pipe[0]);
    if (!start_error.empty()) ADD_FAILURE() << "cannot start " << cmd.program << ": " << start_error;
    // May be negative, in which case pump() falls back to short steps.
    exit_fd_ = detail::open_exit_fd(pid_);
}

terminal::~terminal() {
    if (pid_ > 0) {
        if (!reaped_) {
            detail::kill_session(pid_);
            ::kill(pid_, SIGKILL);
            int status;
            // Only an interrupted wait is repeated; the plan is released after the child is gone,
            // as in reap_if_ended(), and reaped_ keeps the two from both doing it.
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
            detail::release_child(plan_, pid_);
        } else {
            detail::kill_session(pid_);  // whatever it left running on this terminal
        }
    }
    if (exit_fd_ >= 0) ::close(exit_fd_);
    if (master_ >= 0) ::close(master_);
    vterm_free(vt_);
}

// Does its work once: waitpid() gives 0 while the child runs, and after success reaped_ blocks a
// second wait on an id the system may have given to another process. exit_fd_ goes back to -1 so
// that neither pump() nor the destructor uses the closed descriptor.
void terminal::reap_if_ended() {
    int status;
    if (reaped_ || pid_ <= 0 || ::waitpid(pid_, &status, WNOHANG) != pid_) return;
    reaped_ = true;
    status_ = from_wait_status(status);
    detail::release_child(plan_, pid_);
    if (exit_fd_ >= 0) ::close(exit_fd_);
    exit_fd_ = -1;
}

void terminal::pump(int wait_ms) {
    pollfd fds[2];
    nfds_t count = 0;
    // The master must be the first entry, as the read below looks at fds[0]. Zeroed revents mean
    // that an interrupted poll() reads nothing.
    if (!output_ended_) fds[count++] = pollfd{master_, POLLIN, 0};
    if (!reaped_ && exit_fd_ >= 0) fds[count++] = pollfd{exit_fd_, POLLIN, 0};
    // Without a pidfd the end of the program is looked for in short steps.
    if (!reaped_ && exit_fd_ < 0) wait_ms = std::min(wait_ms, 10);
    if (count > 0 && ::poll(fds, count, wait_ms) < 0 && errno != EINTR)
        ADD_FAILURE() << "poll: " << std::strerror(errno);
    if (!output_ended_ && fds[0].revents != 0) {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n > 0) {
                received_.append(buffer, static_cast<std::size_t>(n));
                // The emulator keeps its state between calls, so an escape sequence cut at the end
                // of the buffer is completed by the next read.
                vterm_input_write(vt_, buffer, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            // EIO: every descriptor of the terminal's other side is closed
            // and everything written on it has been read.
            if (n == 0 || errno != EAGAIN) output_ended_ = true;
            break;
        }
    }
    reap_if_ended();
}

void terminal::send(std::string_view keys) {
    // One deadline for all the bytes, not one for each write; a partial write just shortens keys.
    const auto deadline = clock_type::now() + default_timeout;
    while (!keys.empty()) {
        const ssize_t n = ::write(master_, keys.data(), keys.size());
        if (n > 0) {
            keys.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN && ms_left(deadline) > 0) {
            // The input queue is full: read output meanwhile, so a program
            // blocked on writing can go on to read.
            pollfd fd{master_, POLLOUT, 0};
            ::poll(&fd, 1, std::min(ms_left(deadline), 50));
            pump(0);
            continue;
        }
        ADD_FAILURE() << "typing " << keys.size() << " more bytes: " << std::strerror(errno) << describe();
        return;
    }
}

::testing::AssertionResult terminal::wait_until(const std::function<bool()>& ready, std::chrono::milliseconds timeout) {
    const auto deadline = clock_type::now() + timeout;
    pump(0);
    for (;;) {
        // Asked before the end and the deadline are looked at, so a program's last output can
        // still meet the condition, and a timeout of zero gets one look.
        if (ready()) return ::testing::AssertionSuccess();
        if (finished())
            return ::testing::AssertionFailure() << "condition not met and the program has ended" << describe();
        const int left = ms_left(deadline);
        if (left == 0)
            return ::testing::AssertionFailure()
                   << "condition not met within " << timeout.count() << " ms" << describe();
        // Looked at again in short steps too: a condition need not wait for output
        // (the terminal's modes, a file).
        pump(std::min(left, condition_look_ms));
    }
}

::testing::AssertionResult terminal::wait_for_text(std::string_view text, std::chrono::milliseconds timeout) {
    // Rows come without trailing blanks, so a text ending in a blank is found only where something
    // follows it in the row.
    auto result = wait_until([&] { return screen_text().find(text) != std::string::npos; }, timeout);
    if (!result) return ::testing::AssertionFailure() << "waiting for \"" << text << "\": " << result.message();
    return result;
}

// Two stages: first the child's end, then up to 2 s for the rest of its output, within the same
// deadline. With a 10 s timeout and an exit after 9.5 s, half a second is left for the output. The
// status is returned even if that runs out.
exit_status terminal::wait_for_exit(std::chrono::milliseconds timeout) {
    const auto deadline = clock_type::now() + timeout;
    pump(0);
    while (!reaped_) {
        const int left = ms_left(deadline);
        if (left == 0) return exit_status{-1, 0, true};
        pump(left);
    }
    // The rest of its output; short, unless something it started still
    // holds the terminal.
    const auto drain_deadline = std::min(deadline, clock_type::now() + std::chrono::seconds(2));
    while (!output_ended_ && ms_left(drain_deadline) > 0) pump(ms_left(drain_deadline));
    return status_;
}

void terminal::kill(int signal) {
    // Reaping first keeps the signal from going to an id that is no longer this child's.
    reap_if_ended();
    if (!reaped_ && pid_ > 0) ::kill(pid_, signal);
}

bool terminal::running() {
    // Takes in output as well, so the screen may change by asking.
    pump(0);
    return !reaped_;
}

screen_cell terminal::cell(int column, int row) const {
    screen_cell result;
    if (column < 1 || column > screen_columns || row < 1 || row > screen_rows) {
        ADD_FAILURE() << "no cell at " << position{column, row};
        return result;
    }
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
    // Only the first character of the cell, without combining marks; the right half of a wide
    // character is a blank here, while text_at() leaves it out.
    result.ch = (c.chars[0] == 0 || c.chars[0] == static_cast<uint32_t>(-1)) ? U' ' : static_cast<char32_t>(c.chars[0]);
    result.foreground = pc_colour(c.fg, true);
    result.background = pc_colour(c.bg, false);
    // Swapped after the conversion, because a default colour gets its number from the side it
    // stands on: the defaults 7 on 0 read as 0 on 7.
    if (c.attrs.reverse) std::swap(result.foreground, result.background);
    result.blink = c.attrs.blink != 0;
    return result;
}

std::string terminal::text_at(int column, int row, int length) const {
    std::string text;
    // The last cell is column + length - 1: from column 71, 10 cells end at 80 and pass, 11 do
    // not.
    if (column < 1 || row < 1 || row > screen_rows || length < 0 || column + length - 1 > screen_columns) {
        ADD_FAILURE() << "no " << length << " cells at " << position{column, row};
        return text;
    }
    for (int x = column; x < column + length; ++x) {
        VTermScreenCell c{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, x - 1}, &c);
        text += cell_text(c);
    }
    return text;
}

std::string terminal::row_text(int row) const {
    std::string text = text_at(1, row, screen_columns);
    // For a blank row the search gives npos, and npos + 1 wraps to 0, so the whole row is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string terminal::screen_text() const {
    std::string text;
    for (int row = 1; row <= screen_rows; ++row) text += row_text(row) + '\n';
    return text;
}

position terminal::cursor() const {
    VTermPos p{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
    return position{p.col + 1, p.row + 1};
}

termios terminal::settings() const {
    termios t{};
    // On Linux the master side reports the settings of the terminal itself.
    if (::tcgetattr(master_, &t) != 0) ADD_FAILURE() << "tcgetattr: " << std::strerror(errno);
    return t;
}

// Does not pump, so a failed wait_until() shows the very screen its condition was last tried on.
std::string terminal::describe() const {
    std::ostringstream text;
    text << "\nprogram: ";
    if (reaped_)
        text << status_;
    else
        text << "running";
    text << "; cursor at " << cursor() << "\nscreen:\n";
    for (int row = 1; row <= screen_rows; ++row) {
        char number[8];
        std::snprintf(number, sizeof number, "%2d|", row);
        text << number << row_text(row) << '\n';
    }
    return text.str();
}

}  // namespace e2e
