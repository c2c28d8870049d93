// The code page conversion both ways. Any code page 437 text goes to UTF-8 and
// comes back byte for byte. Any bytes taken as UTF-8: the conversion never
// fails on a well-formed text whose characters all have a code page 437 byte,
// always fails on any other, and what it gives goes back to exactly the input.
// Well-formedness is judged here by a decoder of its own (shortest form, no
// surrogates, nothing past U+10FFFF).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "fuzz/fuzz_check.hpp"
#include "platform/cp437.hpp"

namespace fuzz {
namespace {

// The characters of a well-formed UTF-8 text; nothing for any other text.
std::optional<std::vector<char32_t>> decode_utf8(std::string_view text) {
    std::vector<char32_t> out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length;
        char32_t u;
        if (lead < 0x80) {
            length = 1;
            u = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            u = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            u = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            u = lead & 0x07;
        } else {
            return std::nullopt;
        }
        if (i + length > text.size()) return std::nullopt;
        for (std::size_t k = 1; k < length; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80) return std::nullopt;
            u = u << 6 | (c & 0x3F);
        }
        static constexpr char32_t shortest[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (u < shortest[length] || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) return std::nullopt;
        out.push_back(u);
        i += length;
    }
    return out;
}

// The byte of each character, from the code page's own table of characters.
std::optional<unsigned char> code_page_byte(char32_t u) {
    static const std::unordered_map<char32_t, unsigned char> byte_of = [] {
        std::unordered_map<char32_t, unsigned char> table;
        for (int c = 0; c < 256; ++c)
            table.emplace(dos::cp437::to_unicode(static_cast<unsigned char>(c)), static_cast<unsigned char>(c));
        FUZZ_REQUIRE(table.size() == 256);  // no character stands for two bytes
        return table;
    }();
    const auto it = byte_of.find(u);
    if (it == byte_of.end()) return std::nullopt;
    return it->second;
}

void check_code_page_text(std::string_view cp437) {
    const std::string utf8 = dos::cp437::to_utf8(cp437);
    FUZZ_REQUIRE(utf8.size() >= cp437.size() && utf8.size() <= 3 * cp437.size());
    const std::optional<std::vector<char32_t>> characters = decode_utf8(utf8);
    FUZZ_REQUIRE(characters.has_value() && characters->size() == cp437.size());
    for (std::size_t i = 0; i < cp437.size(); ++i)
        FUZZ_REQUIRE((*characters)[i] == dos::cp437::to_unicode(static_cast<unsigned char>(cp437[i])));
    const std::optional<std::string> back = dos::cp437::from_utf8(utf8);
    FUZZ_REQUIRE(back.has_value() && *back == cp437);

    std::string appended = "x";
    dos::cp437::append_utf8(appended, cp437);
    FUZZ_REQUIRE(appended == "x" + utf8);
}

void check_utf8_text(std::string_view utf8) {
    const std::optional<std::string> cp437 = dos::cp437::from_utf8(utf8);

    std::optional<std::string> expected;
    if (const auto characters = decode_utf8(utf8)) {
        std::string bytes;
        bool all_found = true;
        for (const char32_t u : *characters) {
            const std::optional<unsigned char> b = code_page_byte(u);
            if (!b) {
                all_found = false;
                break;
            }
            bytes.push_back(static_cast<char>(*b));
        }
        if (all_found) expected = bytes;
    }
    FUZZ_REQUIRE(cp437.has_value() == expected.has_value());
    if (!cp437) return;
    FUZZ_REQUIRE(*cp437 == *expected);
    FUZZ_REQUIRE(dos::cp437::to_utf8(*cp437) == utf8);
}

// The front of a text as the key decoder sees it.
void check_front(std::string_view text) {
    const dos::cp437::utf8_front front = dos::cp437::inspect_utf8_front(text);
    FUZZ_REQUIRE(front.valid <= front.length && front.length <= 4);
    FUZZ_REQUIRE(front.valid <= text.size());
    if (text.empty()) FUZZ_REQUIRE(front.length == 0);
    if (front.length > 0 && front.valid == front.length)
        FUZZ_REQUIRE(decode_utf8(text.substr(0, front.length)).has_value());
    // A text that begins with a whole well-formed character has it as its front.
    for (std::size_t n = 1; n <= 4 && n <= text.size(); ++n) {
        const auto one = decode_utf8(text.substr(0, n));
        if (one && one->size() == 1) FUZZ_REQUIRE(front.length == n && front.valid == n);
    }
}

}  // namespace
}  // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace fuzz;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    check_code_page_text(input);
    check_utf8_text(input);
    check_front(input);
    return 0;
}
