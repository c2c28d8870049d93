/*
 * Renders metric families as text, family by family and sample by sample, appending to one string.
 * Only label values are escaped on the way; names, help texts and sample values go out as they
 * stand, so whoever builds the families must supply them in valid form.
 */
#include "cadensav-metrics/exposition.hpp"

#include "fprot/metrics_values.hpp"

namespace metrics {

std::string escape_label_value(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (const char c : fprot::metrics::label_text(value)) {
        // The backslash is escaped as well, so that a value holding a backslash and an n is not
        // read back as a line end.
        if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

namespace {

void append_sample(std::string& out, const std::string& name, const sample& s) {
    out += name;
    // Without labels the braces are left out too, giving just the name, a space and the value.
    if (!s.labels.empty()) {
        out += '{';
        for (std::size_t i = 0; i < s.labels.size(); ++i) {
            if (i > 0) out += ',';
            out += s.labels[i].name;
            out += "=\"";
            out += escape_label_value(s.labels[i].value);
            out += '"';
        }
        out += '}';
    }
    out += ' ';
    out += s.value;
    out += '\n';
}

}  // namespace

std::string exposition_text(const std::vector<metric_family>& families) {
    std::string out;
    for (const metric_family& family : families) {
        out += "# HELP " + family.name + ' ' + family.help + '\n';
        out += "# TYPE " + family.name + ' ' + family.type + '\n';
        for (const sample& s : family.samples) append_sample(out, family.name, s);
    }
    return out;
}

}  // namespace metrics
