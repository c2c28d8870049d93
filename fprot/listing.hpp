// The scan's listing: what each file, folder and mount point came to, said
// and counted. A clean file is listed only with /LIST; a file not read
// because the memory of clean files knows it unchanged is listed as such.
#pragma once

#include <cstdint>
#include <string>

#include "fprot/engine_reply.hpp"
#include "fprot/outcome.hpp"
#include "fprot/output.hpp"
#include "fprot/request.hpp"

namespace fprot {

struct listing {
    const request& asked;
    tally& counts;
    output& out;

    // A verdict on a file or folder: counted, said (a clean file with /LIST
    // only), and in the system log when it is more than clean.
    void verdict_on(const std::string& host_path, const verdict& v);
    // A mount point the walk did not go into: listed, counted, and a warning
    // in the system log, but no error.
    void passed_over(const std::string& host_path, const std::string& why);
    // A file found unchanged since its last clean check, and not read.
    void unchanged(const std::string& host_path, std::int64_t checked_ns);
};

}  // namespace fprot
