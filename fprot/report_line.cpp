/*
 * Builds a line in two forms side by side: each method adds to both shown and exact and returns
 * the line, so that calls can be chained. The screen form replaces what it cannot show and so
 * loses it; the exact form goes through escaped(), which keeps every byte recoverable.
 */
#include "fprot/report_line.hpp"

#include "fprot/host.hpp"
#include "platform/cp437.hpp"

namespace fprot {
namespace {

void append_percent(std::string& out, std::string_view bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += '%';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
}

// A well-formed sequence that a terminal or a text view acts on rather than
// shows: a C1 control or a bidirectional one.
bool is_control_sequence(std::string_view s) {
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    // U+0080 to U+009F are the bytes C2 80 to C2 9F; the caller passes only well-formed sequences,
    // so no lower bound is needed.
    if (s.size() == 2) return at(0) == 0xC2 && at(1) < 0xA0;
    if (s.size() == 3 && at(0) == 0xE2 && at(1) == 0x80) return at(2) >= 0xAA && at(2) <= 0xAE;
    if (s.size() == 3 && at(0) == 0xE2 && at(1) == 0x81) return at(2) >= 0xA6 && at(2) <= 0xA9;
    return false;
}

std::string shown_host_text(std::string_view utf8) {
    return dos::cp437::controls_marked(dos::cp437::from_utf8_marking_unknown(utf8));
}

}  // namespace

std::string escaped(std::string_view utf8, escaping as) {
    std::string out;
    while (!utf8.empty()) {
        const dos::cp437::utf8_front front = dos::cp437::inspect_utf8_front(utf8);
        if (front.length == 0 || front.valid < front.length) {
            // Only one byte is taken, so that a good character right after a broken start is still
            // read as itself.
            append_percent(out, utf8.substr(0, 1));  // no part of a well-formed sequence
            utf8.remove_prefix(1);
            continue;
        }
        const std::string_view one = utf8.substr(0, front.length);
        const auto c = static_cast<unsigned char>(one[0]);
        // The '%' has to be escaped too: a file really named "%1B" becomes "%251B" and cannot be
        // taken for an escape character, which becomes "%1B".
        if ((one.size() == 1 && (c < 0x20 || c == 0x7F || c == '%' || (c == '\\' && as == escaping::name))) ||
            is_control_sequence(one))
            append_percent(out, one);
        else
            out += one;
        utf8.remove_prefix(front.length);
    }
    return out;
}

// Goes into both forms unescaped, so text from outside belongs in typed(), host_text() or name().
report_line& report_line::text(std::string_view fixed) {
    shown += fixed;
    exact += fixed;
    return *this;
}

report_line& report_line::typed(std::string_view cp437) {
    shown += dos::cp437::controls_marked(cp437);
    exact += escaped(dos::cp437::to_utf8(cp437), escaping::text);
    return *this;
}

report_line& report_line::host_text(std::string_view utf8) {
    shown += shown_host_text(utf8);
    exact += escaped(utf8, escaping::text);
    return *this;
}

report_line& report_line::name(const std::string& host_path) {
    shown += host::shown_name(host_path).value_or(shown_host_text(host_path));
    const auto on_drive = host::exact_name_of(host_path);
    if (!on_drive) {
        exact += escaped(host_path, escaping::text);
        return *this;
    }
    // Drive 2 with the names DOS and A.TXT gives C:\DOS\A.TXT; with no names it stays C:\, the
    // root. Each name is escaped by itself, so the only bare backslashes are the separators added
    // here.
    exact += static_cast<char>('A' + on_drive->drive);
    exact += ":\\";
    for (std::size_t i = 0; i < on_drive->names.size(); ++i) {
        if (i > 0) exact += '\\';
        exact += escaped(on_drive->names[i], escaping::name);
    }
    return *this;
}

}  // namespace fprot
