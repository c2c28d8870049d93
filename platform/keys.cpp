// The key decoder: terminal bytes to PC key codes.
//
// Terminals send the cursor, editing and function keys as escape sequences:
// CSI (Esc [) or SS3 (Esc O), optional parameter bytes, one final byte. The forms
// known here are those of xterm, VT220, rxvt and the Linux console; a modifier
// (Shift, Ctrl, Alt) in any of them is ignored and gives the key itself.
#include "platform/keys.hpp"

#include <string>

#include "platform/cp437.hpp"

namespace dos::keys {

namespace {

constexpr decoded_key incomplete() { return {false, 0, 0, {0, 0}}; }

constexpr decoded_key dropped(std::size_t consumed) { return {true, consumed, 0, {0, 0}}; }

constexpr decoded_key plain(std::size_t consumed, int code) { return {true, consumed, 1, {code, 0}}; }

constexpr decoded_key extended(std::size_t consumed, int scan) { return {true, consumed, 2, {0, scan}}; }

constexpr unsigned char ctrl_c = 3;
constexpr unsigned char esc = 27;

// Parameter and intermediate bytes a key sequence may hold before its final byte;
// anything longer is garbage, dropped rather than waited for.
constexpr std::size_t max_sequence_body = 16;

// Keys named by a letter, in CSI and SS3 forms alike. The lower-case arrows are
// rxvt's Shift (CSI) and Ctrl (SS3) arrows.
int scan_of_letter(char final) {
    switch (final) {
        case 'A':
        case 'a':
            return scan_up;
        case 'B':
        case 'b':
            return scan_down;
        case 'C':
        case 'c':
            return scan_right;
        case 'D':
        case 'd':
            return scan_left;
        case 'H':
            return scan_home;
        case 'F':
            return scan_end;
        case 'P':
            return scan_f1;
        case 'Q':
            return scan_f1 + 1;
        case 'R':
            return scan_f1 + 2;
        case 'S':
            return scan_f1 + 3;
        default:
            return 0;
    }
}

// Keys named by a number, CSI n ~ (VT220, xterm, the Linux console), and rxvt's
// modified forms CSI n ^, CSI n $, CSI n @.
int scan_of_number(int n) {
    switch (n) {
        case 1:
        case 7:
            return scan_home;
        case 2:
            return scan_insert;
        case 3:
            return scan_delete;
        case 4:
        case 8:
            return scan_end;
        case 5:
            return scan_page_up;
        case 6:
            return scan_page_down;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            return scan_f1 + (n - 11);
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            return scan_f1 + 5 + (n - 17);
        case 23:
            return scan_f11;
        case 24:
            return scan_f12;
        default:
            return 0;
    }
}

// The parameters of a key sequence: a number, optionally followed by ";" and a
// modifier ("1;5", "15;2"). Either may be empty.
struct key_parameters {
    bool valid;      // only digits and at most one ";"
    bool has_first;  // the first number is there
    int first;
};

key_parameters parse_parameters(std::string_view body) {
    key_parameters p{true, false, 0};
    bool in_first = true;
    for (const char c : body) {
        if (c == ';') {
            if (!in_first) return {false, false, 0};
            in_first = false;
        } else if (c >= '0' && c <= '9') {
            if (in_first) {
                p.has_first = true;
                if (p.first < 1000) p.first = p.first * 10 + (c - '0');
            }
        } else {
            return {false, false, 0};
        }
    }
    return p;
}

// Where a sequence begun by Esc and one introducer byte ends. Its body runs from
// offset 2 to the final byte.
struct sequence_end {
    enum { final_byte, broken, too_long, open } kind;
    std::size_t end;  // final_byte: offset of the final byte; otherwise bytes to drop
};

sequence_end find_sequence_end(std::string_view input) {
    std::size_t body = 0;
    bool intermediates = false;
    for (std::size_t i = 2; i < input.size(); ++i) {
        const auto c = static_cast<unsigned char>(input[i]);
        // rxvt ends its modified editing keys with "$", which is an intermediate
        // byte in the standard; no terminal sends a real intermediate for a key.
        if (c == '$' || (c >= 0x40 && c <= 0x7E)) return {sequence_end::final_byte, i};
        if (c >= 0x30 && c <= 0x3F && !intermediates) {
            ++body;
        } else if (c >= 0x20 && c <= 0x2F) {
            intermediates = true;
            ++body;
        } else {
            // Not part of any sequence: the sequence was cut off, and this byte
            // is read afresh.
            return {sequence_end::broken, i};
        }
        // Given up at the first byte too many, however much more is in view: the
        // key read sees one byte at a time, and the keys must not depend on how
        // the terminal's bytes were cut.
        if (body > max_sequence_body) return {sequence_end::too_long, i + 1};
    }
    return {sequence_end::open, input.size()};
}

decoded_key decode_sequence(std::string_view input, bool more_may_follow) {
    const bool csi = input[1] == '[';

    // The Linux console's F1-F5: Esc [ [ A to Esc [ [ E.
    if (csi && input.size() >= 3 && input[2] == '[') {
        if (input.size() == 3) return more_may_follow ? incomplete() : dropped(3);
        const char c = input[3];
        if (c >= 'A' && c <= 'E') return extended(4, scan_f1 + (c - 'A'));
        return dropped(c >= 0x40 && c <= 0x7E ? 4 : 3);
    }

    const sequence_end end = find_sequence_end(input);
    switch (end.kind) {
        case sequence_end::open:
            return more_may_follow ? incomplete() : dropped(end.end);
        case sequence_end::broken:
        case sequence_end::too_long:
            return dropped(end.end);
        case sequence_end::final_byte:
            break;
    }

    const std::size_t consumed = end.end + 1;
    const char final = input[end.end];
    const key_parameters p = parse_parameters(input.substr(2, end.end - 2));
    if (!p.valid) return dropped(consumed);

    if (const int scan = scan_of_letter(final); scan != 0) {
        // SS3 A, and the old xterm's SS3 5A, where the number is the modifier.
        if (!csi) return extended(consumed, scan);
        // CSI A or CSI 1;5A; rxvt's CSI a carries no parameters.
        const bool rxvt_shifted = final >= 'a' && final <= 'z';
        const bool bare = end.end == 2;
        if (rxvt_shifted ? bare : !p.has_first || p.first == 1) return extended(consumed, scan);
        return dropped(consumed);
    }
    if (csi && (final == '~' || final == '^' || final == '$' || final == '@') && p.has_first) {
        if (const int scan = scan_of_number(p.first); scan != 0) return extended(consumed, scan);
    }
    return dropped(consumed);
}

decoded_key decode_utf8(std::string_view input, bool more_may_follow) {
    const cp437::utf8_front front = cp437::inspect_utf8_front(input);
    if (front.length == 0) return dropped(1);
    if (front.valid == front.length) {
        const std::optional<std::string> code = cp437::from_utf8(input.substr(0, front.length));
        if (code && code->size() == 1) return plain(front.length, static_cast<unsigned char>((*code)[0]));
        return dropped(front.length);  // no code page 437 form
    }
    if (front.valid == input.size() && more_may_follow) return incomplete();
    // Cut off or malformed: drop what was begun; the byte that broke it is read afresh.
    return dropped(front.valid);
}

}  // namespace

decoded_key decode_key(std::string_view input, bool more_may_follow) {
    if (input.empty()) return incomplete();
    const auto c = static_cast<unsigned char>(input[0]);
    switch (c) {
        case ctrl_c:
            return dropped(1);
        // Ctrl+@ (the NUL byte) is an extended key on the PC, 0 then scan code 3;
        // a lone 0 would make the program take the next key for a scan code.
        case 0:
            return extended(1, 3);
        case '\n':
            return plain(1, 13);
        case 127:
            return plain(1, 8);
        case esc:
            if (input.size() == 1) return more_may_follow ? incomplete() : plain(1, esc);
            if (input[1] == '[' || input[1] == 'O') return decode_sequence(input, more_may_follow);
            // Terminals send Alt+key as Esc and the key: Ctrl+Alt+C is Ctrl+C
            // all the same, and gone.
            if (input[1] == ctrl_c) return dropped(2);
            return plain(1, esc);  // Esc itself; the next byte is a key of its own
        default:
            break;
    }
    if (c < 0x80) return plain(1, c);
    return decode_utf8(input, more_may_follow);
}

}  // namespace dos::keys
