// Runs of the front end on the fake host (fprot/fake/fake.hpp) and the fake
// machine (platform/fake/machine.hpp): a tree under C:\ (the host folder /c),
// the settings of a daemonless scan that remembers clean files, and each
// run's standard output apart.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <string>
#include <vector>

#include "fprot/fake/fake.hpp"
#include "fprot/run.hpp"
#include "platform/fake/machine.hpp"

namespace fake_front_end {

inline constexpr std::int64_t hour_ns = 3600 * fprot::fake::ns_a_second;
inline constexpr std::int64_t day_ns = 24 * hour_ns;

struct scan_result {
    int errorlevel;
    std::string out;
};

class FrontEndOnTheFakeHost : public ::testing::Test {
protected:
    void SetUp() override {
        // The dates the lines show, in the zone the fake clock is set in.
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        dos::fake::reset();
        fprot::fake::reset();
        s.daemon_configuration = "/etc/clamav/clamd.conf";
        s.threads = 1;
        s.recheck_days = 7;
        s.settle_seconds = 60;
    }

    // One run with these words, an hour after the last one.
    scan_result scan(std::vector<std::string> words) {
        fprot::fake::set_clock(fprot::fake::clock() + hour_ns);
        return scan_now(std::move(words));
    }
    // One run at the clock as it stands.
    scan_result scan_now(std::vector<std::string> words) {
        words.insert(words.begin(), "C:\\F-PROT\\F-PROT.EXE");
        words.push_back("/COMMAND");
        const std::size_t before = dos::fake::written_stdout().size();
        const int errorlevel = fprot::run_scan(words, s);
        return {errorlevel, dos::fake::written_stdout().substr(before)};
    }

    fprot::settings s;
};

// The summary of a clean scan.
inline std::string summary_of(long files, long unchanged) {
    return "Scanned " + std::to_string(files) + (files == 1 ? " file" : " files") +
           (unchanged > 0 ? " (" + std::to_string(unchanged) + " unchanged since their last check)" : "") +
           ": 0 infected, 0 suspicious, 0 errors; 0 not readable by this user, 0 not scanned whole.";
}

inline bool says(const scan_result& r, const std::string& line) { return r.out.find(line + "\n") != std::string::npos; }

// How many times a text stands in the output.
inline std::size_t times_in(const scan_result& r, const std::string& text) {
    std::size_t times = 0;
    for (std::size_t at = r.out.find(text); at != std::string::npos; at = r.out.find(text, at + 1)) ++times;
    return times;
}

}  // namespace fake_front_end
