// What the processor can do, for the self-check's faster hash.
#include "platform/dos.hpp"

namespace dos {

bool processor_has_avx2() {
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

}  // namespace dos
