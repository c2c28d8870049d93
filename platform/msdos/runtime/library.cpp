// The few C library functions the compiler and the C++ library call.
#include <cstddef>

extern "C" {

// Copies upwards one byte at a time, so a destination that starts inside the source's later bytes
// would read what was just written; memmove handles that case.
void* memcpy(void* to, const void* from, std::size_t n) {
    auto* d = static_cast<unsigned char*>(to);
    const auto* s = static_cast<const unsigned char*>(from);
    while (n-- > 0) *d++ = *s++;
    return to;
}

void* memmove(void* to, const void* from, std::size_t n) {
    auto* d = static_cast<unsigned char*>(to);
    const auto* s = static_cast<const unsigned char*>(from);
    // The direction keeps overlapping source bytes unread until copied: moving 3 bytes from offset
    // 0 to 1 must start with the last one.
    if (d < s) {
        while (n-- > 0) *d++ = *s++;
    } else {
        while (n-- > 0) d[n] = s[n];
    }
    return to;
}

void* memset(void* to, int value, std::size_t n) {
    auto* d = static_cast<unsigned char*>(to);
    while (n-- > 0) *d++ = static_cast<unsigned char>(value);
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
