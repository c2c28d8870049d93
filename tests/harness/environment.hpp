// The environment a program under test starts with: this process's own,
// with overrides and removals.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

// The moment the fixed clock starts at (UTC), as libfaketime's FAKETIME takes it after '@'.
inline constexpr const char* default_clock = "2026-06-01 10:15:00";
inline constexpr const char* faketime_library = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

struct environment {
    std::map<std::string, std::string> vars;

    // A copy of this process's environment.
    static environment inherited();
    // What a test starts from: inherited(), TERM=xterm, the fixed clock at
    // default_clock, and no DOS_DRIVES (a developer's own mapping must not leak in).
    static environment standard();

    environment& set(const std::string& name, const std::string& value);
    environment& unset(const std::string& name);
    // DOS_DRIVES from letter/host folder pairs: {{'C', c}, {'D', d}} gives "C=<c>;D=<d>".
    environment& drives(const std::vector<std::pair<char, std::string>>& mapping);
    // The clock through libfaketime: starts at `when` (UTC, "YYYY-MM-DD hh:mm:ss")
    // as the program starts and runs on from there; TZ=UTC. A program it
    // starts (the scanner) starts its own clock at `when` too.
    environment& fixed_clock(const std::string& when = default_clock);
    // The host's clock moved on by `seconds` through libfaketime: unlike
    // fixed_clock's, it reads the same in every program, whenever each started.
    environment& shifted_clock(long long seconds);

    std::optional<std::string> get(const std::string& name) const;
    // "NAME=value" entries, as execve takes them.
    std::vector<std::string> entries() const;

private:
    // libfaketime preloaded, FAKETIME as given.
    environment& faked_clock(const std::string& faketime);
};

}  // namespace e2e
