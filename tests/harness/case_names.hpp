// Names for the cases of parameterised tests, so that a case is listed, and
// can be picked with `ctest -R`, by what it is rather than by its bytes or its
// place in the table. GoogleTest takes letters, digits and '_' only.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace case_names {

inline bool is_name_character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// A case described by a phrase: its words and numbers joined by '_', the rest
// left out ("/D-1, today 00:01" is D_1_today_00_01).
inline std::string from_words(std::string_view phrase) {
    std::string name;
    bool gap = false;
    for (char c : phrase) {
        if (!is_name_character(c)) {
            gap = true;
            continue;
        }
        if (gap && !name.empty()) name += '_';
        gap = false;
        name += c;
    }
    return name;
}

// A sign that is no letter or digit: its name, or else its code.
inline std::string sign_name(char c) {
    static constexpr std::pair<char, const char*> named[] = {
        {'/', "slash"}, {'-', "dash"}, {'+', "plus"}, {':', "colon"}, {' ', "space"}};
    for (const auto& [sign, name] : named)
        if (sign == c) return name;
    static constexpr char hex[] = "0123456789ABCDEF";
    const auto code = static_cast<unsigned char>(c);
    return {'x', hex[code >> 4], hex[code & 0xF]};
}

// A case that is a text whose every character counts: letters and digits as
// they are, the signs between them by name ("/T-1:90" is slash_T_dash_1_colon_90).
inline std::string from_text(std::string_view text) {
    if (text.empty()) return "empty";
    std::string name;
    bool in_run = false;  // within a run of letters and digits
    for (char c : text) {
        const bool plain = is_name_character(c);
        if (!name.empty() && !(plain && in_run)) name += '_';
        name += plain ? std::string(1, c) : sign_name(c);
        in_run = plain;
    }
    return name;
}

}  // namespace case_names
