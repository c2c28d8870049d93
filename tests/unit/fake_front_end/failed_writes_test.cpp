// Writes that fail at each of their calls: the memory of clean files and
// fprot.prom, written anew, keep their old content whole (the memory's
// journal keeps the run's checks for the next); the report, written as the
// scan goes, keeps what it held and says why; none of it changes the
// errorlevel.
#include "front_end_fixture.hpp"
#include "harness/case_names.hpp"

namespace fake_front_end {
namespace {

using fprot::fake::call;

// The faults name only the last part of these paths, while the content checks need them whole.
const std::string memory_path = "/cache/cadensav/clean-files";
const std::string metrics_path = "/cache/cadensav/fprot.prom";

struct write_fault {
    const char* name;
    call kind;
    std::size_t bytes = 0;  // a write that fails still writes these
};

// GoogleTest finds this by the type's namespace, so it has to stay beside write_fault; a failing
// row then prints its name instead of raw bytes.
void PrintTo(const write_fault& f, std::ostream* out) { *out << f.name; }

// The rows follow the order of writing anew: create a file beside, write it, sync it, rename it
// over the old one. Both suites below run all of them. The names become test names, so two rows
// must not share one.
const write_fault anew_faults[] = {
    {"the file beside cannot be made", call::create},
    {"the write fails at once", call::write},
    {"the write stops after 10 bytes", call::write, 10},
    {"the sync fails", call::sync},
    {"the rename fails", call::rename},
};

// The fixture is already a ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class MemoryWrite : public FrontEndOnTheFakeHost, public ::testing::WithParamInterface<write_fault> {};

TEST_P(MemoryWrite, ThatFailsKeepsTheOldMemoryAndTheJournalKeepsTheRunsChecks) {
    fprot::fake::put_file("/c/data/a.txt", "clean\n");
    ASSERT_EQ(scan({"C:\\DATA"}).errorlevel, 0);
    // Holds the check of a.txt alone, as b.txt is not there yet.
    const std::string old = *fprot::fake::file_bytes(memory_path);
    // Gives the failing run a check of its own to save; with a.txt alone there would be nothing
    // new to lose.
    fprot::fake::put_file("/c/data/b.txt", "clean too\n");
    // Planted after the first run, whose own write has to succeed; the 1 means the next call of
    // that kind.
    fprot::fake::fail(GetParam().kind, 1, "clean-files", GetParam().bytes);

    const scan_result failing = scan({"C:\\DATA"});

    EXPECT_EQ(failing.errorlevel, 0) << failing.out;
    // Of the 2 files, a.txt is known from the old memory and b.txt is scanned, hence 1 unchanged.
    EXPECT_TRUE(says(failing, summary_of(2, 1))) << failing.out;
    // file_bytes gives an optional, so a memory that has vanished fails this as well as a changed
    // one.
    EXPECT_EQ(fprot::fake::file_bytes(memory_path), old);
    EXPECT_FALSE(fprot::fake::exists("/cache/cadensav/clean-files.new")) << "the file beside was left";
    const scan_result next = scan({"C:\\DATA"});
    // The old memory knows only a.txt, so the second unchanged file can come only from the
    // journal.
    EXPECT_TRUE(says(next, summary_of(2, 2))) << "the failing run's check was lost\n" << next.out;
}

INSTANTIATE_TEST_SUITE_P(Table, MemoryWrite, ::testing::ValuesIn(anew_faults),
                         [](const auto& info) { return case_names::from_words(info.param.name); });

class MetricsWrite : public FrontEndOnTheFakeHost, public ::testing::WithParamInterface<write_fault> {};

TEST_P(MetricsWrite, ThatFailsKeepsTheOldFileAndSaysSo) {
    fprot::fake::put_file("/c/data/a.txt", "clean\n");
    ASSERT_EQ(scan({"C:\\DATA"}).errorlevel, 0);
    const std::string old = *fprot::fake::file_bytes(metrics_path);
    // An infection makes the second run end with 3, so the test sees that a failed metrics write
    // neither hides nor replaces a result that matters.
    fprot::fake::plant_answer("/c/data/a.txt", fprot::fake::answer::found, "Fake.Virus");
    // With the fixture's 7 days the unchanged a.txt would be passed over and the planted answer
    // never asked for.
    s.recheck_days = 0;
    fprot::fake::fail(GetParam().kind, 1, "fprot.prom", GetParam().bytes);

    const scan_result failing = scan({"C:\\DATA"});

    EXPECT_EQ(failing.errorlevel, 3) << failing.out;
    // The text is the same for each row: it names the file and the reason, not the call that
    // failed.
    EXPECT_TRUE(says(failing, "F-PROT: the metrics file is not written: fprot.prom: Input/output error."))
        << failing.out;
    EXPECT_EQ(fprot::fake::file_bytes(metrics_path), old);
    EXPECT_FALSE(fprot::fake::exists("/cache/cadensav/fprot.prom.new")) << "the file beside was left";
}

INSTANTIATE_TEST_SUITE_P(Table, MetricsWrite, ::testing::ValuesIn(anew_faults),
                         [](const auto& info) { return case_names::from_words(info.param.name); });

// The folder not put on the disk after the rename: the new file stands, but
// a power loss may bring the old one back, so the write is not done: the
// journal keeps the run's checks, and a metrics file not written is said.
TEST_F(FrontEndOnTheFakeHost, AWriteWhoseFolderCannotBeSyncedAfterTheRenameIsNotDone) {
    fprot::fake::put_file("/c/data/a.txt", "clean\n");
    // Each file's own sync first, then its folder's.
    fprot::fake::fail(call::sync, 2, "clean-files");
    fprot::fake::fail(call::sync, 2, "fprot.prom");
    // One run meets both faults, as each is tied to its own file name.
    const scan_result r = scan({"C:\\DATA"});
    EXPECT_EQ(r.errorlevel, 0) << r.out;
    EXPECT_TRUE(says(r, "F-PROT: the metrics file is not written: fprot.prom: Input/output error.")) << r.out;
    // There was no earlier run, so a file at either path can only be the new one: both renames
    // took place.
    EXPECT_TRUE(fprot::fake::exists(metrics_path));
    EXPECT_TRUE(fprot::fake::exists(memory_path));
    // A missing journal is read as empty here, so it fails the check too.
    EXPECT_NE(fprot::fake::file_bytes("/cache/cadensav/clean-files.journal").value_or(""), "")
        << "the journal was emptied as though the memory had been written";
    EXPECT_TRUE(says(scan({"C:\\DATA"}), summary_of(1, 1)));
}

TEST_F(FrontEndOnTheFakeHost, AMetricsFolderThatIsNoAbsolutePathIsRefused) {
    fprot::fake::put_file("/c/data/a.txt", "clean\n");
    // A folder that a relative name could reach, so that the refusal comes from the form of the
    // path and not from a missing folder.
    fprot::fake::make_folder("/c/metrics");
    const struct {
        const char* name;
        std::string folder;
        std::string why;
    } cases[] = {
        {"relative", "metrics", "not an absolute path"},
        {"relative, of a folder there is", "c/metrics", "not an absolute path"},
        {"absolute, no such folder", "/nope", "No such file or directory"},
    };
    // The host is not reset between the cases; no case may leave a metrics file, so the checks for
    // its absence hold for the next one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s.metrics_folder = c.folder;
        const scan_result r = scan({"C:\\DATA"});
        EXPECT_EQ(r.errorlevel, 0);
        // The folder is quoted as it was given, for example "FPROT_METRICS_DIR metrics: not an
        // absolute path."
        EXPECT_TRUE(
            says(r, "F-PROT: the metrics file is not written: FPROT_METRICS_DIR " + c.folder + ": " + c.why + "."))
            << r.out;
        EXPECT_FALSE(fprot::fake::exists(metrics_path)) << "written to the cache folder instead";
        EXPECT_FALSE(fprot::fake::exists("/c/metrics/fprot.prom"));
    }
}

TEST_F(FrontEndOnTheFakeHost, AReportThatFailsAtAnyLineKeepsTheLinesBeforeAndSaysWhyAtTheEnd) {
    fprot::fake::put_file("/c/data/a.txt", "clean\n");
    fprot::fake::put_file("/c/data/b.txt", "marked\n");
    fprot::fake::plant_answer("/c/data/b.txt", fprot::fake::answer::found, "Fake.Virus");
    // In the order the report gets them, one append for each line; the loop relies on this to
    // choose the line that fails.
    const std::vector<std::string> lines = {
        "F-PROT: scanning with ClamAV's engine, database /var/lib/clamav: 3 signatures.",
        "C:\\data\\a.txt  OK",
        "C:\\data\\b.txt  Infection: Fake.Virus",
    };
    const std::string trouble = "F-PROT: the report C:\\SCAN.RPT could not be written whole: No space left on device.";
    for (std::size_t failing = 0; failing < lines.size(); ++failing) {
        SCOPED_TRACE(lines[failing]);
        // Drops the report and the fault of the round before; the files and the answer have to be
        // set up again after it.
        fprot::fake::reset();
        fprot::fake::put_file("/c/data/a.txt", "clean\n");
        fprot::fake::put_file("/c/data/b.txt", "marked\n");
        fprot::fake::plant_answer("/c/data/b.txt", fprot::fake::answer::found, "Fake.Virus");
        // Calls are counted from 1 and lines from 0. The failing append still writes 4 bytes: with
        // failing at 1, the report holds the first line whole and then "C:\d".
        fprot::fake::fail(call::append, static_cast<int>(failing) + 1, "SCAN.RPT", 4);
        const scan_result r = scan({"C:\\DATA", "/LIST", "/REPORT=C:\\SCAN.RPT"});
        EXPECT_EQ(r.errorlevel, 3) << r.out;
        // Standard output has to carry each line, also those the report lost.
        for (const std::string& line : lines) EXPECT_TRUE(says(r, line)) << r.out;
        EXPECT_TRUE(says(r, trouble)) << r.out;
        std::string kept;
        for (std::size_t i = 0; i < failing; ++i) kept += lines[i] + "\n";
        // Equality also shows that nothing is appended after the failure: a later line would stand
        // behind the 4 bytes.
        EXPECT_EQ(fprot::fake::file_bytes("/c/SCAN.RPT"), kept + lines[failing].substr(0, 4));
    }
}

}  // namespace
}  // namespace fake_front_end
