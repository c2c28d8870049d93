// The integrity hash's inner loop built for processors with AVX2: the check
// hashes the whole program file at every start, and this halves its work.
// Only the accumulation differs by instruction set; the result is the same.
#if defined(__x86_64__)
#define XXH_INLINE_ALL
#include <xxhash.h>

#include <cstddef>

namespace cadensav::avx2 {

void hash_update(XXH3_state_t* state, const void* data, std::size_t size) { XXH3_128bits_update(state, data, size); }

}  // namespace cadensav::avx2
#endif
