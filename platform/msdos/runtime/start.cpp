// The C++ side of the start-up: the program's memory shrunk to its two
// segments, the constructors run, the command tail split into words, main
// called; and what the C++ library expects of its runtime, which here ends
// the program.
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "platform/dos.hpp"
#include "platform/msdos/runtime/heap.hpp"
#include "platform/msdos/runtime/machine.hpp"

int main(int argc, char** argv);

extern "C" {
std::uint16_t msdos_psp_segment;
void* __dso_handle;
using constructor = void (*)();
extern constructor init_array_start[];
extern constructor init_array_end[];
}

namespace {

// The code segment and all 64 KB of the data segment (the usage texts at its top).
constexpr std::uintptr_t whole_data_segment = 0x10000;
constexpr int max_words = 64;
char tail[128];
char* words[max_words + 1];

// The command tail at PSP:0081h, split at blanks and tabs; word 0 is left
// empty here (the platform finds the program's file).
int split_tail() {
    const unsigned length = msdos::far_read8(msdos_psp_segment, 0x80);
    unsigned n = 0;
    for (; n < length && n < sizeof tail - 1; ++n) {
        const char c = static_cast<char>(msdos::far_read8(msdos_psp_segment, 0x81 + n));
        if (c == '\r') break;
        tail[n] = c;
    }
    tail[n] = '\0';
    int count = 0;
    words[count++] = tail + n;  // an empty text
    for (unsigned i = 0; i < n && count < max_words;) {
        while (i < n && (tail[i] == ' ' || tail[i] == '\t')) tail[i++] = '\0';
        if (i == n) break;
        words[count++] = tail + i;
        while (i < n && tail[i] != ' ' && tail[i] != '\t') ++i;
    }
    for (unsigned i = 0; i < n; ++i)
        if (tail[i] == '\t') tail[i] = '\0';
    words[count] = nullptr;
    return count;
}

}  // namespace

namespace msdos {

void fail(const char* what) {
    std::string_view text(what);
    dos::write_stderr(text);
    dos::write_stderr("\n");
    dos::end_process(255);
}

}  // namespace msdos

extern "C" [[noreturn]] void msdos_main() {
    msdos::end_block_at(whole_data_segment);
    for (constructor* c = init_array_start; c != init_array_end; ++c) (*c)();
    const int argc = split_tail();
    dos::end_process(main(argc, words));
}

extern "C" {
int __cxa_atexit(void (*)(void*), void*, void*) { return 0; }  // nothing to destroy: DOS frees the memory
void __cxa_pure_virtual() { msdos::fail("pure virtual call"); }
[[noreturn]] void abort() { msdos::fail("abort"); }
}

namespace std {
[[noreturn]] void __throw_bad_alloc() { msdos::fail("out of memory"); }
[[noreturn]] void __throw_bad_array_new_length() { msdos::fail("out of memory"); }
[[noreturn]] void __throw_length_error(const char* what) { msdos::fail(what); }
[[noreturn]] void __throw_logic_error(const char* what) { msdos::fail(what); }
[[noreturn]] void __throw_out_of_range(const char* what) { msdos::fail(what); }
[[noreturn]] void __throw_invalid_argument(const char* what) { msdos::fail(what); }
[[noreturn]] void __throw_out_of_range_fmt(const char* what, ...) { msdos::fail(what); }
}  // namespace std
