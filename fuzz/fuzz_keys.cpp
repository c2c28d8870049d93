// The key decoder on any bytes, fed as a terminal delivers them: all at once,
// a byte at a time (as the key read takes them) and in chunks of varying size,
// with and without the pause after which an unfinished key is given up. Every
// call uses at least one byte and no more than it was given when it says
// complete, uses none when it asks for more, and gives only codes a PC key
// read gives (a plain code other than 0, Ctrl+C, LF and DEL; or 0 and a known
// scan code). Without pauses the keys do not depend on how the bytes were cut,
// and plain printable ASCII comes through as it is.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.hpp"
#include "platform/keys.hpp"

namespace fuzz {
namespace {

using dos::keys::decoded_key;

bool known_scan_code(int scan) {
    switch (scan) {
        case 3:  // Ctrl+@
        case 71:
        case 72:
        case 73:
        case 75:
        case 77:
        case 79:
        case 80:
        case 81:
        case 82:
        case 83:
        case 133:
        case 134:
            return true;
        default:
            return scan >= 59 && scan <= 68;
    }
}

decoded_key checked_decode(std::string_view input, bool more_may_follow) {
    const decoded_key k = dos::keys::decode_key(input, more_may_follow);
    if (!k.complete) {
        FUZZ_REQUIRE(more_may_follow);
        FUZZ_REQUIRE(k.consumed == 0 && k.count == 0);
        return k;
    }
    FUZZ_REQUIRE(k.consumed >= 1 && k.consumed <= input.size());
    FUZZ_REQUIRE(k.count >= 0 && k.count <= 2);
    if (k.count == 1) {
        const int c = k.codes[0];
        FUZZ_REQUIRE(c >= 1 && c <= 255 && c != 3 && c != 10 && c != 127);
    }
    if (k.count == 2) FUZZ_REQUIRE(k.codes[0] == 0 && known_scan_code(k.codes[1]));
    return k;
}

// Decodes what is pending as far as it goes; with more_may_follow false
// (a pause, or the end of the input) everything pending is used up.
void drain(std::string& pending, bool more_may_follow, std::vector<int>& codes) {
    while (!pending.empty()) {
        const decoded_key k = checked_decode(pending, more_may_follow);
        if (!k.complete) return;
        for (int i = 0; i < k.count; ++i) codes.push_back(k.codes[i]);
        pending.erase(0, k.consumed);
    }
}

// A small generator for chunk sizes and pauses, seeded from the input so that
// each input is cut its own way, the same way on every run.
struct cutter {
    uint32_t state;
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};

uint32_t seed_of(std::string_view input) {
    uint32_t h = 2166136261u;
    for (const char c : input) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h | 1u;
}

// The keys of the input fed in pieces of 1 to max_piece bytes (0: the whole
// input in one piece); with pauses, some pieces are followed by a pause.
std::vector<int> feed(std::string_view input, std::size_t max_piece, bool pauses) {
    cutter cut{seed_of(input)};
    std::vector<int> codes;
    std::string pending;
    std::size_t at = 0;
    while (at < input.size()) {
        const std::size_t piece = max_piece == 0 ? input.size() : 1 + cut.next() % max_piece;
        pending.append(input.substr(at, piece));
        at += piece;
        drain(pending, true, codes);
        if (pauses && cut.next() % 4 == 0) drain(pending, false, codes);
    }
    drain(pending, false, codes);
    FUZZ_REQUIRE(pending.empty());
    return codes;
}

}  // namespace
}  // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace fuzz;
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const std::vector<int> at_once = feed(input, 0, false);
    const std::vector<int> byte_by_byte = feed(input, 1, false);
    const std::vector<int> in_pieces = feed(input, 8, false);
    FUZZ_REQUIRE(byte_by_byte == at_once);
    FUZZ_REQUIRE(in_pieces == at_once);
    feed(input, 8, true);

    bool printable = true;
    for (const char c : input) printable = printable && c >= 0x20 && c <= 0x7E;
    if (printable) FUZZ_REQUIRE(at_once == std::vector<int>(input.begin(), input.end()));
    return 0;
}
