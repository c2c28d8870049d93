// The few C library functions the compiler and the C++ library call; the
// copies and fills as string instructions, the fastest form on the PC.
#include <cstddef>

extern "C" {

void* memcpy(void* to, const void* from, std::size_t n) {
    void* d = to;
    asm volatile("rep movsb" : "+D"(d), "+S"(from), "+c"(n) : : "memory");
    return to;
}

// Backwards (direction flag set) where the copy's end overlaps its source.
void* memmove(void* to, const void* from, std::size_t n) {
    if (to <= from || n == 0) return memcpy(to, from, n);
    auto* d = static_cast<unsigned char*>(to) + n - 1;
    const auto* s = static_cast<const unsigned char*>(from) + n - 1;
    asm volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(n) : : "memory");
    return to;
}

void* memset(void* to, int value, std::size_t n) {
    void* d = to;
    asm volatile("rep stosb" : "+D"(d), "+c"(n) : "a"(value) : "memory");
    return to;
}

int memcmp(const void* a, const void* b, std::size_t n) {
    const auto* x = static_cast<const unsigned char*>(a);
    const auto* y = static_cast<const unsigned char*>(b);
    // Bytes compare as unsigned, so 0x80 sorts after 0x7F; a length of 0 counts as equal.
    for (; n > 0; --n, ++x, ++y)
        if (*x != *y) return *x < *y ? -1 : 1;
    return 0;
}

void* memchr(const void* p, int value, std::size_t n) {
    const auto* s = static_cast<const unsigned char*>(p);
    for (; n > 0; --n, ++s)
        if (*s == static_cast<unsigned char>(value)) return const_cast<unsigned char*>(s);
    return nullptr;
}

std::size_t strlen(const char* s) {
    std::size_t n = 0;
    while (s[n] != '\0') ++n;
    return n;
}

}  // extern "C"
