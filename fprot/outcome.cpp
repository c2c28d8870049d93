/*
 * Sorts signature names into findings and turns the final counts into an errorlevel and a closing
 * line. The functions keep no state; their results depend on their arguments alone.
 */
#include "fprot/outcome.hpp"

namespace fprot {
namespace {

bool begins_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

std::string counted(long n, std::string_view one, std::string_view many) {
    return with_thousands(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace

std::string with_thousands(long n) {
    const std::string digits = std::to_string(n < 0 ? -n : n);
    std::string text = n < 0 ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: in 7971 that is before
        // the 9, with three left. The test on i keeps 971 from becoming ",971".
        if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return text;
}

finding kind_of(std::string_view signature) {
    return begins_with(signature, "Heuristics.") || begins_with(signature, "PUA.") ? finding::suspicious
                                                                                   : finding::virus;
}

// The order of the tests is the precedence, not the size of the numbers: a virus in a scan that
// was ended gives 3, and one error beside a suspicious file gives 1, not 8.
int errorlevel_of(const tally& t) {
    if (t.viruses > 0) return 3;
    if (t.self_test_failed) return 2;
    if (t.ended) return 5;
    if (t.out_of_memory) return 7;
    if (t.errors > 0) return 1;
    if (t.suspicious > 0) return 8;
    return 0;
}

std::string summary_line(const tally& t) {
    const std::string unchanged =
        t.unchanged > 0 ? " (" + with_thousands(t.unchanged) + " unchanged since their last check)" : "";
    // "infected" and "suspicious" read the same for one and for many, so both forms are alike.
    return "Scanned " + counted(t.files, "file", "files") + unchanged + ": " +
           counted(t.viruses, "infected", "infected") + ", " + counted(t.suspicious, "suspicious", "suspicious") +
           ", " + counted(t.errors, "error", "errors") + "; " + with_thousands(t.unreadable) +
           " not readable by this user, " + with_thousands(t.not_whole) + " not scanned whole" +
           (t.passed_over > 0 ? ", " + counted(t.passed_over, "mount point", "mount points") + " passed over." : ".");
}

}  // namespace fprot
