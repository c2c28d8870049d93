// The scheduler's run, step by step, on the fake machine: for each way a run
// can go, the errorlevel and screen it ends with, whether the scanner was
// started, and what the log holds afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "cadensav/exit_forms.hpp"
#include "cadensav/integrity_trailer.hpp"
#include "cadensav/run_steps.hpp"
#include "harness/case_names.hpp"
#include "platform/fake/machine.hpp"
#include "schedule/due_verdict.hpp"
#include "schedule/log_record.hpp"

namespace {

using cadensav::ending_screen;
using dos::fake::call;

// Each run gets this path as its first word, and SetUp puts the program file there, so a run
// checks the file that the row asked for.
constexpr const char* own_file = "C:\\CADENSAV.EXE";
constexpr const char* log_path = "C:\\WORK\\F-PROT.!LG";
// The fake clock is set to this reading. A log that holds it too is not due with /D-1, while
// a_month_ago lies 29 days back, as February 2024 has 29 days.
const schedule::clock_reading today{2024, 3, 1, 12, 0, 0};
const schedule::clock_reading a_month_ago{2024, 2, 1, 12, 0, 0};

// Serves both to plant the log before a run and to say what it must hold afterwards, so the two
// are compared byte for byte.
std::string record_of(const schedule::clock_reading& clock) {
    const schedule::log_record r = schedule::encode_log_record(schedule::stamp_from_clock(clock));
    return std::string(r.begin(), r.end());
}

// A program file as the build seals it: its bytes, then the magic word and
// the hash of those bytes.
std::string sealed(const std::string& body) {
    // The canonical form has a fixed byte order, whatever the host's own. Copying the raw hash
    // value instead would give a seal that depends on the machine the test runs on.
    XXH128_canonical_t hash;
    XXH128_canonicalFromHash(&hash, XXH3_128bits(body.data(), body.size()));
    return body + std::string(cadensav::trailer_magic) +
           std::string(reinterpret_cast<const char*>(hash.digest), cadensav::trailer_hash_size);
}

// A modified file is a sealed one with a byte added at its end; for absent, no file is put on the
// machine at all.
enum class own { sealed, modified, absent };

struct run_case {
    const char* name;
    own program;
    std::vector<std::string> words;  // after the program's own file
    schedule::clock_reading last_scan;
    int scan_result;  // what the scanner gives back; -1: it cannot be started
    // Read only when faulty is set. The rows without a fault still have to name a kind of call,
    // and their call::read has no effect.
    call fault;       // the first call of this kind fails ...
    bool faulty;      // ... when this is set
    int errorlevel;
    ending_screen screen;
    // True also for the scanner that cannot be started: the fake program counts the attempt before
    // it gives back -1.
    bool scanner_started;
    // When false, the log must still hold last_scan byte for byte. In the row that is not due both
    // are today's reading, so there the log's bytes alone cannot tell a new stamp from the old
    // one; scanner_started shows that no scan took place.
    bool stamped;  // the log holds today's stamp afterwards
};

// A scan result of 2 comes back as errorlevel 2, while 0x100, the scan ended by Ctrl C, comes back
// as 1. Neither stamps the log, so the next run is still due. The rows from 200 to 205 are the
// scheduler's own failures. Of these, 201 and 204 come after the scanner was called and the others
// before it.
const run_case run_cases[] = {
    {"due and clean",
     own::sealed,
     {"C:\\FPROT", "/D-1"},
     a_month_ago,
     0,
     call::read,
     false,
     0,
     ending_screen::none,
     true,
     true},
    {"not due",
     own::sealed,
     {"C:\\FPROT", "/D-1"},
     today,
     0,
     call::read,
     false,
     0,
     ending_screen::output_line,
     false,
     false},
    {"help asked for",
     own::sealed,
     {"?"},
     a_month_ago,
     0,
     call::read,
     false,
     0,
     ending_screen::usage_screen,
     false,
     false},
    {"virus-free scan ended by Ctrl C",
     own::sealed,
     {"C:\\FPROT", "/D-1"},
     a_month_ago,
     0x100,
     call::read,
     false,
     1,
     ending_screen::none,
     true,
     false},
    {"scanner reports an error",
     own::sealed,
     {"C:\\FPROT", "/D-1"},
     a_month_ago,
     2,
     call::read,
     false,
     2,
     ending_screen::none,
     true,
     false},
    {"program file cannot be opened",
     own::absent,
     {"C:\\FPROT", "/D-1"},
     a_month_ago,
     0,
     call::read,
     false,
     200,
     ending_screen::message_screen,
     false,
     false},
    {"log cannot be made writable",
     own::sealed,
     {"C:\\FPROT", "/D-1"},
     a_month_ago,
     0,
     call::set_attributes,
     true,
     200,
     ending_screen::message_screen,
     false,
     false},
    {"stamp cannot be written",
     own::sealed,
     {"C:\\FPROT", "/D-1"},
     a_month_ago,
     0,
     call::sync,
     true,
     201,
     ending_screen::message_screen,
     true,
     false},
    {"scanner is not F-PROT",
     own::sealed,
     {"C:\\FPROT\\OTHER.EXE", "/D-1"},
     a_month_ago,
     0,
     call::read,
     false,
     202,
     ending_screen::message_screen,
     false,
     false},
    {"bad interval",
     own::sealed,
     {"C:\\FPROT", "/X"},
     a_month_ago,
     0,
     call::read,
     false,
     203,
     ending_screen::usage_screen,
     false,
     false},
    {"scanner cannot be started",
     own::sealed,
     {"C:\\FPROT", "/D-1"},
     a_month_ago,
     -1,
     call::read,
     false,
     204,
     ending_screen::message_screen,
     true,
     false},
    {"program file modified",
     own::modified,
     {"C:\\FPROT", "/D-1"},
     a_month_ago,
     0,
     call::read,
     false,
     205,
     ending_screen::message_screen,
     false,
     false},
};

// GoogleTest finds this by argument lookup and prints the row's name in a failure; without it, it
// would dump the struct's bytes.
void PrintTo(const run_case& c, std::ostream* out) { *out << c.name; }

class RunSteps : public ::testing::TestWithParam<run_case> {
protected:
    // The reset comes first, so that nothing of the row before is left on the machine. The folders
    // are made before one of them becomes the current directory and before the log is put into it.
    void SetUp() override {
        const run_case& c = GetParam();
        dos::fake::reset();
        for (const char* folder : {"C:\\WORK", "C:\\FPROT"}) dos::fake::make_folder(folder);
        // None of the rows' words names the log, so the run starts in the folder that holds it.
        // The start state handed to run_steps gives the same folder.
        dos::change_directory("C:\\WORK");
        // The modified file keeps its whole seal but has one more byte after it, so the file no
        // longer ends with the hash.
        if (c.program != own::absent)
            dos::fake::put_file(own_file, c.program == own::sealed ? sealed("CADENSAV") : sealed("CADENSAV") + "!");
        dos::fake::put_file(log_path, record_of(c.last_scan));
        dos::fake::set_clock({today.year, today.month, today.day}, {today.hour, today.minute, today.second});
        // The count goes up before the result is given back, so a start that fails with -1 counts
        // as well. The callback holds a pointer to this fixture and must not be called once the
        // test is over.
        dos::fake::set_program([this, result = c.scan_result](std::string_view, const std::vector<dos::word>&) {
            ++started;
            return result;
        });
        // The 1 means the first call of that kind. Failing set_attributes stops the run before the
        // scanner starts; failing sync strikes after the scan, when the stamp is written.
        if (c.faulty) dos::fake::fail(c.fault, 1);
    }
    // Runs after the test's checks, so these see the log as the run itself left it, before any
    // work put off until exit.
    void TearDown() override { dos::fake::run_exit_list(); }

    // GoogleTest makes a new fixture for each row, so the count starts at 0 every time.
    int started = 0;
};

TEST_P(RunSteps, EndsAsTheStepsDecide) {
    const run_case& c = GetParam();
    std::vector<std::string> words{own_file};
    words.insert(words.end(), c.words.begin(), c.words.end());

    // The run hands back its errorlevel and screen as values instead of ending the process, so the
    // checks below can go on in the same program.
    const cadensav::run_end end = cadensav::run_steps(words, {false, 2, "C:\\WORK"});

    EXPECT_EQ(end.errorlevel, c.errorlevel);
    EXPECT_EQ(end.screen, c.screen);
    // An exact count, so a scanner started twice fails the test too.
    EXPECT_EQ(started, c.scanner_started ? 1 : 0);
    EXPECT_EQ(dos::fake::file_at(log_path)->bytes, record_of(c.stamped ? today : c.last_scan));
}

// GoogleTest takes only letters, digits and underscores in these names and wants each one to be
// unique, so two rows must not have names that turn into the same word.
INSTANTIATE_TEST_SUITE_P(Table, RunSteps, ::testing::ValuesIn(run_cases),
                         [](const auto& info) { return case_names::from_words(info.param.name); });

}  // namespace
