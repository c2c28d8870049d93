// The front end's own engine process, fprot-engine, found beside the front
// end's file and started from the descriptor it was found by: libclamav with
// its database loaded once, several scanning threads, root given up before it
// reads anything. It lives in a process group of its own that is ended at
// every end of the scan, and dies with the front end.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "fprot/host/engine.hpp"
#include "fprot/host/settings.hpp"

namespace fprot::host {

std::unique_ptr<engine> make_engine_process(const settings& s, const on_verdict& report);

// The database as the engine process finds it without loading it (as the
// engine's user, in the database's folder): its signatures, and its version
// and build time where it carries them.
struct database_description {
    long long signatures = 0;
    database_facts facts;
};
// Nothing, with the reason in why, when it cannot be told.
std::optional<database_description> describe_database(const settings& s, std::string& why);

}  // namespace fprot::host
