/*
 * Rebuilds the metrics text from the old text and one finished scan. The old lines are parsed into
 * a map of targets, the scanned target's entry is replaced, and the whole map is written out again
 * under a fresh checksum, dropping old targets while the text is too long. Values stay text from
 * reading to writing, so other targets' numbers are not rounded on the way. Two further functions
 * prepare the input: the target's label and the database facts.
 */
#include "fprot/metrics_file.hpp"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>

#include "fprot/local_time.hpp"
#include "fprot/metrics_checksum.hpp"
#include "fprot/metrics_names.hpp"
#include "platform/cp437.hpp"

namespace fprot {
namespace {

namespace names = metrics;

// A target's samples: by metric and result ("" for the metrics without one),
// the value as it is written.
using samples = std::map<std::pair<std::string, std::string>, std::string>;
using series = std::map<std::string, samples>;

bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

const names::metric* known_metric(std::string_view name) {
    for (const names::metric& m : names::all_metrics)
        if (m.name == name) return &m;
    return nullptr;
}

// A target as a label may carry it. A file of an older front end may hold
// one in code page 437, as the words come, or with control bytes: each read
// as that, so that its findings stay.
std::string target_label_of(std::string_view target) {
    return names::label_text(names::is_utf8(target) ? std::string(target) : dos::cp437::to_utf8(target));
}

// One sample line of the file, into what: false when it is none of ours.
bool read_sample(std::string_view line, series& into) {
    // The position moves through name, labels and value without passing the line's end, which
    // keeps each substr call valid. A line such as name{label="x"} 5 must match to the last
    // character, with exactly one blank before the value; nothing is stored until all of it has
    // been accepted.
    std::size_t at = 0;
    while (at < line.size() && is_name_char(line[at])) ++at;
    const names::metric* metric = known_metric(line.substr(0, at));
    if (metric == nullptr || at >= line.size() || line[at++] != '{') return false;
    std::map<std::string, std::string> labels;
    for (;;) {
        const std::size_t name_from = at;
        while (at < line.size() && is_name_char(line[at])) ++at;
        const std::string label(line.substr(name_from, at - name_from));
        if (line.substr(at, 2) != "=\"") return false;
        at += 2;
        std::string value;
        for (; at < line.size() && line[at] != '"'; ++at) {
            if (line[at] != '\\') {
                value += line[at];
                continue;
            }
            if (++at >= line.size()) return false;
            // Undoes escaped: a backslash before n stands for a newline, before any other
            // character for that character itself.
            value += line[at] == 'n' ? '\n' : line[at];
        }
        // Steps over the closing quote; a value without one, or a label named twice, refuses the
        // line.
        if (at++ >= line.size() || !labels.emplace(label, value).second) return false;
        if (at < line.size() && line[at] == ',') {
            ++at;
            continue;
        }
        break;
    }
    if (line.substr(at, 2) != "} ") return false;
    const std::string_view value = line.substr(at + 2);
    const auto target = labels.find(std::string(names::target_label));
    const auto result = labels.find(std::string(names::result_label));
    // A metric with results needs exactly the target and result labels, one without them the
    // target alone; any further label refuses the line.
    if (!names::value_fault(metric->kind, value).empty() || target == labels.end() ||
        (result != labels.end()) != metric->has_result || labels.size() != (metric->has_result ? 2u : 1u))
        return false;
    // A later sample with the same key replaces the earlier one, also when two spellings of a
    // target come to the same label. An unknown result is kept here but not written again, as
    // text_of asks only for those in file_results.
    into[target_label_of(target->second)][{std::string(metric->name), metric->has_result ? result->second : ""}] =
        std::string(value);
    return true;
}

series read_series(std::string_view text) {
    series all;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // A last line without its end was cut short.
        if (end == std::string_view::npos) break;
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        // The answer of read_sample is ignored on purpose: one unreadable line costs only itself,
        // not the rest of the file.
        if (!line.empty() && line.front() != '#') read_sample(line, all);
    }
    return all;
}

std::string escaped(std::string_view value) {
    std::string out;
    for (const char c : value) {
        if (c == '\\' || c == '"') out += '\\';
        out += c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    return out;
}

std::string seconds(std::int64_t ns) {
    char text[32];
    // Whole seconds and cut-off milliseconds: 1234567890 ns gives "1.234".
    std::snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(ns / 1000000000),
                  static_cast<long long>(ns % 1000000000 / 1000000));
    return text;
}

samples samples_of(const scan_metrics& scan, const host::database_facts& database) {
    const auto& m = names::all_metrics;
    const tally& t = scan.counts;
    // counts.files includes these four kinds, so they are taken off to leave the clean files read
    // in this scan: 10 files with 4 unchanged, 1 virus, 1 suspicious and 1 not whole leave 3.
    // Errors and unreadable files were not in it.
    const long scanned = t.files - t.unchanged - t.viruses - t.suspicious - t.not_whole;
    // Paired by index with names::file_results below, so the two orders must stay the same. The
    // fixed positions in all_metrics used here are relied on by old_database and oldest_other too.
    const long by_result[] = {scanned, t.unchanged, t.viruses, t.suspicious, t.errors, t.unreadable, t.not_whole};
    samples s;
    s[{std::string(m[0].name), ""}] = seconds(scan.end_ns);
    // A clock set back during the scan gives a duration of 0, not a negative one.
    s[{std::string(m[1].name), ""}] = seconds(scan.end_ns > scan.start_ns ? scan.end_ns - scan.start_ns : 0);
    for (std::size_t i = 0; i < names::file_results.size(); ++i)
        s[{std::string(m[2].name), std::string(names::file_results[i])}] = std::to_string(by_result[i]);
    s[{std::string(m[3].name), ""}] = std::to_string(scan.errorlevel);
    s[{std::string(m[4].name), ""}] = std::to_string(database.version);
    s[{std::string(m[5].name), ""}] = std::to_string(database.built);
    return s;
}

// The database facts a target's old series held; 0 where it held none.
host::database_facts old_database(const samples& old) {
    host::database_facts facts;
    const auto value = [&](std::string_view name) {
        const auto at = old.find({std::string(name), ""});
        return at == old.end() ? 0LL : std::strtoll(at->second.c_str(), nullptr, 10);
    };
    facts.version = value(names::all_metrics[4].name);
    facts.built = value(names::all_metrics[5].name);
    return facts;
}

std::string text_of(const series& all) {
    std::string text;
    // The outer loop is over metrics, so that all targets' samples of a metric stand together
    // under its one HELP and TYPE pair. The maps are sorted, so the same series give the same
    // text.
    for (const names::metric& m : names::all_metrics) {
        text += "# HELP " + std::string(m.name) + " " + std::string(m.help) + "\n";
        text += "# TYPE " + std::string(m.name) + " " + std::string(m.type) + "\n";
        for (const auto& entry : all) {
            // Named apart: a lambda may not capture a structured binding in every compiler the suite is built with.
            const std::string& target = entry.first;
            const auto& values = entry.second;
            const auto sample = [&](const std::string& result) {
                const auto at = values.find({std::string(m.name), result});
                if (at == values.end()) return;
                text += std::string(m.name) + "{" + std::string(names::target_label) + "=\"" + escaped(target) + "\"";
                if (m.has_result) text += "," + std::string(names::result_label) + "=\"" + result + "\"";
                text += "} " + at->second + "\n";
            };
            if (!m.has_result) sample("");
            for (const std::string_view result : names::file_results)
                if (m.has_result) sample(std::string(result));
        }
    }
    return names::with_checksum(text);
}

// The target other than keep whose scan ended first; end() when none.
series::iterator oldest_other(series& all, const std::string& keep) {
    auto oldest = all.end();
    double oldest_end = 0;
    const std::pair<std::string, std::string> end_key{std::string(names::all_metrics[0].name), ""};
    for (auto it = all.begin(); it != all.end(); ++it) {
        if (it->first == keep) continue;
        const auto end = it->second.find(end_key);
        // A series without an end time counts as 0 and so goes before those with a real one; on a
        // tie the first in label order is taken.
        const double when = end == it->second.end() ? 0 : std::strtod(end->second.c_str(), nullptr);
        if (oldest == all.end() || when < oldest_end) {
            oldest = it;
            oldest_end = when;
        }
    }
    return oldest;
}

}  // namespace

std::string target_of(const request& r, std::string_view current) {
    std::vector<std::string> words;
    if (r.hard) words.push_back("/HARD");
    for (std::string word : r.targets) {
        // Works on a copy of the word and changes ASCII letters only; other code page 437 bytes
        // pass through until the conversion at the end. With /HARD and "d:" the result is "/HARD
        // D:\".
        for (char& c : word)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (word.size() == 2 && word[1] == ':') word += '\\';
        words.push_back(word);
    }
    if (words.empty()) words.emplace_back(current);
    std::string target;
    for (const std::string& w : words) target += (target.empty() ? "" : " ") + w;
    return names::label_text(dos::cp437::to_utf8(target));
}

std::string metrics_text(std::string_view old_text, const scan_metrics& scan) {
    series all = read_series(old_text);
    const auto old = all.find(scan.target);
    // Taken by value before the assignment below, which overwrites the old samples these facts may
    // come from.
    const host::database_facts database = scan.database      ? *scan.database
                                          : old != all.end() ? old_database(old->second)
                                                             : host::database_facts{};
    all[scan.target] = samples_of(scan, database);
    std::string text = text_of(all);
    // Measured on the finished text, checksum and headings included, so it is built anew after
    // each removal. The loop ends when only this scan's target is left, even if the text is still
    // too long.
    while (text.size() > names::max_file_bytes) {
        const auto oldest = oldest_other(all, scan.target);
        if (oldest == all.end()) break;
        all.erase(oldest);
        text = text_of(all);
    }
    return text;
}

host::database_facts database_of_version(std::string_view answer) {
    host::database_facts facts;
    const std::size_t first = answer.find('/');
    if (first == std::string_view::npos) return facts;
    const std::size_t second = answer.find('/', first + 1);
    if (second == std::string_view::npos) return facts;
    const std::string version(answer.substr(first + 1, second - first - 1));
    char* end = nullptr;
    const long long number = std::strtoll(version.c_str(), &end, 10);
    // The empty case needs its own test, since strtoll then stops at the closing null as it does
    // after a good number. "27500x" is refused because the x is left over.
    if (version.empty() || *end != '\0' || number < 0) return facts;
    const std::optional<std::int64_t> built = moment_of_date_text(answer.substr(second + 1));
    if (!built) return facts;
    // Both facts are set only once both were read, so a caller does not get a version without its
    // build time.
    facts.version = number;
    facts.built = *built;
    return facts;
}

}  // namespace fprot
