// Code page 437 <-> UTF-8 by fixed tables, built at compile time from one
// 256-entry table of Unicode characters.
#include "platform/cp437.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

namespace dos::cp437 {

namespace {

// The upper half of the code page: letters, Greek, box drawing, blocks, maths.
constexpr std::array<char16_t, 128> upper_half = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80 Çüéâäàåç
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88 êëèïîìÄÅ
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90 ÉæÆôöòûù
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98 ÿÖÜ¢£¥₧ƒ
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0 áíóúñÑªº
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8 ¿⌐¬½¼¡«»
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0 ░▒▓│┤╡╢╖
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8 ╕╣║╗╝╜╛┐
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0 └┴┬├─┼╞╟
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8 ╚╔╩╦╠═╬╧
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0 ╨╤╥╙╘╒╓╫
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8 ╪┘┌█▄▌▐▀
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0 αßΓπΣσµτ
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8 ΦΘΩδ∞φε∩
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0 ≡±≥≤⌠⌡÷≈
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8 °∙·√ⁿ²■ NBSP
};

// Bytes 0x00-0x7F stand for themselves: controls stay controls, ASCII stays ASCII.
constexpr std::array<char32_t, 256> unicode_of = [] {
    std::array<char32_t, 256> table{};
    for (int c = 0; c < 128; ++c) table[c] = static_cast<char32_t>(c);
    for (int c = 0; c < 128; ++c) table[128 + c] = upper_half[c];
    return table;
}();

// Each byte's UTF-8 form, ready to copy: every character of the code page lies
// in the Basic Multilingual Plane, so three bytes suffice.
struct utf8_form {
    char bytes[3];
    unsigned char length;
};

constexpr std::array<utf8_form, 256> utf8_of = [] {
    std::array<utf8_form, 256> table{};
    for (int c = 0; c < 256; ++c) {
        const char32_t u = unicode_of[c];
        utf8_form& f = table[c];
        if (u < 0x80) {
            f = {{static_cast<char>(u), 0, 0}, 1};
        } else if (u < 0x800) {
            f = {{static_cast<char>(0xC0 | (u >> 6)), static_cast<char>(0x80 | (u & 0x3F)), 0}, 2};
        } else {
            f = {{static_cast<char>(0xE0 | (u >> 12)), static_cast<char>(0x80 | ((u >> 6) & 0x3F)),
                  static_cast<char>(0x80 | (u & 0x3F))},
                 3};
        }
    }
    return table;
}();

// The upper half again, ordered by Unicode character, for the way back.
struct reverse_entry {
    char32_t unicode;
    unsigned char byte;
};

constexpr std::array<reverse_entry, 128> byte_of = [] {
    std::array<reverse_entry, 128> table{};
    for (int c = 0; c < 128; ++c) table[c] = {upper_half[c], static_cast<unsigned char>(128 + c)};
    std::sort(table.begin(), table.end(),
              [](const reverse_entry& a, const reverse_entry& b) { return a.unicode < b.unicode; });
    return table;
}();

static_assert(
    [] {
        for (std::size_t i = 1; i < byte_of.size(); ++i)
            if (byte_of[i - 1].unicode >= byte_of[i].unicode) return false;
        return byte_of[0].unicode >= 0x80;
    }(),
    "the upper half maps 128 distinct non-ASCII characters");

std::optional<unsigned char> byte_for(char32_t u) {
    const auto it = std::lower_bound(byte_of.begin(), byte_of.end(), u,
                                     [](const reverse_entry& e, char32_t v) { return e.unicode < v; });
    if (it == byte_of.end() || it->unicode != u) return std::nullopt;
    return it->byte;
}

}  // namespace

char32_t to_unicode(unsigned char c) { return unicode_of[c]; }

void append_utf8(std::string& out, std::string_view cp437) {
    std::size_t size = 0;
    for (const char ch : cp437) size += utf8_of[static_cast<unsigned char>(ch)].length;
    const std::size_t start = out.size();
    out.resize(start + size);
    char* p = out.data() + start;
    for (const char ch : cp437) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            *p++ = ch;
            continue;
        }
        const utf8_form& f = utf8_of[c];
        p[0] = f.bytes[0];
        p[1] = f.bytes[1];
        if (f.length == 3) p[2] = f.bytes[2];
        p += f.length;
    }
}

std::string to_utf8(std::string_view cp437) {
    std::string out;
    append_utf8(out, cp437);
    return out;
}

utf8_front inspect_utf8_front(std::string_view text) {
    if (text.empty()) return {0, 0};
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) return {1, 1};
    // The well-formed ranges of the byte after the lead: the narrower ones rule
    // out overlong forms (E0, F0), surrogates (ED) and values past U+10FFFF (F4).
    std::size_t length;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0xC2) {
        return {0, 0};  // a continuation byte, or an overlong two-byte lead
    } else if (lead < 0xE0) {
        length = 2;
    } else if (lead < 0xF0) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead < 0xF5) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {0, 0};
    }
    std::size_t valid = 1;
    while (valid < length && valid < text.size()) {
        const auto c = static_cast<unsigned char>(text[valid]);
        if (c < low || c > high) break;
        low = 0x80;
        high = 0xBF;
        ++valid;
    }
    return {length, valid};
}

namespace {

// The conversion both forms share: a character without a code page 437 form,
// or a malformed sequence (its longest well-formed start, or one byte), is
// either the end (nothing) or one '?'.
std::optional<std::string> convert_from_utf8(std::string_view utf8, bool mark_unknown) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            out.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        const utf8_front front = inspect_utf8_front(utf8.substr(i));
        std::optional<unsigned char> byte;
        // Four-byte sequences lie beyond the Basic Multilingual Plane, where the
        // code page has nothing.
        if (front.length != 0 && front.valid == front.length && front.length < 4) {
            const auto b1 = static_cast<unsigned char>(utf8[i + 1]);
            char32_t u;
            if (front.length == 2) {
                u = (char32_t{lead} & 0x1F) << 6 | (b1 & 0x3F);
            } else {
                const auto b2 = static_cast<unsigned char>(utf8[i + 2]);
                u = (char32_t{lead} & 0x0F) << 12 | (char32_t{b1} & 0x3F) << 6 | (b2 & 0x3F);
            }
            byte = byte_for(u);
        }
        if (!byte && !mark_unknown) return std::nullopt;
        out.push_back(byte ? static_cast<char>(*byte) : '?');
        i += front.valid == front.length && front.length > 0 ? front.length : std::max<std::size_t>(front.valid, 1);
    }
    return out;
}

}  // namespace

std::optional<std::string> from_utf8(std::string_view utf8) { return convert_from_utf8(utf8, false); }

std::string from_utf8_marking_unknown(std::string_view utf8) { return *convert_from_utf8(utf8, true); }

std::string controls_marked(std::string_view cp437) {
    std::string text(cp437);
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return text;
}

}  // namespace dos::cp437
