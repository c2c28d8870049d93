// What the scan's first line says of the database that passes files as
// clean: its size in signatures, and its version and build date where it
// carries them (ClamAV's own database does; one of one's own does not).
#pragma once

#include <string>
#include <string_view>

#include "fprot/host.hpp"

namespace fprot {

// "8,700,000 signatures, version 27500 of 2026-12-31"; "3 signatures".
std::string database_words(long long signatures, const host::database_facts& facts);

// From the daemon's VERSION answer ("ClamAV 1.4.6/27500/Thu Dec 31 09:30:00
// 2026"): "version 27500 of 2026-12-31"; "without a version" for an answer
// that gives none.
std::string daemon_database_words(std::string_view version_answer);

}  // namespace fprot
