// The key decoder: each key in each terminal's form, and what it does with
// broken, unknown and unfinished input.
#include "platform/keys.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using dos::keys::decode_key;
using dos::keys::decoded_key;

std::string escaped(std::string_view s) {
    std::string out;
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x21 && c < 0x7F) {
            out += ch;
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        }
    }
    return out;
}

std::string shown(const decoded_key& k) {
    std::string s = k.complete ? "complete" : "incomplete";
    s += " consumed " + std::to_string(k.consumed) + " codes";
    for (int i = 0; i < k.count && i < 2; ++i) s += " " + std::to_string(k.codes[i]);
    return s;
}

constexpr int up = 72, down = 80, left = 75, right = 77, home = 71, end_ = 79;
constexpr int pgup = 73, pgdn = 81, ins = 82, del = 83, f1 = 59, f11 = 133, f12 = 134;

// A key that the given bytes make, all of them used.
struct key_case {
    std::string bytes;
    int scan;  // 0 then this scan code
};

// Every extended key in every form it arrives in.
const key_case extended_keys[] = {
    // xterm and VT220, normal cursor mode
    {"\x1b[A", up},
    {"\x1b[B", down},
    {"\x1b[C", right},
    {"\x1b[D", left},
    {"\x1b[H", home},
    {"\x1b[F", end_},
    // application cursor mode
    {"\x1bOA", up},
    {"\x1bOB", down},
    {"\x1bOC", right},
    {"\x1bOD", left},
    {"\x1bOH", home},
    {"\x1bOF", end_},
    // F1-F4 as SS3 (xterm, VT220 PF keys)
    {"\x1bOP", f1},
    {"\x1bOQ", f1 + 1},
    {"\x1bOR", f1 + 2},
    {"\x1bOS", f1 + 3},
    // CSI n ~
    {"\x1b[1~", home},
    {"\x1b[2~", ins},
    {"\x1b[3~", del},
    {"\x1b[4~", end_},
    {"\x1b[5~", pgup},
    {"\x1b[6~", pgdn},
    {"\x1b[7~", home},
    {"\x1b[8~", end_},
    {"\x1b[11~", f1},
    {"\x1b[12~", f1 + 1},
    {"\x1b[13~", f1 + 2},
    {"\x1b[14~", f1 + 3},
    {"\x1b[15~", f1 + 4},
    {"\x1b[17~", f1 + 5},
    {"\x1b[18~", f1 + 6},
    {"\x1b[19~", f1 + 7},
    {"\x1b[20~", f1 + 8},
    {"\x1b[21~", f1 + 9},
    {"\x1b[23~", f11},
    {"\x1b[24~", f12},
    // Linux console F1-F5
    {"\x1b[[A", f1},
    {"\x1b[[B", f1 + 1},
    {"\x1b[[C", f1 + 2},
    {"\x1b[[D", f1 + 3},
    {"\x1b[[E", f1 + 4},
    // xterm modifier forms: Shift, Alt, Ctrl and so on give the key itself
    {"\x1b[1;2A", up},
    {"\x1b[1;5B", down},
    {"\x1b[1;3C", right},
    {"\x1b[1;6D", left},
    {"\x1b[1;5H", home},
    {"\x1b[1;2F", end_},
    {"\x1b[1;2P", f1},
    {"\x1b[1;5S", f1 + 3},
    {"\x1b[2;5~", ins},
    {"\x1b[3;2~", del},
    {"\x1b[5;5~", pgup},
    {"\x1b[6;3~", pgdn},
    {"\x1b[15;2~", f1 + 4},
    {"\x1b[21;5~", f1 + 9},
    {"\x1b[23;8~", f11},
    {"\x1b[24;2~", f12},
    // old xterm: modifier between SS3 and the letter
    {"\x1bO5A", up},
    {"\x1bO2P", f1},
    // rxvt: Shift arrows, Ctrl arrows, modified editing and function keys
    {"\x1b[a", up},
    {"\x1b[d", left},
    {"\x1bOb", down},
    {"\x1bOc", right},
    {"\x1b[7^", home},
    {"\x1b[8$", end_},
    {"\x1b[2@", ins},
    {"\x1b[3$", del},
    {"\x1b[24^", f12},
};

TEST(DecodeKey, EachExtendedKeyInEachForm) {
    for (const key_case& c : extended_keys) {
        SCOPED_TRACE(escaped(c.bytes));
        for (const bool more : {true, false}) {
            const decoded_key k = decode_key(c.bytes, more);
            EXPECT_TRUE(k.complete);
            EXPECT_EQ(k.consumed, c.bytes.size());
            ASSERT_EQ(k.count, 2);
            EXPECT_EQ(k.codes[0], 0);
            EXPECT_EQ(k.codes[1], c.scan);
        }
        // What follows the sequence is left for the next call.
        const decoded_key k = decode_key(c.bytes + "x\x1b[A", true);
        EXPECT_EQ(k.consumed, c.bytes.size());
        EXPECT_EQ(k.count, 2);
    }
}

TEST(DecodeKey, EveryModifierOfCursorAndNumberedKeys) {
    for (int m = 2; m <= 16; ++m) {
        const std::string mod = ";" + std::to_string(m);
        const key_case cases[] = {
            {"\x1b[1" + mod + "A", up},
            {"\x1b[1" + mod + "H", home},
            {"\x1b[3" + mod + "~", del},
            {"\x1b[19" + mod + "~", f1 + 7},
        };
        for (const key_case& c : cases) {
            const decoded_key k = decode_key(c.bytes, true);
            EXPECT_EQ(shown(k),
                      "complete consumed " + std::to_string(c.bytes.size()) + " codes 0 " + std::to_string(c.scan))
                << escaped(c.bytes);
        }
    }
}

// Until the last byte of a sequence is there, its front is an unfinished key
// while more may follow; after the pause it is given up (an Esc alone is Esc).
TEST(DecodeKey, EveryFrontOfASequenceWaitsThenIsGivenUp) {
    for (const key_case& c : extended_keys) {
        for (std::size_t n = 1; n < c.bytes.size(); ++n) {
            const std::string front = c.bytes.substr(0, n);
            SCOPED_TRACE(escaped(front));
            EXPECT_EQ(shown(decode_key(front, true)), "incomplete consumed 0 codes");
            const decoded_key k = decode_key(front, false);
            if (n == 1)
                EXPECT_EQ(shown(k), "complete consumed 1 codes 27");
            else
                EXPECT_EQ(shown(k), "complete consumed " + std::to_string(n) + " codes");
        }
    }
}

struct decode_case {
    const char* name;
    std::string bytes;
    bool more;
    std::string expected;  // as shown()
};

const decode_case decode_cases[] = {
    {"empty, more may follow", "", true, "incomplete consumed 0 codes"},
    {"empty, nothing more", "", false, "incomplete consumed 0 codes"},
    {"letter", "a", true, "complete consumed 1 codes 97"},
    {"letter, only the first byte used", "ab", false, "complete consumed 1 codes 97"},
    {"digit", "7", false, "complete consumed 1 codes 55"},
    {"tilde", "~", false, "complete consumed 1 codes 126"},
    {"tab", "\t", false, "complete consumed 1 codes 9"},
    {"backspace", "\b", false, "complete consumed 1 codes 8"},
    {"Ctrl+Z", "\x1a", false, "complete consumed 1 codes 26"},
    {"CR is Enter", "\r", true, "complete consumed 1 codes 13"},
    {"LF is Enter", "\n", true, "complete consumed 1 codes 13"},
    {"DEL is Backspace", "\x7f", true, "complete consumed 1 codes 8"},
    {"Ctrl+@ is the PC's extended NUL", std::string(1, '\0'), false, "complete consumed 1 codes 0 3"},
    {"Ctrl+C is dropped", "\x03", false, "complete consumed 1 codes"},
    {"Ctrl+C dropped alone", "\x03q", true, "complete consumed 1 codes"},
    {"lone Esc, more may follow", "\x1b", true, "incomplete consumed 0 codes"},
    {"lone Esc after the pause", "\x1b", false, "complete consumed 1 codes 27"},
    {"Esc then a letter",
     "\x1b"
     "a",
     true, "complete consumed 1 codes 27"},
    {"Esc then a capital", "\x1bX", false, "complete consumed 1 codes 27"},
    // Terminals send Alt+key as Esc and the key: Ctrl+Alt+C is swallowed like Ctrl+C.
    {"Ctrl+Alt+C", "\x1b\x03", true, "complete consumed 2 codes"},
    {"Esc Esc", "\x1b\x1b", true, "complete consumed 1 codes 27"},
    {"Esc then Enter", "\x1b\r", true, "complete consumed 1 codes 27"},
    {"UTF-8 e acute", "\xc3\xa9", true, "complete consumed 2 codes 130"},
    {"UTF-8 double bar", "\xe2\x95\x90", true, "complete consumed 3 codes 205"},
    {"UTF-8 square",
     "\xe2\x96\xa0"
     "x",
     true, "complete consumed 3 codes 254"},
    {"UTF-8 no-break space", "\xc2\xa0", false, "complete consumed 2 codes 255"},
    {"UTF-8 euro dropped", "\xe2\x82\xac", true, "complete consumed 3 codes"},
    {"UTF-8 emoji dropped whole", "\xf0\x9f\x98\x80", true, "complete consumed 4 codes"},
    {"UTF-8 front waits", "\xc3", true, "incomplete consumed 0 codes"},
    {"UTF-8 longer front waits", "\xe2\x96", true, "incomplete consumed 0 codes"},
    {"UTF-8 front given up", "\xe2\x96", false, "complete consumed 2 codes"},
    {"UTF-8 cut by a letter",
     "\xc3"
     "a",
     true, "complete consumed 1 codes"},
    {"UTF-8 lone continuation", "\xa9", true, "complete consumed 1 codes"},
    {"UTF-8 overlong", "\xc0\xaf", true, "complete consumed 1 codes"},
    {"UTF-8 surrogate", "\xed\xa0\x80", true, "complete consumed 1 codes"},
    {"UTF-8 past U+10FFFF", "\xf4\x90\x80\x80", true, "complete consumed 1 codes"},
    {"byte FF", "\xff", true, "complete consumed 1 codes"},
    {"unknown CSI letter", "\x1b[Z", true, "complete consumed 3 codes"},
    {"unknown CSI number", "\x1b[99~", true, "complete consumed 5 codes"},
    {"numbered key 9 unknown", "\x1b[9~", true, "complete consumed 4 codes"},
    {"numbered key 16 unknown", "\x1b[16~", true, "complete consumed 5 codes"},
    {"terminal reply with private marker", "\x1b[?1;2c", true, "complete consumed 7 codes"},
    {"cursor report is no key", "\x1b[12;40R", true, "complete consumed 8 codes"},
    {"three parameters", "\x1b[1;2;3A", true, "complete consumed 8 codes"},
    {"letter key with a count", "\x1b[2A", true, "complete consumed 4 codes"},
    {"number missing before tilde", "\x1b[;5~", true, "complete consumed 5 codes"},
    {"unknown SS3", "\x1bOM", true, "complete consumed 3 codes"},
    {"unknown SS3 with parameters", "\x1bO1;5x", true, "complete consumed 6 codes"},
    {"unknown Linux console key", "\x1b[[Z", true, "complete consumed 4 codes"},
    {"huge number does not wrap to a key", "\x1b[4294967298~", true, "complete consumed 13 codes"},
    {"intermediate byte", "\x1b[1 q", true, "complete consumed 5 codes"},
    {"incomplete CSI waits", "\x1b[1;", true, "incomplete consumed 0 codes"},
    {"incomplete CSI given up whole", "\x1b[1;", false, "complete consumed 4 codes"},
    {"incomplete SS3 given up whole", "\x1bO", false, "complete consumed 2 codes"},
    {"CSI cut by a new sequence", "\x1b[1\x1b[A", true, "complete consumed 3 codes"},
    {"CSI cut by a control", "\x1b[5\r", true, "complete consumed 3 codes"},
    {"Linux console front cut by a control", "\x1b[[\r", true, "complete consumed 3 codes"},
    {"Linux console front given up", "\x1b[[", false, "complete consumed 3 codes"},
};

TEST(DecodeKey, Cases) {
    for (const decode_case& c : decode_cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + escaped(c.bytes) + (c.more ? " (more)" : " (end)"));
        EXPECT_EQ(shown(decode_key(c.bytes, c.more)), c.expected);
    }
}

TEST(DecodeKey, AbsurdlyLongSequenceNeverStalls) {
    const std::string sixteen(16, '1');
    // Sixteen parameter bytes still make a sequence worth waiting for.
    EXPECT_EQ(shown(decode_key("\x1b[" + sixteen, true)), "incomplete consumed 0 codes");
    EXPECT_EQ(shown(decode_key("\x1b[" + sixteen + "~", true)), "complete consumed 19 codes");
    // One more and what is there is dropped at once, even while more may follow.
    EXPECT_EQ(shown(decode_key("\x1b[" + sixteen + "1", true)), "complete consumed 19 codes");
    // Dropped at that same byte however much more is in view, its final byte too.
    const std::string garbage = "\x1b[" + std::string(200, ';');
    EXPECT_EQ(shown(decode_key(garbage, true)), "complete consumed 19 codes");
    EXPECT_EQ(shown(decode_key(garbage + "A"
                                         "b",
                               true)),
              "complete consumed 19 codes");
    EXPECT_EQ(shown(decode_key("\x1bO" + std::string(40, '5') + "P", true)), "complete consumed 19 codes");
}

// Decodes a whole input the way a key read does: call after call, the last one
// with nothing more to come.
std::vector<int> decode_all(std::string_view input) {
    std::vector<int> codes;
    while (!input.empty()) {
        decoded_key k = decode_key(input, true);
        if (!k.complete) k = decode_key(input, false);
        EXPECT_TRUE(k.complete);
        EXPECT_GE(k.consumed, 1u);
        if (!k.complete || k.consumed == 0) break;
        for (int i = 0; i < k.count; ++i) codes.push_back(k.codes[i]);
        input.remove_prefix(k.consumed);
    }
    return codes;
}

TEST(DecodeKey, AStreamOfKeys) {
    EXPECT_EQ(decode_all("a\x1b[Ab\x1b\x1b[6~\x03\xc3\xa9\n\x1b[1\x1b[[Cz\xe2\x82\xac!\x1b"),
              (std::vector<int>{'a', 0, up, 'b', 27, 0, pgdn, 130, 13, 0, f1 + 2, 'z', '!', 27}));
    // A reply to a terminal query mixed into the keys vanishes without a trace.
    EXPECT_EQ(decode_all("y\x1b[?62;22c\x1b[24;80Rn"), (std::vector<int>{'y', 'n'}));
}

// The key read takes one byte at a time; a terminal may deliver them in any
// pieces. The keys are the same however the bytes were cut.
std::vector<int> decode_byte_by_byte(std::string_view input) {
    std::vector<int> codes;
    std::string pending;
    for (std::size_t i = 0; i <= input.size(); ++i) {
        const bool more = i < input.size();
        if (more) pending += input[i];
        while (!pending.empty()) {
            const decoded_key k = decode_key(pending, more);
            if (!k.complete) break;
            for (int n = 0; n < k.count; ++n) codes.push_back(k.codes[n]);
            pending.erase(0, k.consumed);
        }
    }
    return codes;
}

TEST(DecodeKey, SameKeysHoweverTheBytesAreCut) {
    const std::string seventeen(17, '2');
    const std::string inputs[] = {
        "a\x1b[Ab\x1b\x1b[6~\x03\xc3\xa9\n\x1b[1\x1b[[Cz\xe2\x82\xac!\x1b",
        "\x1b[15;2~\x1bOP\x1b[?62;22c\xe2\x96x",
        // Over-long sequences, broken off by a stray byte or ended by a final one.
        "\x1b[" + seventeen +
            "2\x17"
            "2~",
        "\x1b[" + seventeen + "~x",
        "\x1bO" + seventeen + "P",
    };
    for (const std::string& input : inputs) {
        SCOPED_TRACE(escaped(input));
        EXPECT_EQ(decode_byte_by_byte(input), decode_all(input));
    }
    // What follows the byte too many is read afresh, as the key read sees it.
    EXPECT_EQ(decode_all("\x1b[" + seventeen + "~x"), (std::vector<int>{'~', 'x'}));
}

}  // namespace
