/*
 * Turns a database's facts into words; both public functions build on version_words, whose empty
 * answer makes one leave the version out and the other say there is none.
 */
#include "fprot/database_words.hpp"

#include "fprot/local_time.hpp"
#include "fprot/metrics_file.hpp"
#include "fprot/outcome.hpp"

namespace fprot {
namespace {

// "version 27500 of 2026-12-31" (the date in local time), "" without a version.
std::string version_words(const host::database_facts& facts) {
    if (facts.version <= 0) return {};
    std::string words = "version " + std::to_string(facts.version);
    // A build time of 0, or one local_date gives no date for, leaves just "version 27500".
    if (facts.built > 0)
        if (const auto date = local_date(facts.built)) words += " of " + *date;
    return words;
}

}  // namespace

std::string database_words(long long signatures, const host::database_facts& facts) {
    std::string words =
        with_thousands(static_cast<long>(signatures)) + (signatures == 1 ? " signature" : " signatures");
    // Without a version the count stands alone, with no comma after it.
    const std::string version = version_words(facts);
    return version.empty() ? words : words + ", " + version;
}

std::string daemon_database_words(std::string_view version_answer) {
    const std::string version = version_words(database_of_version(version_answer));
    return version.empty() ? "without a version" : version;
}

}  // namespace fprot
