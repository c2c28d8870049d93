// Start-up, the exit-time list, the end of the program and running a child.
#include <array>

#include "platform/dos.hpp"
#include "platform/dos_path.hpp"
#include "platform/msdos/host.hpp"
#include "platform/msdos/runtime/heap.hpp"

// In assembly (start.S), its arguments on the stack.
extern "C" __attribute__((regparm(0))) int msdos_exec(const char* path, void* parameter_block);

namespace dos::host {
namespace {

// What the heap may still need once a child has run (the panels, the log's
// stamp: 300 bytes measured) above what it uses as the child starts. The
// memory above goes to the child, and a child that stays resident keeps it.
constexpr std::size_t heap_after_child = 2048;

std::vector<word> words;
std::array<exit_function, 32> exit_functions{};
std::size_t exit_function_count = 0;

// The program's own full path: after the environment's last string (a double
// NUL) and a count word.
std::string own_path() {
    const std::uint16_t environment = far_read16(msdos_psp_segment, 0x2C);
    std::uint32_t at = 0;
    while (at < 0x8000 && (far_read8(environment, at) != 0 || far_read8(environment, at + 1) != 0)) ++at;
    at += 4;
    std::string path;
    for (char c; path.size() < 128 && (c = static_cast<char>(far_read8(environment, at))) != '\0'; ++at) path += c;
    return path;
}

bool exists(const std::string& path) {
    const std::string name = asciiz(path);
    registers r;
    r.ax = 0x4300;
    r.dx = address(name.data());
    dos_call(r);
    return !r.carry && (r.cx & 0x10) == 0;
}

// The file that runs for path: as named, or with .COM, then .EXE, when the
// name has no extension.
std::optional<std::string> program_file(std::string_view path) {
    const std::string named(path);
    const std::size_t name_start = named.find_last_of("\\/:") + 1;
    if (named.find('.', name_start) != std::string::npos) return exists(named) ? std::optional(named) : std::nullopt;
    for (const char* extension : {"", ".COM", ".EXE"})
        if (exists(named + extension)) return named + extension;
    return std::nullopt;
}

// EXEC loads a file without an MZ header as a .COM program, whatever its
// name: a batch file or a text file would run as machine code and hang the
// PC. So only a .COM name or an MZ header is started.
bool runnable(const std::string& file) {
    if (dos::path::upper_case(file).ends_with(".COM")) return true;
    const auto f = dos::open_read(file);
    if (!f) return false;
    char magic[2] = {};
    const bool mz = dos::read(*f, magic, sizeof magic) == sizeof magic && magic[0] == 'M' && magic[1] == 'Z';
    dos::close(*f);
    return mz;
}

// The command tail: the words after the first, each after one blank, up to
// an empty word, as on the other hosts. Typed or made, a word is its text on
// the PC.
std::string command_tail(const std::vector<word>& arguments) {
    std::string tail;
    for (std::size_t i = 1; i < arguments.size() && !arguments[i].text.empty(); ++i) tail += " " + arguments[i].text;
    return tail;
}

// EXEC's parameter block: inherit the environment, the tail, two blank FCBs.
struct [[gnu::packed]] exec_parameters {
    std::uint16_t environment;
    std::uint16_t tail_offset, tail_segment;
    std::uint16_t fcb1_offset, fcb1_segment;
    std::uint16_t fcb2_offset, fcb2_segment;
};

}  // namespace
}  // namespace dos::host

namespace dos {

std::string start(int argc, char** argv) {
    // The PC's command tail is code page 437 already: typed and text are one.
    host::words.clear();
    host::words.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i) host::words.push_back({argv[i], std::string(argv[i])});
    host::words[0] = word{host::own_path()};
    return {};
}

const std::vector<word>& command_words() { return host::words; }

void register_at_exit(exit_function fn, bool) {
    if (host::exit_function_count < host::exit_functions.size()) host::exit_functions[host::exit_function_count++] = fn;
}

void end_process(int code) {
    while (host::exit_function_count > 0) host::exit_functions[--host::exit_function_count]();
    host::restore_break_vectors();
    msdos::registers r;
    r.ax = 0x4C00 | (code & 0xFF);
    msdos::dos_call(r);
    __builtin_unreachable();
}

int run_program(std::string_view path, const std::vector<word>& arguments) {
    const auto file = host::program_file(path);
    if (!file || !host::runnable(*file)) return -1;
    const std::string tail = host::command_tail(arguments);
    if (tail.size() > 126) return -1;
    static char tail_block[128];
    static char blank_fcb[16 + 21];
    tail_block[0] = static_cast<char>(tail.size());
    tail.copy(tail_block + 1, tail.size());
    tail_block[1 + tail.size()] = '\r';
    for (std::size_t i = 1; i < 12; ++i) blank_fcb[i] = ' ';
    const std::uint16_t ds = msdos::data_segment();
    host::exec_parameters block{0,  static_cast<std::uint16_t>(host::address(tail_block)),
                                ds, static_cast<std::uint16_t>(host::address(blank_fcb)),
                                ds, static_cast<std::uint16_t>(host::address(blank_fcb)),
                                ds};
    const std::string name = host::asciiz(*file);
    msdos::give_back_unused_memory(host::heap_after_child);
    if (msdos_exec(name.data(), &block) != 0) return -1;
    // The child's return code, with how it ended in the high byte: 0 normal,
    // 1 Ctrl-C, 2 critical error, 3 resident.
    msdos::registers r;
    r.ax = 0x4D00;
    msdos::dos_call(r);
    return static_cast<int>(r.ax & 0xFFFF);
}

}  // namespace dos
