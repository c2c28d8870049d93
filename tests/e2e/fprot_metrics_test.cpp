// The front end's metrics file over the real ClamAV: written at the end of
// every scan, a finding, a failed self-test and a scan ended from outside
// among them, one target's series beside another's, in FPROT_METRICS_DIR when
// that is set, never through a link, and in the text format promtool and
// cadensav-metrics read.
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "front_end_command.hpp"
#include "harness/text_of_tests.hpp"
#include "suite_fixture.hpp"

namespace e2e {
namespace {

using namespace std::chrono_literals;

// Built here, so that no file of the suite carries it whole.
const std::string marker = std::string("CADENSAV-METRICS-") + "MARKER-5d1e";

// The target comes already escaped as the text format wants it, with each backslash doubled.
// C:\DATA is therefore C:\\DATA in the file, and "C:\\\\DATA" in a C++ literal.
std::string errorlevel_series(const std::string& escaped_target) {
    return "fprot_scan_errorlevel{target=\"" + escaped_target + "\"}";
}

// The file as Prometheus's own checker reads it, where it is installed.
void expect_promtool_takes(const std::string& text) {
    // Without promtool this passes silently, so the callers also check the values they need
    // themselves.
    if (::access("/usr/bin/promtool", X_OK) != 0) return;
    const run_result check = run_piped({.program = "/usr/bin/promtool", .args = {"check", "metrics"}}, {.input = text});
    EXPECT_EQ(check.status, exited(0)) << check.out << check.err << text;
    // Anything printed fails the check too, even when promtool ends with 0.
    EXPECT_EQ(check.out + check.err, "") << text;
}

// SetUp lays out drive C: below scratch/c before each test, with two folders to scan and two
// databases. A test then builds its command with front_end(), changes the environment where it
// needs to, runs it and reads the file at metrics_path().
class FrontEndMetrics : public suite_test {
protected:
    void SetUp() override {
        copy_program("F-PROT", scratch / "c/fprot", "F-PROT");
        copy_program("fprot-engine", scratch / "c/fprot", "fprot-engine");
        scratch.make_dir("c/data");
        scratch.make_dir("c/other");
        scratch.write("db/suite.ndb", "Cadensav.Metrics.Virus:0:*:" + hex_of(marker) + "\n");
        // A line the engine cannot load as a signature: a scan pointed at this folder fails its
        // self-test and ends with 2.
        scratch.write("damaged-db/suite.ndb", "this is no signature line\n");
        scratch.make_dir("cache");
    }

    command front_end(std::vector<std::string> words) {
        return front_end_command(program("cadensav", {}), scratch, std::move(words));
    }

    // Where the file goes when FPROT_METRICS_DIR is not set.
    std::string metrics_path() const { return scratch / "cache/cadensav/fprot.prom"; }
};

TEST_F(FrontEndMetrics, EveryScanEndsWithItsTargetsSeriesInTheCacheFolder) {
    // The counts are strings because they are compared with the text of the file. The failed
    // self-test expects 0 clean and 0 infected although a.txt is there, as no file is scanned
    // then.
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;  // below c/data
        const char* database;
        int errorlevel;
        const char* clean;
        const char* infected;
    } cases[] = {
        {"clean scan", {{"a.txt", "clean\n"}, {"b.txt", "clean too\n"}}, "db", 0, "2", "0"},
        {"a finding", {{"a.txt", "clean\n"}, {"bad.txt", "x " + marker + " x\n"}}, "db", 3, "1", "1"},
        {"failed self-test", {{"a.txt", "clean\n"}}, "damaged-db", 2, "0", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with only its own files, else bad.txt would still be found in the
        // third. The metrics file is kept, so the same target's errorlevel has to go from 0 to 3
        // to 2 in place.
        remove_tree(scratch / "c/data");
        scratch.make_dir("c/data");
        for (const auto& [name, data] : c.files) scratch.write("c/data/" + name, data);
        // Given in small letters on purpose: the label is expected as C:\DATA.
        command cmd = front_end({"c:\\data"});
        cmd.env.set("FPROT_DATABASE", scratch / c.database);
        const run_result r = run_piped(cmd, {.timeout = 60s});
        ASSERT_EQ(r.status, exited(c.errorlevel)) << r.out << r.err;
        const std::string text = read_file(metrics_path());
        EXPECT_EQ(value_of(text, errorlevel_series("C:\\\\DATA")), std::to_string(c.errorlevel)) << text;
        EXPECT_EQ(value_of(text, "fprot_scan_files{target=\"C:\\\\DATA\",result=\"clean\"}"), c.clean) << text;
        EXPECT_EQ(value_of(text, "fprot_scan_files{target=\"C:\\\\DATA\",result=\"infected\"}"), c.infected) << text;
        // The test's own database carries no version.
        EXPECT_EQ(value_of(text, "fprot_database_version{target=\"C:\\\\DATA\"}"), "0") << text;
        const double ended = std::stod(value_of(text, "fprot_scan_end_timestamp_seconds{target=\"C:\\\\DATA\"}"));
        // The front end's clock starts at the fixture's fixed moment and runs on.
        struct tm fixed {};
        ASSERT_NE(::strptime(clock.c_str(), "%Y-%m-%d %H:%M:%S", &fixed), nullptr);
        // timegm reads the fixed moment as UTC, so the host's time zone does not shift it. The
        // slack of 60 seconds equals the time the scan is allowed.
        EXPECT_NEAR(ended, static_cast<double>(::timegm(&fixed)), 60.0) << text;
        struct stat st;
        // lstat and not stat, so that a link here would show as a link and not as the file it
        // leads to.
        ASSERT_EQ(::lstat(metrics_path().c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0644u);
        EXPECT_EQ(::access((scratch / "cache/cadensav/fprot.prom.new").c_str(), F_OK), -1) << "the new file was left";
        expect_promtool_takes(text);
    }
}

TEST_F(FrontEndMetrics, TheTargetLabelIsUtf8WithEachControlCharacterAsOnTheScreen) {
    scratch.write("c/\xC3\x84RGER/a.txt", "clean\n");
    // The second target holds an escape character, which has to come out as "?" on the screen and
    // in the label alike. It does not exist, hence "Not scanned" and errorlevel 1. The label joins
    // both targets with a space.
    const run_result r = run_piped(front_end({"C:\\\xC3\x84RGER", "C:\\A\x1B[2JB"}), {.timeout = 60s});
    ASSERT_EQ(r.status, exited(1)) << r.out << r.err;
    EXPECT_NE(r.out.find("C:\\A?[2JB  Not scanned"), std::string::npos) << r.out;
    const std::string text = read_file(metrics_path());
    EXPECT_EQ(value_of(text, errorlevel_series("C:\\\\\xC3\x84RGER C:\\\\A?[2JB")), "1") << text;
    expect_promtool_takes(text);
}

TEST_F(FrontEndMetrics, ATargetsSeriesStayWhenAnotherTargetIsScanned) {
    scratch.write("c/data/bad.txt", "x " + marker + " x\n");
    scratch.write("c/other/a.txt", "clean\n");
    ASSERT_EQ(run_piped(front_end({"C:\\DATA"}), {.timeout = 60s}).status, exited(3));
    ASSERT_EQ(run_piped(front_end({"C:\\OTHER", "d:"}), {.timeout = 60s}).status, exited(0));
    const std::string text = read_file(metrics_path());
    EXPECT_EQ(value_of(text, errorlevel_series("C:\\\\DATA")), "3") << "a clean scan hid the finding\n" << text;
    EXPECT_EQ(value_of(text, errorlevel_series("C:\\\\OTHER D:\\\\")), "0") << text;
}

// All the scans update one file, so each must keep what the others wrote: a scan that wrote back
// an older reading would drop the series added since.
TEST_F(FrontEndMetrics, ScansOfOneUserAtOnceLoseNoneOfEachOthersTargets) {
    constexpr int targets = 8;
    for (int i = 0; i < targets; ++i) scratch.write("c/t" + std::to_string(i) + "/a.txt", "clean\n");
    // Rounds of scans started together, each of a target of its own.
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        ::unlink(metrics_path().c_str());
        std::vector<std::thread> scans;
        // Sized before the threads start: each writes only its own element, so no lock is needed,
        // and the elements are read after the joins.
        std::vector<exit_status> ended(targets);
        for (int i = 0; i < targets; ++i)
            scans.emplace_back(
                [&, i] { ended[i] = run_piped(front_end({"C:\\T" + std::to_string(i)}), {.timeout = 60s}).status; });
        for (std::thread& scan : scans) scan.join();
        const std::string text = read_file(metrics_path());
        for (int i = 0; i < targets; ++i) {
            EXPECT_EQ(ended[i], exited(0));
            EXPECT_EQ(value_of(text, errorlevel_series("C:\\\\T" + std::to_string(i))), "0")
                << "target " << i << " lost\n"
                << text;
        }
    }
}

TEST_F(FrontEndMetrics, AScanEndedByATerminationRequestWritesErrorlevel5) {
    command cmd = front_end({"D:\\"});
    // Thousands of files: a scan that takes seconds.
    cmd.env.drives({{'C', scratch / "c"}, {'D', "/usr/include"}});
    terminal t(cmd);
    ASSERT_TRUE(t.wait_for_text("scanning with ClamAV's engine, database"));
    // A second process in the terminal's session shows that the front end has started another
    // beside itself, so the request arrives in the middle of the scan and not before it.
    ASSERT_TRUE(eventually([&] { return detail::session_members(t.pid()).size() >= 2; }, 10s)) << t.screen_text();
    t.kill(SIGTERM);
    ASSERT_EQ(t.wait_for_exit(10s), exited(5));
    const std::string text = read_file(metrics_path());
    EXPECT_EQ(value_of(text, errorlevel_series("D:\\\\")), "5") << text;
}

// A refused folder costs only the metrics: the scan still ends with 0 and says why on its output.
TEST_F(FrontEndMetrics, TheMetricsFolderVariableNamesWhereTheFileGoesIfOnlyTheUserMayWriteThere) {
    if (!running_as_root()) GTEST_SKIP() << "needs root, to give a folder to another owner";
    scratch.write("c/data/a.txt", "clean\n");
    const struct {
        const char* name;
        mode_t mode;
        uid_t owner;
        const char* refusal;  // nullptr: written there
    } cases[] = {
        {"the user's own", 0755, 0, nullptr},
        {"others may write", 0777, 0, "others may write it"},
        {"another user's", 0755, 65534, "it is another user's"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = scratch / "metrics";
        remove_tree(folder);
        scratch.make_dir("metrics");
        // Set explicitly, since the mode a new folder gets depends on the umask.
        ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
        ASSERT_EQ(::chown(folder.c_str(), c.owner, 0), 0);
        command cmd = front_end({"C:\\DATA"});
        cmd.env.set("FPROT_METRICS_DIR", folder);
        const run_result r = run_piped(cmd, {.timeout = 60s});
        EXPECT_EQ(r.status, exited(0)) << r.out << r.err;
        const bool written = ::access((folder + "/fprot.prom").c_str(), F_OK) == 0;
        EXPECT_EQ(written, c.refusal == nullptr) << r.out;
        if (c.refusal != nullptr) {
            EXPECT_NE(r.out.find("F-PROT: the metrics file is not written: FPROT_METRICS_DIR " + folder + ": " +
                                 c.refusal + "."),
                      std::string::npos)
                << r.out;
        }
        // Holds for the refused folders too: the front end does not fall back to the cache folder.
        // No scan in this test runs without the variable, so a file there could only come from
        // such a fallback.
        EXPECT_EQ(::access(metrics_path().c_str(), F_OK), -1) << "written to the cache folder as well";
    }
}

// The links lead to a file whose text is compared after each scan, so a write through one of them
// would show.
TEST_F(FrontEndMetrics, ALinkWhereTheFileOrItsNewFileGoesIsNeverFollowed) {
    scratch.write("c/data/a.txt", "clean\n");
    const std::string victim = scratch.write("victim.txt", "not to be touched\n");
    // One scan first, for the folder.
    ASSERT_EQ(run_piped(front_end({"C:\\OTHER"}), {.timeout = 60s}).status, exited(0));
    for (const char* name : {"fprot.prom", "fprot.prom.new"}) {
        SCOPED_TRACE(name);
        const std::string planted = scratch / ("cache/cadensav/" + std::string(name));
        ::unlink(planted.c_str());
        // symlink fails when the name is taken, so whatever an earlier scan left there is removed
        // first.
        ASSERT_EQ(::symlink(victim.c_str(), planted.c_str()), 0);
        const run_result r = run_piped(front_end({"C:\\DATA"}), {.timeout = 60s});
        EXPECT_EQ(r.status, exited(0)) << r.out << r.err;
        EXPECT_EQ(read_file(victim), "not to be touched\n");
        struct stat st;
        // Checked for both names: a link planted as the new file must not end up as fprot.prom
        // either.
        ASSERT_EQ(::lstat(metrics_path().c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << "the link was left in the file's place";
        EXPECT_EQ(value_of(read_file(metrics_path()), errorlevel_series("C:\\\\DATA")), "0");
    }
    // A link as the lock: nothing written, and said.
    ::unlink(metrics_path().c_str());
    const std::string lock = scratch / "cache/cadensav/fprot.prom.lock";
    ::unlink(lock.c_str());
    // Here the scan has to go without its metrics, as it cannot take the lock. The old file was
    // removed above, so its absence at the end shows that nothing was written.
    ASSERT_EQ(::symlink(victim.c_str(), lock.c_str()), 0);
    const run_result r = run_piped(front_end({"C:\\DATA"}), {.timeout = 60s});
    EXPECT_EQ(r.status, exited(0)) << r.out << r.err;
    EXPECT_NE(r.out.find("F-PROT: the metrics file is not written: fprot.prom.lock: "), std::string::npos) << r.out;
    EXPECT_EQ(read_file(victim), "not to be touched\n");
    EXPECT_EQ(::access(metrics_path().c_str(), F_OK), -1);
}

}  // namespace
}  // namespace e2e
