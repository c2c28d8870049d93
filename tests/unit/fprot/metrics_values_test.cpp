// What a value and a label value of the front end's metrics file may be: the
// values node_exporter's parser refuses or that mean nothing, each kind's
// bounds, and the control bytes no label may carry.
#include "fprot/metrics_values.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "harness/case_names.hpp"

namespace {

using fprot::metrics::value_kind;

// The form is judged before the kind's bounds: "+5" as a count gets this reason and not the
// count's, although 5 would be a fine count. These texts must match what value_fault returns
// letter for letter.
const std::string not_plain = "a value that is not a plain number";
// Covers both ends: 1e999 is too large for a double, and 1e-400 is too small to be told from 0. A
// count of 401 digits gets the count's own reason instead.
const std::string out_of_range = "a value out of a double's range";
// Both bounds belong to the range: 315532800 and 7258118400 stand, while 315532799 and
// 7258118400.5 do not. 0 is let through as the value for no time known.
const std::string bad_timestamp = "a timestamp neither 0 nor from 1980 to 2200";
const std::string bad_duration = "a duration below 0";
// Up to 2^53 a double holds every whole number. 9007199254740993 would round to 2^53 as a double
// and seem to be in range, so it has to be refused by its digits. For the same reason of form
// "1e3" is refused, though it is worth 1000.
const std::string bad_count = "a count that is not a whole number from 0 to 2^53";
const std::string bad_errorlevel = "an errorlevel that is not a whole number from 0 to 255";

// One row: the kind decides which bounds the text is held to, and the same text may stand for one
// kind and not for another.
struct value_case {
    const char* name;
    value_kind kind;
    // A std::string and not a pointer, since one row carries a NUL after its digit. A C string
    // would end there and look like a good "0".
    std::string text;
    std::string fault;  // empty: the value may stand
};
// GoogleTest finds this by the argument's type, so it has to stay in the same namespace as
// value_case. A failure then shows the row's name.
void PrintTo(const value_case& c, std::ostream* out) { *out << c.name; }

class MetricsValue : public ::testing::TestWithParam<value_case> {};

TEST_P(MetricsValue, IsTakenOrRefusedWithItsReason) {
    const value_case& c = GetParam();
    // One comparison serves both outcomes, since an accepted value has an empty fault. A value
    // refused for the wrong reason fails too.
    EXPECT_EQ(fprot::metrics::value_fault(c.kind, c.text), c.fault) << c.text;
}

// A number above 10^400, written without an exponent. A double ends near 1.8 * 10^308, so plain
// digits can overflow as well.
const std::string digits_401(401, '7');

// Each row becomes a test of its own. GoogleTest allows no blanks in a test's name and no name
// twice, so the words go through from_words, and a new row needs a name that stays distinct after
// that.
INSTANTIATE_TEST_SUITE_P(
    Values, MetricsValue,
    ::testing::Values(
        // What the front end writes.
        value_case{"timestamp none", value_kind::timestamp, "0", ""},
        value_case{"timestamp with milliseconds", value_kind::timestamp, "1700000000.250", ""},
        value_case{"timestamp at the start of 1980", value_kind::timestamp, "315532800", ""},
        value_case{"timestamp at the start of 2200", value_kind::timestamp, "7258118400", ""},
        value_case{"duration 0", value_kind::duration, "0.000", ""},
        value_case{"duration with an exponent", value_kind::duration, "1.5E2", ""},
        value_case{"count 0", value_kind::count, "0", ""},
        value_case{"count 2 to the 53", value_kind::count, "9007199254740992", ""},
        value_case{"count with leading zeros", value_kind::count, "0012", ""},
        value_case{"errorlevel 255", value_kind::errorlevel, "255", ""},
        // The values that made node_exporter drop the whole output.
        value_case{"1e999 as a timestamp", value_kind::timestamp, "1e999", out_of_range},
        value_case{"9e308 as a duration", value_kind::duration, "9e308", out_of_range},
        value_case{"minus 1e309 as a timestamp", value_kind::timestamp, "-1e309", out_of_range},
        value_case{"401 digits as a timestamp", value_kind::timestamp, digits_401, out_of_range},
        value_case{"401 digits as a count", value_kind::count, digits_401, bad_count},
        value_case{"below a double's smallest", value_kind::duration, "1e-400", out_of_range},
        // Each kind's bounds.
        value_case{"timestamp before 1980", value_kind::timestamp, "315532799", bad_timestamp},
        value_case{"timestamp after 2200", value_kind::timestamp, "7258118400.5", bad_timestamp},
        value_case{"timestamp below 0", value_kind::timestamp, "-1", bad_timestamp},
        value_case{"duration below 0", value_kind::duration, "-0.5", bad_duration},
        value_case{"count 2 to the 53 and 1", value_kind::count, "9007199254740993", bad_count},
        value_case{"count below 0", value_kind::count, "-1", bad_count},
        value_case{"count with a fraction", value_kind::count, "1.5", bad_count},
        value_case{"count with an exponent", value_kind::count, "1e3", bad_count},
        value_case{"errorlevel 256", value_kind::errorlevel, "256", bad_errorlevel},
        // Notations node_exporter's parser refuses, or that mean no number.
        value_case{"NaN", value_kind::duration, "NaN", not_plain},
        value_case{"Inf", value_kind::timestamp, "+Inf", not_plain},
        value_case{"a plus in front", value_kind::count, "+5", not_plain},
        value_case{"hexadecimal", value_kind::count, "0x10", not_plain},
        value_case{"an underscore", value_kind::count, "1_000", not_plain},
        value_case{"no digit before the point", value_kind::duration, ".5", not_plain},
        value_case{"an exponent of 4 digits", value_kind::duration, "1e0001", not_plain},
        value_case{"an exponent without digits", value_kind::duration, "1e", not_plain},
        value_case{"a timestamp after the value", value_kind::errorlevel, "0 1700000000000", not_plain},
        value_case{"a NUL after the value", value_kind::errorlevel, std::string("0\0", 2), not_plain},
        value_case{"nothing", value_kind::count, "", not_plain}),
    [](const auto& info) { return case_names::from_words(info.param.name); });

// A line end is left in place here because the file's format has an escape for it, which is
// applied elsewhere.
TEST(MetricsLabel, EveryControlByteButTheLineEndIsShownAsAQuestionMark) {
    const struct {
        // The NUL row needs std::string with its length given: the six bytes are C, :, \, A, NUL
        // and B.
        std::string value, written;
    } cases[] = {
        {"C:\\A\x1b[2JB", "C:\\A?[2JB"},
        {std::string("C:\\A\0B", 6), "C:\\A?B"},
        {"\x01\t\r\x1f \x7f~", "???? ?~"},
        {"C:\\LINE\nBREAK", "C:\\LINE\nBREAK"},
        {"C:\\\xC3\x84RGER \xE2\x94\x80", "C:\\\xC3\x84RGER \xE2\x94\x80"},
    };
    // The third row walks the edges: 01, tab, CR and 1F become question marks, the blank right
    // after 1F stays, 7F is replaced, and ~ just below it stays. Bytes from 80 up are parts of
    // UTF-8 letters and pass.
    for (const auto& c : cases) EXPECT_EQ(fprot::metrics::label_text(c.value), c.written) << c.value;
}

}  // namespace
