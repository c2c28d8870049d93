// Code page 437, the PC's character set, and its conversion to and from UTF-8.
//
// Inside the programs every text is code page 437, one byte a screen cell; the
// host speaks UTF-8. The conversion is one fixed table: bytes 0x00-0x1F and 0x7F
// stay the control characters they are (so "\n" stays a line end), 0x20-0x7E are
// ASCII, 0x80-0xFF are the PC's letters and graphics. No iconv and no locale: the
// conversion sits on the path every program run takes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace dos::cp437 {

// The Unicode character that a code page 437 byte stands for.
char32_t to_unicode(unsigned char c);

// A code page 437 text as UTF-8.
std::string to_utf8(std::string_view cp437);

// Appends a code page 437 text, as UTF-8, to out.
void append_utf8(std::string& out, std::string_view cp437);

// A UTF-8 text as code page 437; nothing when the text is not well-formed UTF-8
// or holds a character that code page 437 has no byte for.
std::optional<std::string> from_utf8(std::string_view utf8);

// A UTF-8 text as code page 437 for showing: each character that has no
// code page 437 form, and each malformed sequence, becomes one '?'.
std::string from_utf8_marking_unknown(std::string_view utf8);

// A code page 437 text for a line that shows a name: each control character
// (0x00-0x1F, 0x7F), which a terminal would act on rather than show, becomes
// one '?'.
std::string controls_marked(std::string_view cp437);

// How the UTF-8 sequence at the front of a text begins: length is the number of
// bytes its first byte announces (0 when that byte cannot begin a sequence), valid
// how many bytes from the front are well formed so far (at most length). The
// sequence is complete and well formed when valid == length > 0; valid < length
// with valid == text.size() means the text ends inside a sequence that may still
// be completed. Overlong forms, surrogates and values past U+10FFFF are not well
// formed.
struct utf8_front {
    std::size_t length;
    std::size_t valid;
};
utf8_front inspect_utf8_front(std::string_view text);

}  // namespace dos::cp437
