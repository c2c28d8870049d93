// The test tool run inside DOSBox beside the programs under test:
//   DOSTEST RUN NAME [K=hhhh,hhhh...] PROG ...
//                             puts the BIOS key words (hex, scan code high) in the key
//                             buffer, runs PROG with standard output and error in NAME.OUT,
//                             its errorlevel (termination type high) in NAME.EL and the
//                             BIOS ticks it took in NAME.TIC; a program that waits for a
//                             key no longer there ends with 254. A word "~" is handed
//                             on as an empty word.
//   DOSTEST SCREEN NAME [K=...] PROG ... runs PROG on the console; NAME.SCR gets the text
//                             screen (4000 bytes) and NAME.CUR the cursor (column, row
//                             from 0) as it waited for a key that was not there
//                             (errorlevel 254), or as it ended
//   DOSTEST ... RESIDENT=n, MEMORY=NAME, TAIL=NAME ...  as a scanner (scanner_roles.hpp)
#include <string>

#include "platform/dos.hpp"
#include "platform/msdos/runtime/machine.hpp"
#include "tests/msdos/tool/scanner_roles.hpp"
#include "tests/msdos/tool/tool_files.hpp"

extern "C" {
void dostest_key_hook();
unsigned char dostest_screen[4000];
unsigned short dostest_cursor;  // column low, row high, from 0
unsigned char dostest_screen_taken;
}

namespace {

using dostest::handle_of;
using dostest::write_file;

int duplicate(int handle) {
    msdos::registers r;
    r.ax = 0x4500;
    r.bx = static_cast<std::uint32_t>(handle);
    msdos::dos_call(r);
    return static_cast<int>(r.ax & 0xFFFF);
}

void force(int from, int onto) {
    msdos::registers r;
    r.ax = 0x4600;
    r.bx = static_cast<std::uint32_t>(from);
    r.cx = static_cast<std::uint32_t>(onto);
    msdos::dos_call(r);
}

// A program's vectors that DOS does not put back when it ends.
struct kept_vectors {
    std::uint32_t break_vector = msdos::vector(0x1B), keyboard = msdos::vector(0x16);
    void restore() const {
        msdos::set_vector(0x1B, break_vector);
        msdos::set_vector(0x16, keyboard);
    }
};

// The words as the program gets them; "~" stands for an empty word, which
// the command line cannot hold.
int run(const std::vector<std::string>& words, std::size_t first) {
    std::vector<dos::word> arguments;
    for (std::size_t i = first; i < words.size(); ++i) arguments.push_back({words[i] == "~" ? "" : words[i]});
    return dos::run_program(words[first], arguments);
}

// The BIOS tick count (about 18.2 a second), which rolls over at midnight.
std::uint32_t bios_ticks() { return msdos::far_read32(0x40, 0x6C); }
constexpr std::uint32_t ticks_a_day = 0x1800B0;

std::uint32_t ticks_since(std::uint32_t start) {
    const std::uint32_t now = bios_ticks();
    return now >= start ? now - start : now + ticks_a_day - start;
}

void write_errorlevel(const std::string& name, int level) {
    const std::string text = std::to_string(level) + "\r\n";
    write_file(name + ".EL", text.data(), text.size());
}

// "K=hhhh,hhhh": each key word into the BIOS buffer (15 at most fit).
void put_keys(std::string_view word) {
    std::uint32_t key = 0;
    for (std::size_t i = 2; i <= word.size(); ++i) {
        if (i == word.size() || word[i] == ',') {
            msdos::registers r;
            r.ax = 0x0500;
            r.cx = key;
            msdos::keyboard_call(r);
            key = 0;
            continue;
        }
        const char c = word[i];
        key = key * 16 + static_cast<std::uint32_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
}

// The program's words, after the keys they are to find.
std::size_t program_word(const std::vector<std::string>& words) {
    if (words[3].starts_with("K=")) {
        put_keys(words[3]);
        return 4;
    }
    return 3;
}

// From here on a program that asks the BIOS for a key when none is left
// ends with errorlevel 254 and its screen kept (key_hook.S).
void hook_keyboard(const kept_vectors& kept) {
    msdos::registers r;
    r.ax = 0x3400;  // the InDOS flag's address in ES:BX
    std::uint16_t es;
    asm volatile("push %%es\n\tint $0x21\n\tmov %%es, %1\n\tpop %%es" : "+a"(r.ax), "=r"(es), "=b"(r.bx) : : "memory");
    asm volatile("mov %%ds, %%cs:dostest_data" ::: "memory");
    const std::uint32_t indos = (static_cast<std::uint32_t>(es) << 16) | (r.bx & 0xFFFF);
    const std::uint32_t old16 = kept.keyboard;
    asm volatile("movl %0, %%cs:dostest_old_16\n\tmovl %1, %%cs:dostest_indos" : : "r"(old16), "r"(indos) : "memory");
    msdos::set_vector(0x16, (static_cast<std::uint32_t>(msdos::code_segment()) << 16) |
                                static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&dostest_key_hook)));
}

void run_redirected(const std::vector<std::string>& words) {
    const int out = handle_of(words[2] + ".OUT", true);
    const int saved_out = duplicate(1), saved_err = duplicate(2);
    force(out, 1);
    force(out, 2);
    const kept_vectors kept;
    hook_keyboard(kept);
    const std::size_t first = program_word(words);
    const std::uint32_t started = bios_ticks();
    const int level = run(words, first);
    const std::uint32_t ticks = ticks_since(started);
    kept.restore();
    force(saved_out, 1);
    force(saved_err, 2);
    dos::close(dos::file{out, 0});
    write_errorlevel(words[2], level);
    write_file(words[2] + ".TIC", std::to_string(ticks) + "\r\n");
}

void run_on_screen(const std::vector<std::string>& words) {
    const kept_vectors kept;
    hook_keyboard(kept);
    const int level = run(words, program_word(words));
    kept.restore();
    if (!dostest_screen_taken) {
        for (std::uint32_t i = 0; i < 4000; ++i) dostest_screen[i] = msdos::far_read8(0xB800, i);
        dostest_cursor = msdos::far_read16(0x40, 0x50);
    }
    write_file(words[2] + ".SCR", dostest_screen, sizeof dostest_screen);
    write_file(words[2] + ".CUR", &dostest_cursor, sizeof dostest_cursor);
    write_errorlevel(words[2], level);
}

}  // namespace

int main(int argc, char** argv) {
    dos::start(argc, argv);
    const std::vector<std::string> words = dos::texts_of(dos::command_words());
    if (words.size() >= 4 && words[1] == "RUN") {
        run_redirected(words);
        return 0;
    }
    if (words.size() >= 4 && words[1] == "SCREEN") {
        run_on_screen(words);
        return 0;
    }
    if (dostest::act_as_scanner(words)) return 0;
    dos::write_stderr("usage: DOSTEST RUN|SCREEN NAME [K=hhhh,...] PROG ARGS...\n");
    return 0;
}
