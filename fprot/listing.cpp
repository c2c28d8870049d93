/*
 * Turns each outcome of a scan into a count in the shared tally and, where it is due, a line
 * through out and one in the system log. The counts are raised before any early return, so leaving
 * clean files out of the listing does not change the totals. Whoever makes a listing must keep the
 * three objects it refers to alive as long as it is used.
 */
#include "fprot/listing.hpp"

#include "fprot/findings_log.hpp"
#include "fprot/local_time.hpp"

namespace fprot {

void listing::verdict_on(const std::string& host_path, const verdict& v) {
    if (v.what == verdict::kind::clean && !asked.list) {
        ++counts.files;
        return;
    }
    report_line line;
    line.name(host_path);
    switch (v.what) {
        case verdict::kind::clean:
            ++counts.files;
            line.text("  OK");
            break;
        case verdict::kind::found:
            ++counts.files;
            if (kind_of(v.detail) == finding::virus) {
                ++counts.viruses;
                line.text("  Infection: ").host_text(v.detail);
            } else {
                ++counts.suspicious;
                line.text("  Suspicious: ").host_text(v.detail);
            }
            break;
        // Errors and unreadable files stay out of counts.files; samples_of in
        // fprot/metrics_file.cpp relies on that when it works out how many files were scanned.
        case verdict::kind::error:
            ++counts.errors;
            line.text("  Not scanned: ").host_text(v.detail);
            break;
        case verdict::kind::unreadable:
            ++counts.unreadable;
            line.text("  Not scanned: access denied");
            break;
        case verdict::kind::not_whole:
            // Read in part: a file scanned, though not whole.
            ++counts.files;
            ++counts.not_whole;
            line.text("  Not scanned whole: over the ").host_text(v.detail).text(" limit");
            break;
    }
    out.say(line);
    if (const auto priority = priority_of(v)) log_line(*priority, line);
}

void listing::passed_over(const std::string& host_path, const std::string& why) {
    ++counts.passed_over;
    const report_line line = report_line{}.name(host_path).text("  Not scanned: ").host_text(why);
    out.say(line);
    log_line(dos::log_priority::warning, line);
}

void listing::unchanged(const std::string& host_path, std::int64_t checked_ns) {
    ++counts.files;
    ++counts.unchanged;
    if (!asked.list) return;
    // The stamp is in nanoseconds while local_date takes seconds; a moment the zone cannot name
    // shows as a question mark.
    const std::string date = local_date(checked_ns / 1000000000).value_or("?");
    out.say(report_line{}.name(host_path).text("  OK (unchanged, checked ").text(date).text(")"));
}

}  // namespace fprot
