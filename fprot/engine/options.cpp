/*
 * Turns the command line into an options value, or into nothing at the first word that is unknown
 * or malformed, so that a mistyped limit is not silently ignored. Words left out keep the
 * defaults, and a repeated one takes its last value.
 */
#include "fprot/engine/options.hpp"

#include <cstdlib>
#include <string_view>

namespace fprot::engine {
namespace {

bool read_number(std::string_view text, long long& into) {
    if (text.empty()) return false;
    long long n = 0;
    for (char c : text) {
        // Checked before the multiplication: n is at most 2^50 here, so n * 10 + 9 stays far
        // inside a long long. Signs and spaces are refused as well.
        if (c < '0' || c > '9' || n > (1LL << 50)) return false;
        n = n * 10 + (c - '0');
    }
    into = n;
    return true;
}

}  // namespace

std::optional<options> read_options(int argc, char** argv) {
    options o;
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word == "--describe") {
            o.describe = true;
            continue;
        }
        // Split at the first equals sign, so a database path may hold others.
        const std::size_t equals = word.find('=');
        if (equals == std::string_view::npos) return std::nullopt;
        const std::string_view key = word.substr(0, equals), value = word.substr(equals + 1);
        bool good = true;
        // Only the thread count must be above zero; the limits accept 0.
        if (key == "--database")
            o.database = std::string(value);
        else if (key == "--threads")
            good = read_number(value, o.threads) && o.threads > 0;
        else if (key == "--max-filesize")
            good = read_number(value, o.max_filesize);
        else if (key == "--max-scansize")
            good = read_number(value, o.max_scansize);
        else if (key == "--max-recursion")
            good = read_number(value, o.max_recursion);
        else if (key == "--max-files")
            good = read_number(value, o.max_files);
        else if (key == "--max-scantime")
            good = read_number(value, o.max_scantime);
        else if (key == "--max-memory")
            good = read_number(value, o.max_memory);
        else
            good = false;
        if (!good) return std::nullopt;
    }
    return o;
}

}  // namespace fprot::engine
