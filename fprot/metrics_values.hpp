// What a value and a label value of fprot.prom may be (its format is in
// fprot/metrics_names.hpp). The front end that writes the file and
// cadensav-metrics that copies it both hold to these rules, so that no value
// reaches node_exporter that its parser refuses (which would drop the whole
// file, every user's series with it) or that means nothing, and no label
// byte acts on the terminal of whoever reads the served text.
#pragma once

#include <string>
#include <string_view>

namespace fprot::metrics {

enum class value_kind {
    timestamp,   // seconds since the epoch; 0 for none
    duration,    // seconds
    count,       // of files, or a database's version
    errorlevel,  // what a scan ended with
};

// Empty when the text is a value a series of this kind may have, else why
// not. Every value is a plain decimal number (a '-', digits, a fraction, an
// exponent of at most 3 digits; no NaN, no Inf) within a double's range;
// then a timestamp is 0 or from the start of 1980 to the start of 2200, a
// duration 0 or more, a count a whole number from 0 to 2^53 and an
// errorlevel one from 0 to 255, both in digits only, as the front end
// writes them.
std::string_view value_fault(value_kind kind, std::string_view text);

// Whether the text is well-formed UTF-8, as every label value must be.
bool is_utf8(std::string_view text);

// A label value as either program writes it: each control byte (below 0x20,
// and 0x7F) but the line end, which the format escapes, is a '?', as the
// screen shows it.
std::string label_text(std::string_view utf8);

}  // namespace fprot::metrics
