// The code page table against glibc's own IBM437 converter, and the strictness of
// the UTF-8 reading.
#include "platform/cp437.hpp"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

using dos::cp437::append_utf8;
using dos::cp437::from_utf8;
using dos::cp437::inspect_utf8_front;
using dos::cp437::to_unicode;
using dos::cp437::to_utf8;

// Makes control and high bytes readable when a comparison fails. The cast to unsigned char matters
// where char is signed: 0x82 would otherwise widen to a negative int and print as ffffff82, cut
// off by the buffer.
std::string escaped(std::string_view s) {
    std::string out;
    for (const char ch : s) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(ch));
        out += buf;
    }
    return out;
}

// A plain encoder of the test's own, so that the code under test is not checked against itself.
// U+25A0 takes the three-byte branch and gives E2 96 A0. Nothing is refused here: surrogates and
// values past U+10FFFF are for the caller to keep out.
std::string encode_utf8(char32_t u) {
    std::string out;
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (u >> 18));
        out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
    return out;
}

// One conversion through glibc's iconv; nothing when iconv refuses the input.
struct iconv_converter {
    // iconv_open reports failure as -1 cast to iconv_t, not as null, hence the comparisons below.
    // The struct owns the descriptor and must not be copied, or it would be closed twice.
    iconv_t cd;
    iconv_converter(const char* to, const char* from) : cd(iconv_open(to, from)) {}
    ~iconv_converter() {
        if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }
    bool ready() const { return cd != reinterpret_cast<iconv_t>(-1); }
    std::optional<std::string> convert(std::string_view in) {
        // A call without buffers puts the descriptor back in its initial state, so a refused input
        // leaves nothing behind for the next one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // iconv takes a pointer to non-const characters, so it gets a copy.
        std::string input(in);
        // Generous room, so that a failure means refused input and not a full buffer: a code page
        // byte becomes at most three bytes of UTF-8.
        std::vector<char> output(in.size() * 4 + 16);
        char* ip = input.data();
        std::size_t il = input.size();
        char* op = output.data();
        std::size_t ol = output.size();
        // Other return values are counts of irreversible conversions, so only -1 is a failure.
        if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1)) return std::nullopt;
        // iconv has moved op to just past the last byte written, which marks the end of the
        // result.
        return std::string(output.data(), op);
    }
};

// Starts with a NUL, so it has to travel as a std::string with its length, not as a C string.
std::string all_bytes() {
    std::string s;
    for (int c = 0; c < 256; ++c) s += static_cast<char>(c);
    return s;
}

TEST(Cp437Table, EveryByteAgreesWithGlibcIbm437) {
    iconv_converter to_host("UTF-8", "IBM437");
    ASSERT_TRUE(to_host.ready()) << "glibc has no IBM437 converter";
    for (int c = 0; c < 256; ++c) {
        SCOPED_TRACE("byte " + std::to_string(c));
        const std::string byte(1, static_cast<char>(c));
        const std::optional<std::string> expected = to_host.convert(byte);
        ASSERT_TRUE(expected.has_value());
        // Two ways to the same answer: the single table entry, encoded by the test, and the
        // library's own conversion of a one-byte text.
        EXPECT_EQ(escaped(encode_utf8(to_unicode(static_cast<unsigned char>(c)))), escaped(*expected));
        EXPECT_EQ(escaped(to_utf8(byte)), escaped(*expected));
    }
    // The whole code page in one text converts as the bytes do one by one.
    EXPECT_EQ(escaped(to_utf8(all_bytes())), escaped(*to_host.convert(all_bytes())));
}

TEST(Cp437Table, ControlsStayControlsAndScreenGraphicsAreTheKnownOnes) {
    // The bytes below 0x20 also have picture glyphs on a PC screen; here they must map to the
    // control characters themselves.
    for (int c = 0; c < 0x80; ++c) EXPECT_EQ(to_unicode(static_cast<unsigned char>(c)), char32_t(c)) << c;
    struct {
        unsigned char byte;
        char32_t unicode;
    } const cases[] = {
        {0xFE, 0x25A0}, {0xCD, 0x2550}, {0xBA, 0x2551}, {0xDF, 0x2580},
        {0xDB, 0x2588}, {0xDC, 0x2584}, {0xFF, 0x00A0}, {0x82, 0x00E9},
    };
    for (const auto& c : cases) EXPECT_EQ(to_unicode(c.byte), c.unicode) << int(c.byte);
    EXPECT_EQ(to_utf8("A\r\n\t\x1b\x7f"), "A\r\n\t\x1b\x7f");
}

TEST(Cp437Reverse, EveryCharacterAgreesWithGlibcIbm437) {
    iconv_converter to_pc("IBM437", "UTF-8");
    ASSERT_TRUE(to_pc.ready());
    int mapped = 0;
    for (char32_t u = 0; u < 0x10000; ++u) {
        // Surrogates are not characters and have no valid UTF-8, so they are left to the malformed
        // cases.
        if (u >= 0xD800 && u <= 0xDFFF) continue;
        const std::string utf8 = encode_utf8(u);
        const std::optional<std::string> expected = to_pc.convert(utf8);
        const std::optional<std::string> got = from_utf8(utf8);
        // Asserts, so that a broken table stops at its first wrong character and does not report
        // tens of thousands.
        ASSERT_EQ(got.has_value(), expected.has_value()) << "U+" << std::hex << unsigned(u);
        if (got) {
            ASSERT_EQ(escaped(*got), escaped(*expected)) << "U+" << std::hex << unsigned(u);
            ++mapped;
        }
    }
    // Agreement alone would also hold if both sides refused everything. The count shows that as
    // many characters map as there are bytes.
    EXPECT_EQ(mapped, 256);
    // Beyond the Basic Multilingual Plane the code page has nothing (no four-byte
    // sequence may be read as a shorter one that happens to map).
    for (char32_t u = 0x10000; u <= 0x10FFFF; ++u)
        ASSERT_FALSE(from_utf8(encode_utf8(u)).has_value()) << "U+" << std::hex << unsigned(u);
}

TEST(Cp437RoundTrip, BothWays) {
    const std::string bytes = all_bytes();
    const std::optional<std::string> back = from_utf8(to_utf8(bytes));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(escaped(*back), escaped(bytes));

    const std::string text = "Größe: ╔═╗ ■ café ½ απ ░▒▓ ≡ ±\n";
    const std::optional<std::string> pc = from_utf8(text);
    ASSERT_TRUE(pc.has_value());
    // The literal is split after \xe1 because a hex escape takes every hex digit that follows, and
    // the "e" of the word would become part of it.
    EXPECT_EQ(escaped(*pc), escaped("Gr\x94\xe1"
                                    "e: \xc9\xcd\xbb \xfe caf\x82 \xab \xe0\xe3 \xb0\xb1\xb2 \xf0 \xf1\n"));
    EXPECT_EQ(to_utf8(*pc), text);
}

TEST(Cp437Append, KeepsWhatIsThereAndAddsTheConversion) {
    std::string out = "C:\\";
    append_utf8(out, "\x82t\xe9");
    EXPECT_EQ(out, "C:\\étΘ");
    append_utf8(out, "");
    EXPECT_EQ(out, "C:\\étΘ");
    EXPECT_EQ(to_utf8(""), "");
}

struct malformed_case {
    const char* name;
    std::string bytes;
    std::size_t length;  // what inspect_utf8_front reports for the front
    // How many bytes at the front fit the sequence its first byte announces. A front is complete
    // when this equals length; a length of 0 marks a byte that cannot begin a sequence.
    std::size_t valid;
};

// A wrong second byte is caught at once: after E0 only A0 to BF may follow, so E0 80 80 announces
// three bytes and has one valid. E2 96 alone has two valid of three, as its only fault is that it
// ends too soon.
const malformed_case malformed_cases[] = {
    {"lone continuation byte", "\x80", 0, 0},
    {"last continuation byte", "\xbf", 0, 0},
    {"overlong NUL, two bytes", std::string("\xc0\x80", 2), 0, 0},
    {"overlong two-byte lead C1", "\xc1\xbf", 0, 0},
    {"overlong three bytes", "\xe0\x80\x80", 3, 1},
    {"overlong three bytes, top", "\xe0\x9f\xbf", 3, 1},
    {"overlong four bytes", "\xf0\x8f\xbf\xbf", 4, 1},
    {"truncated two-byte", "\xc3", 2, 1},
    {"truncated three-byte", "\xe2\x96", 3, 2},
    {"truncated four-byte", "\xf0\x9f\x98", 4, 3},
    {"two-byte cut by ASCII",
     "\xc3"
     "a",
     2, 1},
    {"three-byte cut by a lead", "\xe2\x96\xe2\x96\xa0", 3, 2},
    {"high surrogate", "\xed\xa0\x80", 3, 1},
    {"low surrogate", "\xed\xbf\xbf", 3, 1},
    {"past U+10FFFF via F4", "\xf4\x90\x80\x80", 4, 1},
    {"past U+10FFFF via F5", "\xf5\x80\x80\x80", 0, 0},
    {"byte FE", "\xfe", 0, 0},
    {"byte FF", "\xff", 0, 0},
};

TEST(Cp437FromUtf8, RefusesMalformedInput) {
    for (const malformed_case& c : malformed_cases) {
        SCOPED_TRACE(c.name);
        const dos::cp437::utf8_front front = inspect_utf8_front(c.bytes);
        EXPECT_EQ(front.length, c.length);
        EXPECT_EQ(front.valid, c.valid);
        EXPECT_FALSE(from_utf8(c.bytes).has_value());
        // Good text on both sides must not rescue the input: one bad sequence refuses the whole
        // string. The blank after it also turns a sequence cut short at the end into one cut short
        // in the middle.
        EXPECT_FALSE(from_utf8("ok " + c.bytes + " ok").has_value());
    }
}

// The accepted neighbours of the refused cases above, so a range check that is off by one fails in
// one table or the other.
TEST(Cp437FromUtf8, WellFormedFrontsAreComplete) {
    struct {
        std::string bytes;
        std::size_t length;
    } const cases[] = {
        {"a", 1},
        {"\xc3\xa9", 2},          // é
        {"\xed\x9f\xbf", 3},      // U+D7FF, just below the surrogates
        {"\xee\x80\x80", 3},      // U+E000, just above them
        {"\xf4\x8f\xbf\xbf", 4},  // U+10FFFF, the last character
        {"\xe2\x96\xa0rest", 3},  // ■ with more text after it
    };
    for (const auto& c : cases) {
        const dos::cp437::utf8_front front = inspect_utf8_front(c.bytes);
        EXPECT_EQ(front.length, c.length) << escaped(c.bytes);
        EXPECT_EQ(front.valid, c.length) << escaped(c.bytes);
    }
}

// Well-formed UTF-8 this time, refused only because the code page has no such character. The
// second check shows that no converted beginning is handed back in place of a refusal.
TEST(Cp437FromUtf8, RefusesCharactersWithoutACodePageForm) {
    const char* const cases[] = {
        "\xe2\x82\xac",      // € U+20AC
        "\xef\xbf\xbd",      // U+FFFD replacement character
        "\xc4\x80",          // Ā U+0100
        "\xe2\x80\x93",      // – U+2013
        "\xf0\x9f\x98\x80",  // U+1F600
    };
    for (const char* c : cases) {
        EXPECT_FALSE(from_utf8(c).has_value()) << escaped(c);
        EXPECT_FALSE(from_utf8(std::string("Preis 5 ") + c).has_value()) << escaped(c);
    }
}

}  // namespace

namespace {

// Shown text: one '?' for each character the code page lacks and for each
// malformed sequence, everything else as from_utf8 converts it.
TEST(Cp437MarkingUnknown, OneMarkPerCharacterOrMalformedSequence) {
    // A malformed sequence is as long as its valid beginning. E2 82 before an "x" is one such
    // beginning and gets one mark, and the "x" survives. In ED A0 80 only ED fits; A0 and 80 then
    // stand alone and begin nothing, so the three bytes give three marks.
    const struct {
        std::string utf8;
        std::string shown;
    } cases[] = {
        {"C:\\WORK\\\xE2\x82\xACuro.lg", "C:\\WORK\\?uro.lg"},  // the euro sign: three bytes, one mark
        {"\xF0\x9F\x98\x80!", "?!"},                            // four bytes beyond the plane
        {"caf\xC3\xA9 \xE2\x96\xA0", "caf\x82 \xFE"},           // characters the code page has
        {"\xFF\xFE", "??"},                                     // bytes that begin nothing
        {"a\xE2\x82", "a?"},                                    // a sequence cut short at the end
        {"\xE2\x82x", "?x"},                                    // ... and in the middle
        {"\xC0\xAF", "??"},                                     // an overlong form
        {"\xED\xA0\x80", "???"},                                // a surrogate
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(escaped(c.utf8));
        EXPECT_EQ(escaped(dos::cp437::from_utf8_marking_unknown(c.utf8)), escaped(c.shown));
        // Where the strict conversion accepts the text, the lenient one must give the same bytes.
        if (const auto strict = from_utf8(c.utf8)) {
            EXPECT_EQ(*strict, c.shown);
        }
    }
}

// A name on its way to a line of the screen: no character of it may reach
// the terminal as a control, whatever the host's bytes are.
TEST(Cp437ControlsMarked, EveryCharacterATerminalWouldActOnBecomesOneMark) {
    // Two steps share the work. Escape, line feed, tab and delete exist in the code page, so they
    // pass the conversion and are marked by controls_marked. C1 controls and direction marks have
    // no code page form and are already "?" after the conversion.
    const struct {
        const char* what;
        std::string host_name;
        std::string shown;
    } cases[] = {
        {"escape sequence", "a\x1B[2Jb.txt", "a?[2Jb.txt"},
        {"carriage return", "ok\rbad", "ok?bad"},
        {"line break", "one\ntwo", "one?two"},
        {"tab, bell, nul", std::string("\t\a\0z", 4), "???z"},
        {"delete", "x\x7Fy", "x?y"},
        {"C1 control sequence introducer",
         "a\xC2\x9B"
         "2Jb",
         "a?2Jb"},
        {"C1 next line",
         "a\xC2\x85"
         "b",
         "a?b"},
        {"right-to-left override",
         "gpj.\xE2\x80\xAE"
         "exe",
         "gpj.?exe"},
        {"left-to-right embedding", "\xE2\x80\xAAx", "?x"},
        {"first isolate", "\xE2\x81\xA8x\xE2\x81\xA9", "?x?"},
        {"byte that is no UTF-8", "bad\xFF\xC3.txt", "bad??.txt"},
        {"letters the code page has", "caf\xC3\xA9", "caf\x82"},
        {"plain name", "C:\\DATA\\A.TXT", "C:\\DATA\\A.TXT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The conversion has to come first, since controls_marked is given code page bytes. In the
        // host's UTF-8, U+009B is the pair C2 9B, while the single byte 9B is a printable
        // character of the code page.
        EXPECT_EQ(escaped(dos::cp437::controls_marked(dos::cp437::from_utf8_marking_unknown(c.host_name))),
                  escaped(c.shown));
    }
}

}  // namespace
