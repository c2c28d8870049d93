// The fake machine's process, console, keyboard, clock and logs.
#include <cstdio>
#include <cstdlib>

#include "platform/fake/state.hpp"

namespace dos {

// Word 0 is the program's file as given; the others are typed as they are.
std::string start(int argc, char** argv) {
    fake::machine& m = fake::the_machine();
    // Emptied first, so a second start leaves only the new words.
    m.words.clear();
    for (int i = 0; i < argc; ++i) {
        word w{argv[i]};
        if (i > 0) w.typed = w.text;
        m.words.push_back(std::move(w));
    }
    return {};
}

const std::vector<word>& command_words() { return fake::the_machine().words; }

void register_at_exit(exit_function fn, bool) { fake::the_machine().exit_list.push_back(fn); }

[[noreturn]] void end_process(int code) {
    // The list runs before the flush, so what its functions leave in stdio buffers still goes out.
    fake::run_exit_list();
    std::fflush(nullptr);
    // Only the low byte is kept: 256 ends as 0 and -1 as 255.
    std::exit(code & 0xFF);
}

int run_program(std::string_view path, const std::vector<word>& arguments) {
    const fake::program& run = fake::the_machine().run;
    // Calling an empty std::function would throw, so it is tested first.
    return run ? run(path, arguments) : -1;
}

run_lock take_run_lock(std::string_view, int) { return run_lock::taken; }
std::string run_lock_trouble() { return {}; }
void announce_scanning() {}

void system_log(std::string_view ident, log_priority priority, std::string_view text) {
    fake::the_machine().log.push_back({std::string(ident), priority, std::string(text)});
}

date get_date() { return fake::the_machine().day; }
time_of_day get_time() { return fake::the_machine().time; }

bool break_setting() { return fake::the_machine().break_on; }
void set_break_setting(bool on) { fake::the_machine().break_on = on; }
void set_break_handler(int (*)()) {}
void install_keyboard_hook() {}
void remove_keyboard_hook() {}

// The typed keys in their order; at their end a normal read gives 26, as
// at the end of redirected input. A locked read would wait for ever: no test
// may ask for one there.
int read_key(key_wait wait) {
    fake::machine& m = fake::the_machine();
    // The cast keeps codes above 127 positive: byte 0x82 gives 130, where a signed char would give
    // -126. The string stays whole; only keys_read moves, and read_line shares it.
    if (m.keys_read < m.keys.size()) return static_cast<unsigned char>(m.keys[m.keys_read++]);
    if (wait == key_wait::locked) {
        std::fputs("fake machine: a locked key read with no keys left waits for ever\n", stderr);
        std::abort();
    }
    return 26;
}

void take_keyboard() {}

bool read_line(std::string& line) {
    fake::machine& m = fake::the_machine();
    if (m.keys_read >= m.keys.size()) return false;
    const std::size_t end = m.keys.find('\r', m.keys_read);
    // With no carriage return left, end is npos and substr stops at the end of the keys. From AB,
    // a return and CD, the first call gives AB and moves keys_read to 3, the second gives CD and
    // moves it to 5, and the third returns false.
    line = m.keys.substr(m.keys_read, end - m.keys_read);
    m.keys_read = end == std::string::npos ? m.keys.size() : end + 1;
    return true;
}

void write_stdout(std::string_view text) {
    fake::the_machine().out += text;
    // The screen shows both streams in the order written, while out and err keep them apart;
    // write_direct adds to neither record.
    screen::write_stream(fake::the_machine().screen, text);
}

void write_stderr(std::string_view text) {
    fake::the_machine().err += text;
    screen::write_stream(fake::the_machine().screen, text);
}

void clear_screen() { screen::clear(fake::the_machine().screen); }
void set_cursor(int column, int row) { screen::set_cursor(fake::the_machine().screen, column, row); }
void write_direct(std::string_view text) { screen::write_direct(fake::the_machine().screen, text); }
void set_foreground(int colour) { screen::set_foreground(fake::the_machine().screen, colour); }
void set_background(int colour) { screen::set_background(fake::the_machine().screen, colour); }

void sound_on(int) {}
void sound_off() {}
// Returns at once and leaves the clock where set_clock put it.
void delay_ms(int) {}

// The hash runs on the real processor beneath the fake machine.
bool processor_has_avx2() {
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

}  // namespace dos
