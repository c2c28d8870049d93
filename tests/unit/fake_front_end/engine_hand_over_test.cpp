// A daemon that stops answering with files in hand is left for the front
// end's own engine, which may itself die during the hand-over or not start
// at all: every file handed to an engine is listed once, by its verdict or
// as not scanned and counted, and no handle is left open or closed twice.
#include "front_end_fixture.hpp"
#include "harness/case_names.hpp"

namespace fake_front_end {
namespace {

struct hand_over_case {
    const char* name;
    int own_answers;  // before the own engine dies; -1: it does not
    bool own_starts;
    int errorlevel;
    std::vector<std::string> not_scanned;  // of f0.txt to f4.txt, with why
    std::string summary;
};

void PrintTo(const hand_over_case& c, std::ostream* out) { *out << c.name; }

const std::string lost_line = "F-PROT: the daemon gave no answer for 1 s; ClamAV's engine scans the rest.";
const std::string gone = "the engine process took no more files";
const std::string missing = "there is no fprot-engine beside the front end";

const hand_over_case hand_over_cases[] = {
    {"the own engine scans what the daemon held and the rest",
     -1,
     true,
     0,
     {},
     "Scanned 5 files: 0 infected, 0 suspicious, 0 errors; 0 not readable by this user, 0 not scanned whole."},
    {"the own engine dies at the second file it is handed",
     1,
     true,
     1,
     {"f2.txt  Not scanned: " + gone},
     "Scanned 2 files: 0 infected, 0 suspicious, 1 error; 0 not readable by this user, 0 not scanned whole."},
    {"the own engine dies at the first file it is handed",
     0,
     true,
     1,
     {"f1.txt  Not scanned: " + gone, "f2.txt  Not scanned: " + gone},
     "Scanned 1 file: 0 infected, 0 suspicious, 2 errors; 0 not readable by this user, 0 not scanned whole."},
    {"the own engine does not start",
     -1,
     false,
     2,
     {"f1.txt  Not scanned: " + missing, "f2.txt  Not scanned: " + missing},
     "Scanned 1 file: 0 infected, 0 suspicious, 2 errors; 0 not readable by this user, 0 not scanned whole."},
};

class DaemonLeft : public FrontEndOnTheFakeHost, public ::testing::WithParamInterface<hand_over_case> {};

TEST_P(DaemonLeft, EveryFileHandedOverIsListedOnceAndNoHandleIsLeftOrClosedTwice) {
    const hand_over_case& c = GetParam();
    for (int i = 0; i < 5; ++i) fprot::fake::put_file("/c/data/f" + std::to_string(i) + ".txt", "clean\n");
    // The daemon answers the first file, holds the next two and is left.
    fprot::fake::engine_script& script = fprot::fake::script();
    script.daemon = true;
    script.daemon_answers = 1;
    script.daemon_holds = 2;
    script.own_answers = c.own_answers;
    script.own_starts = c.own_starts;

    const scan_result r = scan({"C:\\DATA", "/LIST"});

    EXPECT_EQ(r.errorlevel, c.errorlevel) << r.out;
    EXPECT_TRUE(says(r, lost_line)) << r.out;
    EXPECT_TRUE(says(r, c.summary)) << r.out;
    for (const std::string& line : c.not_scanned) EXPECT_TRUE(says(r, "C:\\data\\" + line)) << r.out;
    // Each file an engine was handed is listed once, whatever became of it.
    for (int i = 0; i < 3; ++i) {
        const std::string name = "C:\\data\\f" + std::to_string(i) + ".txt  ";
        std::size_t listed = 0;
        for (std::size_t at = r.out.find(name); at != std::string::npos; at = r.out.find(name, at + 1)) ++listed;
        EXPECT_EQ(listed, 1u) << name << "\n" << r.out;
    }
    EXPECT_EQ(fprot::fake::open_handles(), 0);
    EXPECT_EQ(fprot::fake::closed_twice(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, DaemonLeft, ::testing::ValuesIn(hand_over_cases),
                         [](const auto& info) { return case_names::from_words(info.param.name); });

// The own engine from the start, dying during the scan: the file whose
// hand-over found it gone is not scanned and counted, and a new engine
// scans the rest.
TEST_F(FrontEndOnTheFakeHost, TheFileAnOwnEngineDidNotTakeIsNotScannedAndANewEngineScansTheRest) {
    for (int i = 0; i < 3; ++i) fprot::fake::put_file("/c/data/f" + std::to_string(i) + ".txt", "clean\n");
    fprot::fake::script().own_answers = 1;
    const scan_result r = scan({"C:\\DATA"});
    EXPECT_EQ(r.errorlevel, 1) << r.out;
    EXPECT_TRUE(says(r, "F-PROT: " + gone + "; ClamAV's engine scans the rest.")) << r.out;
    EXPECT_TRUE(says(r, "C:\\data\\f1.txt  Not scanned: " + gone)) << r.out;
    EXPECT_TRUE(says(r,
                     "Scanned 2 files: 0 infected, 0 suspicious, 1 error; 0 not readable by this user, 0 not "
                     "scanned whole."))
        << r.out;
    EXPECT_EQ(fprot::fake::engines_started(), 2);
    EXPECT_EQ(fprot::fake::open_handles(), 0);
}

}  // namespace
}  // namespace fake_front_end
