/*
 * Builds the variables a program under test starts with as a map, then flattens them into strings
 * for its launch. Changes touch only the map, so this process's own environment stays as it is.
 * The setters return the object itself so that calls chain, and a later value for a name replaces
 * the earlier one. Both clock setters go through faked_clock and write the same FAKETIME, so the
 * last one called decides the clock.
 */
#include "harness/environment.hpp"

#include <unistd.h>

extern char** environ;

namespace e2e {

environment environment::inherited() {
    environment env;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        // The first '=' splits the entry, so "A=b=c" gives A the value "b=c"; an entry with no '='
        // or no name is dropped.
        if (equals == std::string::npos || equals == 0) continue;
        // emplace keeps the first value if a name occurs twice.
        env.vars.emplace(text.substr(0, equals), text.substr(equals + 1));
    }
    return env;
}

environment environment::standard() {
    environment env = inherited();
    env.unset("DOS_DRIVES").set("TERM", "xterm").fixed_clock();
    return env;
}

environment& environment::set(const std::string& name, const std::string& value) {
    vars[name] = value;
    return *this;
}

environment& environment::unset(const std::string& name) {
    vars.erase(name);
    return *this;
}

// An empty mapping still sets DOS_DRIVES, to an empty value, rather than removing it.
environment& environment::drives(const std::vector<std::pair<char, std::string>>& mapping) {
    std::string value;
    for (const auto& [letter, folder] : mapping) {
        if (!value.empty()) value += ';';
        value += letter;
        value += '=';
        value += folder;
    }
    return set("DOS_DRIVES", value);
}

environment& environment::fixed_clock(const std::string& when) { return faked_clock("@" + when); }

// to_string brings its own minus sign, so only the plus is added: 3600 gives "+3600", -60 gives
// "-60", 0 gives "+0".
environment& environment::shifted_clock(long long seconds) {
    return faked_clock((seconds < 0 ? "" : "+") + std::to_string(seconds));
}

environment& environment::faked_clock(const std::string& faketime) {
    std::string preload = faketime_library;
    if (auto existing = get("LD_PRELOAD"); existing && existing->find(faketime_library) == std::string::npos)
        preload = *existing + ":" + preload;
    set("LD_PRELOAD", preload);
    set("FAKETIME", faketime);
    // No state shared between processes (see detail::exec_child), none inherited.
    unset("FAKETIME_SHARED");
    // If inherited, this would let a child program carry on its parent's clock instead of starting
    // again at the given time.
    unset("FAKETIME_DONT_RESET");
    // Delays and key timeouts stay on the real monotonic clock.
    set("FAKETIME_DONT_FAKE_MONOTONIC", "1");
    set("TZ", "UTC");
    // Programs built with AddressSanitizer refuse a preloaded library ahead
    // of their runtime unless told that this is intended.
    std::string asan = get("ASAN_OPTIONS").value_or("");
    // Options already present are kept: "a=1" becomes "a=1:verify_asan_link_order=0". A value that
    // names the option is left alone, so repeated calls add nothing.
    if (asan.find("verify_asan_link_order") == std::string::npos) {
        if (!asan.empty()) asan += ':';
        asan += "verify_asan_link_order=0";
        set("ASAN_OPTIONS", asan);
    }
    return *this;
}

std::optional<std::string> environment::get(const std::string& name) const {
    const auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
}

// The map's order makes the entries sorted by name.
std::vector<std::string> environment::entries() const {
    std::vector<std::string> out;
    out.reserve(vars.size());
    for (const auto& [name, value] : vars) out.push_back(name + "=" + value);
    return out;
}

}  // namespace e2e
