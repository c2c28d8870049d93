// What the processor can do, as the C library's loader found it at start:
// the compiler's own check asks the processor again at every start, and on
// a virtual machine each question is a trap to the hypervisor.
#include "platform/dos.hpp"

#if defined(__GLIBC__) && (defined(__x86_64__) || defined(__i386__))
// The header is written for C: its inline functions return _Bool, which
// clang's C++ does not know (g++ takes it as an extension).
#if defined(__clang__)
#define _Bool bool
#endif
#include <sys/platform/x86.h>
#undef _Bool
#endif

namespace dos {

bool processor_has_avx2() {
#if defined(__GLIBC__) && (defined(__x86_64__) || defined(__i386__))
    return CPU_FEATURE_ACTIVE(AVX2);
#elif defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

}  // namespace dos
