// The PC services the programs ask of their machine, as plain functions.
//
// Every text that crosses this interface is code page 437, one byte a character,
// exactly as the programs' fixed texts are written; the implementation converts at
// the host's edge. The one thing that crosses it in the host's own form is a
// command word's typed bytes (struct word), which go back to the host unread.
// Paths are DOS paths ("C:\WORK\F-PROT.!LG", "LOG", "D:"), resolved by the
// implementation against its drives and per-drive current directories.
// No service ends the process except end_process and, while a termination
// request is pending, the termination points listed below; failures come back
// as results.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

// ---- Termination points ------------------------------------------------------
//
// A termination request is the host's ask that the program end now: on POSIX
// the termination signals (SIGTERM, SIGHUP and the others that would end a
// process outright). It is noted when it comes, and the process ends by it
// only at a termination point, with the exit-time list run, the output
// flushed and the console put back, so that no step is broken off in the
// middle. The PC has no such requests; on Windows a closed console window or
// a log-off is none either: the system ends the process wherever it stands,
// once the exit-time list has run (as a break does that the break handler
// does not let through, on every host: set_break_handler). The termination
// points, and only they, end the process once a request is pending:
//
//   read_key, read_line       before each wait for a byte, and when the wait
//                             is woken by a request; read_key(locked) at the
//                             end of the input waits for nothing but a request
//   delay_ms                  before the sleep, and when a request breaks it off
//   write_stdout,             when a write that waits (a terminal held by XOFF,
//   write_stderr,             a pipe nobody reads) is broken off by a request;
//   clear_screen, set_cursor, a write that does not wait is never one
//   write_direct
//   run_program               before the program is looked for, and after it
//                             has ended when a request came while it ran (the
//                             request is passed on to it first)
//   take_run_lock             before each wait for another run to let go
//   replace_file              after the write, which is whole or undone by then
//   end_process               before the exit-time list: the process ends by the
//                             request instead of with the code
//
// Every other service returns to its caller whatever is pending.

// ---- Start-up ---------------------------------------------------------------

// Maps the drives, finds the current drive and directory and the program's own
// file, and converts the command words. Called first by every program's main.
// Returns an empty text when the machine is ready, otherwise one line saying why
// not (working directory or program file on no drive); the caller writes it to
// standard error and ends with its own errorlevel.
std::string start(int argc, char** argv);

// A command word: its text in code page 437, and the word as typed, in the
// host's own form, for a program it is handed on to. A character with no code
// page 437 form is one '?' in the text (which makes the word unusable as a
// name, as on the PC), while the typed form keeps it, so that a program
// started with the word gets it exactly as the user typed it.
struct word {
    std::string text;
    // The word as the host gave it: its bytes on POSIX, its UTF-16 code units
    // on Windows (two bytes each, the low one first), the text itself on the
    // PC. Nothing for a word the program makes itself: its text is converted.
    std::optional<std::string> typed = std::nullopt;
};

// The command words: word 0 is the program's own file as a full DOS path
// (drive, directory, name), not typed; words 1 and up are the words the user
// typed, each with its typed form.
const std::vector<word>& command_words();

// The texts of words, in their order.
inline std::vector<std::string> texts_of(const std::vector<word>& words) {
    std::vector<std::string> texts;
    texts.reserve(words.size());
    for (const word& w : words) texts.push_back(w.text);
    return texts;
}

// ---- Process ------------------------------------------------------------------

using exit_function = void (*)();

// Adds a function to the exit-time list; end_process runs the list last
// registered first. From then on a termination request ends the process
// through the list too (on POSIX that costs a handler for each termination
// signal); a function that only undoes what the console's own put-back
// already covers at every end (the keyboard guard's removal: console_only)
// needs no such guard of its own.
void register_at_exit(exit_function fn, bool console_only = false);

// Runs the exit-time list, flushes the output streams, puts the console back as
// found and ends the process with the low 8 bits of code as its errorlevel.
[[noreturn]] void end_process(int code);

// Runs a program and waits for it. path is resolved as a DOS path; a name
// without extension is tried bare, then ".COM", then ".EXE", in that folder only.
// arguments[0] is not handed to the program (it names it, as on the PC); the
// others are, each as one word: its typed form where it has one, otherwise its
// text converted. The command tail is measured, and ended at an empty word, by
// the texts. Result: the exit code in the low byte, the termination type in
// the high byte (1 ended by Ctrl-C or a quit signal, 2 ended by any other
// signal), or -1 when the program could not be started (not found, not
// runnable, command tail over 126 characters).
int run_program(std::string_view path, const std::vector<word>& arguments);

// ---- Drives and directories -------------------------------------------------

// The current drive, 0 = A.
int current_drive();

// Makes drive (0 = A) current. A drive that does not exist changes nothing and
// reports nothing: read current_drive back to learn the outcome.
void select_drive(int drive);

// The current directory of the current drive, full form "C:\WORK" ("C:\" at the
// root), at most 78 characters; on MS-DOS, whose DOS may allow deeper folders,
// up to 131, which the scheduler refuses.
std::string current_directory();

// Changes the current directory of the drive the path names (the current drive
// when it names none); the current drive stays as it is. False when the path
// names no existing directory.
bool change_directory(std::string_view path);

// ---- Files --------------------------------------------------------------------

// What find-first with no attribute bits learns of a path.
enum class find_result {
    found,          // a regular file that is neither hidden nor system
    not_found,      // nothing of that name, or something else (a folder, a hidden file)
    access_denied,  // the host refused the way there: whether it exists cannot be told
};
// How the names of a path are matched: without regard to case (an exact
// match first, otherwise the first case-insensitive one in byte order), or
// only as written, which spares the host a look through a large folder.
enum class name_match { any_case, exact };
find_result find_first(std::string_view path, name_match matching = name_match::any_case);

// The read-only attribute of an existing file or directory; nothing when the
// path names nothing.
std::optional<bool> is_read_only(std::string_view path);

// Sets or clears the read-only attribute alone. False when that failed.
bool set_read_only(std::string_view path, bool read_only);

// The attributes of an existing file exactly as the host keeps them (the
// mode bits, the attribute word), to be put back bit for bit later, where
// set_read_only would change more than the one bit it was asked to undo.
struct kept_attributes {
    std::uint32_t host_bits = 0;
};
std::optional<kept_attributes> keep_attributes(std::string_view path);
bool put_back_attributes(std::string_view path, kept_attributes kept);

// An open binary file. Closed at process end if not before.
struct file {
    int handle = -1;
    std::uint64_t size = 0;  // its length when it was opened
};

// Opens an existing file for reading.
std::optional<file> open_read(std::string_view path);

// Writes the file anew with these bytes, creating it when it does not exist, so
// that a reader at any moment sees the whole old content or the whole new
// one, and a write that fails leaves the old content as it was. The file keeps
// its owner, its mode and its attributes. Fails for a file that has the
// read-only attribute, for every user alike, and for a folder; a device is
// simply written to.
bool replace_file(std::string_view path, const void* data, std::size_t size);

// Reads up to size bytes; returns how many were read (0 at the end or on error).
std::size_t read(file f, void* buffer, std::size_t size);
// The same from a position in the file, wherever the reading stands.
std::size_t read_at(file f, std::uint64_t offset, void* buffer, std::size_t size);

void close(file f);

// A file kept open, with one owner, which closes it when it goes or is reset.
class kept_file {
public:
    kept_file() = default;
    explicit kept_file(std::optional<file> f) : f_(f) {}
    kept_file(kept_file&& other) noexcept : f_(other.f_) { other.f_.reset(); }
    kept_file& operator=(kept_file&& other) noexcept {
        if (this != &other) {
            reset();
            f_ = other.f_;
            other.f_.reset();
        }
        return *this;
    }
    kept_file(const kept_file&) = delete;
    kept_file& operator=(const kept_file&) = delete;
    ~kept_file() { reset(); }

    explicit operator bool() const { return f_.has_value(); }
    const file& get() const { return *f_; }
    void reset() {
        if (f_) close(*f_);
        f_.reset();
    }

private:
    std::optional<file> f_;
};

// A regular file's whole content, mapped for reading: a look at every byte
// at once, without copying them.
struct file_view {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
};
std::optional<file_view> map_read(std::string_view path);
void unmap(file_view view);

// ---- One run at a time ------------------------------------------------------------

enum class run_lock {
    taken,                // this process holds the lock until it ends
    held_by_another_run,  // another process held it all the time waited
};

// Takes the lock of a run on the file a path names (the file need not exist):
// one process at a time holds it, and the host drops it when that process
// ends, however it ends. Waits up to wait_ms for another holder to let go,
// unless that holder has announced that it scans.
run_lock take_run_lock(std::string_view path, int wait_ms);

// Why the lock was not taken though the run goes on (a lock folder that is
// not safe, say); empty when it was taken or held by another run.
std::string run_lock_trouble();

// Tells the runs that find the lock taken that its holder scans now, so that
// they do not wait for it.
void announce_scanning();

// ---- The host's system log ---------------------------------------------------------

// How urgent an entry is, with the host's numbers for it.
enum class log_priority {
    alert = 1,    // to be acted on at once
    err = 3,      // something that should have happened did not
    warning = 4,  // to be looked at
    info = 6,     // for the record
};

// Sends one entry to the host's system log, under the ident and as a user
// program. Never waits and never fails the caller: a missing or full log loses
// the entry, and nothing else changes.
void system_log(std::string_view ident, log_priority priority, std::string_view text);

// ---- Date and time ------------------------------------------------------------

struct date {
    int year;   // 1980-2107 on the PC
    int month;  // 1-12
    int day;    // 1-31
};

struct time_of_day {
    int hour;    // 0-23
    int minute;  // 0-59
    int second;  // 0-59
};

date get_date();
time_of_day get_time();

// ---- Ctrl-Break -----------------------------------------------------------------

// The BREAK setting (extended Ctrl-Break checking), off at start.
bool break_setting();
void set_break_setting(bool on);

// Registers the Ctrl-C exit: called when a break reaches the program; a non-zero
// result lets the program go on, zero ends it.
void set_break_handler(int (*handler)());

// The keyboard hook: while installed, Ctrl+C and the other signal keys reach the
// program only as plain key codes (which key reads drop), never as a break, for the
// program and for every program it runs. Removing it puts back what installing found.
void install_keyboard_hook();
void remove_keyboard_hook();

// ---- Keyboard -------------------------------------------------------------------

enum class key_wait {
    normal,  // at the end of the input give 26 (^Z)
    locked,  // keep the keyboard taken between reads; at the end of the input block for ever
};

// One key code, without echo and without a Ctrl-C check: 0 to 255; an extended
// key gives 0 and its scan code on the next read. Ctrl+C is dropped. Blocks until
// a key is there.
int read_key(key_wait wait = key_wait::normal);

// Takes the keyboard for good, as the keyboard lock does: from now on typed keys
// wait unechoed for a key read, as in the PC's keyboard buffer, until the process
// ends and the console is put back.
void take_keyboard();

// Reads one line of text typed at standard input, without its line end; Ctrl+C is
// dropped, as by read_key. False at the end of the input.
bool read_line(std::string& line);

// ---- Output streams -------------------------------------------------------------

// Standard output: unbuffered on the console, buffered when redirected.
void write_stdout(std::string_view text);
// Standard error: unbuffered.
void write_stderr(std::string_view text);

// ---- Direct console ---------------------------------------------------------------

// Clears the screen in the current attribute and puts the cursor at (1, 1).
void clear_screen();
// Moves the cursor to (column, row), both from 1; a position off the 80x25 screen
// is ignored.
void set_cursor(int column, int row);
// Writes text at the cursor in the current attribute; the cursor advances.
void write_direct(std::string_view text);
// The current attribute: foreground 0-15 (keeps the background), background 0-7
// (keeps foreground and blink).
void set_foreground(int colour);
void set_background(int colour);

// ---- Speaker and delay --------------------------------------------------------------

void sound_on(int frequency_hz);
void sound_off();
void delay_ms(int milliseconds);

// ---- Processor ----------------------------------------------------------------------

// Whether the processor runs AVX2 instructions (the self-check's faster hash),
// asked as cheaply as the host allows. Not on the PC, whose build has a hash
// of its own.
bool processor_has_avx2();

}  // namespace dos
