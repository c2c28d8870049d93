// A line of the front end's report in its two forms: as the screen shows it,
// where no character of a name may act on the terminal, and as the report
// file keeps it, where every name is exact and can be told from any other.
#pragma once

#include <string>
#include <string_view>

namespace fprot {

struct report_line {
    std::string shown;  // code page 437: a control character, or one without a code page form, is a '?'
    std::string exact;  // UTF-8, escaped as escaped() says

    // A fixed text of the program's own (ASCII).
    report_line& text(std::string_view fixed);
    // A word the user typed, as the platform gives it (code page 437).
    report_line& typed(std::string_view cp437);
    // A text from the host or the engine (UTF-8 bytes), such as a signature's name.
    report_line& host_text(std::string_view utf8);
    // A file or folder: its DOS path, or its host path where no drive holds it.
    report_line& name(const std::string& host_path);
};

// The report file's form of a text: each byte of a control character (C0,
// DEL, C1), of a bidirectional control (U+202A-U+202E, U+2066-U+2069) and of
// what is no well-formed UTF-8, and each '%', becomes %XX (upper-case hex);
// inside a name a backslash does too, so that it cannot pass for the DOS
// separator. Everything else stays as it is.
enum class escaping { text, name };
std::string escaped(std::string_view utf8, escaping as);

}  // namespace fprot
