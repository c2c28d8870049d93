// Between the programs' code page 437 and the system's UTF-16, through the
// suite's own table (by way of UTF-8): no code page of the system is used.
#include "platform/cp437.hpp"
#include "platform/win32/host.hpp"

namespace dos::host {

// Goes by way of UTF-8, sizing the result with a first call and filling it with a second.
std::wstring wide(std::string_view cp437_text) {
    const std::string utf8 = cp437::to_utf8(cp437_text);
    // MultiByteToWideChar treats a length of zero as an error, so empty text is answered before
    // it.
    if (utf8.empty()) return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string utf8_of(std::wstring_view text) {
    if (text.empty()) return {};
    const int n =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// Gives no value where the text has no code page 437 form; cp437_marking_unknown is for text that
// must be shown regardless.
std::optional<std::string> cp437_of(std::wstring_view text) { return cp437::from_utf8(utf8_of(text)); }

std::string cp437_marking_unknown(std::wstring_view text) { return cp437::from_utf8_marking_unknown(utf8_of(text)); }

// Keeps each UTF-16 unit as two bytes, low byte first, so even a character that code page 437
// lacks survives: 0x0416 becomes 0x16, 0x04.
std::string typed_form(std::wstring_view text) {
    std::string units;
    for (const wchar_t unit : text) {
        units += static_cast<char>(unit & 0xFF);
        units += static_cast<char>((unit >> 8) & 0xFF);
    }
    return units;
}

std::wstring from_typed_form(std::string_view units) {
    std::wstring text;
    // A last byte without its partner is dropped: five bytes give two units, and one byte gives
    // none.
    for (std::size_t i = 0; i + 1 < units.size(); i += 2)
        text += static_cast<wchar_t>(static_cast<unsigned char>(units[i]) |
                                     (static_cast<unsigned char>(units[i + 1]) << 8));
    return text;
}

}  // namespace dos::host
