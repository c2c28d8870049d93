/*
 * Gives the default database place and reads numbers strictly, refusing text rather than guessing
 * at it.
 */
#include "fprot/settings.hpp"

namespace fprot {

std::string database_path(const std::string& database) { return database.empty() ? "/var/lib/clamav" : database; }

std::optional<long long> positive_number(std::string_view text) {
    // At most 18 digits keep n below 10^18, so the loop cannot overflow a long long.
    if (text.empty() || text.size() > 18) return std::nullopt;
    long long n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    if (n <= 0) return std::nullopt;
    return n;
}

}  // namespace fprot
