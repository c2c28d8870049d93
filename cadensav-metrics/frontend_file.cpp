/*
 * Parses a front-end metrics file strictly, all or nothing. The checksum is tested first; then the
 * text is cut into lines, and each sample line goes through a line_reader that consumes it from
 * left to right. The first fault ends the parse with its line number and reason, and the samples
 * gathered so far are dropped.
 */
#include "cadensav-metrics/frontend_file.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <tuple>

#include "fprot/metrics_checksum.hpp"
#include "fprot/metrics_names.hpp"

namespace metrics {
namespace {

namespace names = fprot::metrics;

bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }

// A cursor over one sample line; each step takes what it reads off the front.
struct line_reader {
    // A view into the caller's text, which must outlive the reader and the names it returns.
    std::string_view rest;

    // A mismatch takes nothing, so the caller can test the same position for another character, as
    // read_sample does with ',' and then '}'.
    bool take(char c) {
        if (rest.empty() || rest.front() != c) return false;
        rest.remove_prefix(1);
        return true;
    }
    // Gives an empty name and takes nothing when the first character cannot start one, such as a
    // digit.
    std::string_view name() {
        std::size_t n = 0;
        if (!rest.empty() && is_name_start(rest.front()))
            while (n < rest.size() && is_name_char(rest[n])) ++n;
        const std::string_view taken = rest.substr(0, n);
        rest.remove_prefix(n);
        return taken;
    }
    // A quoted label value with the format's three escapes; nothing when the
    // quotes or an escape are wrong.
    std::optional<std::string> quoted() {
        if (!take('"')) return std::nullopt;
        std::string value;
        while (!rest.empty()) {
            const char c = rest.front();
            rest.remove_prefix(1);
            if (c == '"') return value;
            if (c == '\n') return std::nullopt;
            if (c != '\\') {
                value += c;
                continue;
            }
            // A backslash as the last character has nothing to escape, so the value is refused
            // before front() is called on an empty view.
            if (rest.empty()) return std::nullopt;
            const char e = rest.front();
            rest.remove_prefix(1);
            if (e == '\\' || e == '"')
                value += e;
            else if (e == 'n')
                value += '\n';
            else
                return std::nullopt;
        }
        return std::nullopt;
    }
};

const names::metric* known_metric(std::string_view name) {
    for (const names::metric& m : names::all_metrics)
        if (m.name == name) return &m;
    return nullptr;
}

// One sample line, or why it is not one.
std::variant<frontend_sample, std::string> read_sample(std::string_view line) {
    line_reader reader{line};
    frontend_sample s;
    s.metric = reader.name();
    const names::metric* metric = known_metric(s.metric);
    if (!metric) return "not a metric of the front end";
    if (!reader.take('{')) return "no labels";
    bool has_target = false, has_result = false;
    // Labels may come in either order, but each only once: a repeated one finds its flag set and
    // falls to the last branch. A trailing comma is refused too, since after it name() is empty
    // and '}' is not '='.
    do {
        const std::string_view label = reader.name();
        if (!reader.take('=')) return "not a label";
        std::optional<std::string> value = reader.quoted();
        if (!value || !names::is_utf8(*value)) return "a label value that is not quoted UTF-8 text";
        if (label == names::target_label && !has_target) {
            has_target = true;
            // Stored as it will be shown, so the duplicate check in read_frontend_file compares
            // final labels: targets differing only in which control byte they hold count as the
            // same series.
            s.target = names::label_text(*value);
        } else if (label == names::result_label && metric->has_result && !has_result) {
            has_result = true;
            if (std::find(names::file_results.begin(), names::file_results.end(), *value) == names::file_results.end())
                return "an unknown result";
            s.result = std::move(*value);
        } else {
            return "a label the metric does not have";
        }
    } while (reader.take(','));
    if (!reader.take('}')) return "labels not closed";
    // A result label on a metric without one was refused in the loop, so the second test catches a
    // metric that needs the label and lacks it.
    if (!has_target || has_result != metric->has_result) return "a label missing";
    if (!reader.take(' ')) return "no value";
    // Everything after the single space is judged as the value, so anything trailing it is part of
    // what value_fault sees.
    if (const std::string_view fault = names::value_fault(metric->kind, reader.rest); !fault.empty())
        return std::string(fault);
    s.value = reader.rest;
    return s;
}

}  // namespace

std::variant<std::vector<frontend_sample>, frontend_refusal> read_frontend_file(std::string_view text) {
    // Damaged since the front end wrote it: no line of it can be trusted.
    if (std::string damage = names::checksum_damage(text); !damage.empty()) return frontend_refusal{1, damage};
    std::vector<frontend_sample> samples;
    // The result is empty for metrics without that label, so for them metric and target alone
    // decide.
    std::set<std::tuple<std::string, std::string, std::string>> seen;
    int number = 0;
    while (!text.empty()) {
        // Counted before comment and blank lines are skipped, so the number matches the line in
        // the file.
        ++number;
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) return frontend_refusal{number, "the last line has no end"};
        const std::string_view line = text.substr(0, end);
        // Takes the line end along with the line, so text is empty exactly after the last complete
        // line.
        text.remove_prefix(end + 1);
        if (line.empty() || line.front() == '#') continue;
        std::variant<frontend_sample, std::string> read = read_sample(line);
        if (auto* reason = std::get_if<std::string>(&read)) return frontend_refusal{number, *reason};
        frontend_sample& s = std::get<frontend_sample>(read);
        // A series twice would make node_exporter refuse the whole output.
        if (!seen.emplace(s.metric, s.target, s.result).second) return frontend_refusal{number, "a series twice"};
        samples.push_back(std::move(s));
    }
    return samples;
}

}  // namespace metrics
