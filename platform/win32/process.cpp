// Start-up, the exit-time list and the end of the process.
#include <array>

#include "platform/dos.hpp"
#include "platform/win32/host.hpp"

#include <shellapi.h>

namespace dos::host {
namespace {

std::vector<word> words;
std::array<exit_function, 32> exit_functions{};
std::size_t exit_function_count = 0;
bool ending = false;

// A crash puts the console back as found before the system ends the process.
LONG WINAPI on_crash(EXCEPTION_POINTERS*) {
    restore_console();
    return EXCEPTION_CONTINUE_SEARCH;
}

// The words of the command line as the system splits them; the first names
// the program and is replaced by its file.
void read_words() {
    words.assign(1, word{});
    int count = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (argv == nullptr) return;
    for (int i = 1; i < count; ++i) {
        // A character with no code page 437 form shows as one '?', and makes
        // the word unusable as a name, as it would have been on the PC.
        words.push_back({cp437_marking_unknown(argv[i]), typed_form(argv[i])});
    }
    ::LocalFree(argv);
}

}  // namespace

bool process_ending() { return ending; }

void run_exit_functions() {
    ending = true;
    while (exit_function_count > 0) exit_functions[--exit_function_count]();
}

}  // namespace dos::host

namespace dos {

std::string start(int, char**) {
    ::SetUnhandledExceptionFilter(host::on_crash);
    // No message box for a failed disk access, as the PC's programs had none.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    host::start_console();
    host::read_words();
    if (std::string why = host::start_drives(); !why.empty()) return why;
    wchar_t own[MAX_PATH];
    const DWORD n = ::GetModuleFileNameW(nullptr, own, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return "the program's own file cannot be found";
    const auto own_dos = host::cp437_of(std::wstring_view(own, n));
    if (!own_dos) return "the program file " + host::cp437_marking_unknown(own) + " has a name with no DOS form";
    host::words[0].text = *own_dos;
    return {};
}

const std::vector<word>& command_words() { return host::words; }

void register_at_exit(exit_function fn, bool) {
    if (host::exit_function_count < host::exit_functions.size()) host::exit_functions[host::exit_function_count++] = fn;
}

void end_process(int code) {
    host::run_exit_functions();
    host::flush_output();
    host::restore_keyboard();
    host::restore_console();
    ::ExitProcess(static_cast<UINT>(code & 0xFF));
}

}  // namespace dos
