// A line of text for an 80-column screen: broken into lines that fit, at the
// blanks between words, so that no word is cut where the terminal would wrap.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace fprot {

inline constexpr std::size_t screen_columns = 80;

// The text with each blank where a line must break replaced by a line end;
// a word longer than a whole line stands alone on its own.
std::string wrapped(std::string_view text, std::size_t columns = screen_columns);

}  // namespace fprot
