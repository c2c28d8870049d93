// The text of the front end's metrics file: one target's series replaced,
// the others kept as they were, the database's facts, and the size limit.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <string>
#include <vector>

#include "fprot/metrics_file.hpp"
#include "fprot/metrics_names.hpp"
#include "harness/text_of_tests.hpp"

namespace {

using e2e::value_of;
using fprot::metrics_text;
using fprot::scan_metrics;

// Turns the whole seconds the tests are written in into the nanoseconds that start_ns and end_ns
// hold. The 64-bit type matters: 1700000000 seconds are 1.7e18 nanoseconds, which still fits.
constexpr std::int64_t second = 1000000000LL;

// Gives every test the same counts, so that only the target, the errorlevel, the end time and the
// database differ. The default database is a set of facts with zeros in it, which is not the same
// as std::nullopt: zeros are written over what the old text held, while std::nullopt lets the old
// values stand.
scan_metrics scan_of(const std::string& target, int errorlevel, std::int64_t end_s = 1700000000,
                     std::optional<fprot::host::database_facts> database = fprot::host::database_facts{}) {
    scan_metrics s;
    s.target = target;
    // The scan starts two whole seconds before end_s and ends a quarter second after it. With the
    // default end this gives a duration of 2.250 and an end of 1700000000.250, so a test sees
    // whether the milliseconds are kept.
    s.start_ns = (end_s - 2) * second;
    s.end_ns = end_s * second + 250000000;
    s.counts.files = 10;
    s.counts.unchanged = 4;
    // Ties the one infected file to errorlevel 3. The clean files are what is left of the ten: 10
    // - 4 - 1 - 2 = 3 with a virus, and 4 without one.
    s.counts.viruses = errorlevel == 3 ? 1 : 0;
    s.counts.not_whole = 2;
    // Not a part of the ten files: the clean count expected below is 3 without these being taken
    // off, so unreadable files stand beside files and not within it.
    s.counts.unreadable = 3;
    s.errorlevel = errorlevel;
    s.database = database;
    return s;
}

// The target must be passed as it stands in the file, with each backslash doubled, since it goes
// into the series name unchanged. In a C++ literal that makes four backslashes for one in the
// path. A series that is not in the text reads as "none".
std::string errorlevel_of(const std::string& text, const std::string& escaped_target) {
    return value_of(text, "fprot_scan_errorlevel{target=\"" + escaped_target + "\"}");
}

// Starts from an empty old text, as on a first scan, so whatever is found comes from this one
// scan.
TEST(MetricsFile, OneScanWritesEverySeriesOfItsTargetWithHelpAndType) {
    const std::string text = metrics_text("", scan_of("C:\\", 3));
    // Goes through the program's own table of metrics, so a metric added there is checked for its
    // two header lines without a change here. Its values are not: they need a row in the table
    // below.
    for (const auto& m : fprot::metrics::all_metrics) {
        // The blank after the name keeps a longer metric name that begins the same way from
        // passing for this one.
        EXPECT_NE(text.find("# HELP " + std::string(m.name) + " "), std::string::npos) << m.name;
        EXPECT_NE(text.find("# TYPE " + std::string(m.name) + " gauge\n"), std::string::npos) << m.name;
    }
    const struct {
        const char* series;
        const char* value;
    } expected[] = {
        {"fprot_scan_end_timestamp_seconds{target=\"C:\\\\\"}", "1700000000.250"},
        {"fprot_scan_duration_seconds{target=\"C:\\\\\"}", "2.250"},
        {"fprot_scan_errorlevel{target=\"C:\\\\\"}", "3"},
        // 10 files: 4 unchanged, 1 infected, 2 not whole, so 3 clean.
        {"fprot_scan_files{target=\"C:\\\\\",result=\"clean\"}", "3"},
        {"fprot_scan_files{target=\"C:\\\\\",result=\"unchanged\"}", "4"},
        {"fprot_scan_files{target=\"C:\\\\\",result=\"infected\"}", "1"},
        {"fprot_scan_files{target=\"C:\\\\\",result=\"suspicious\"}", "0"},
        {"fprot_scan_files{target=\"C:\\\\\",result=\"error\"}", "0"},
        {"fprot_scan_files{target=\"C:\\\\\",result=\"unreadable\"}", "3"},
        {"fprot_scan_files{target=\"C:\\\\\",result=\"not_whole\"}", "2"},
        {"fprot_database_version{target=\"C:\\\\\"}", "0"},
        {"fprot_database_timestamp_seconds{target=\"C:\\\\\"}", "0"},
    };
    // Compares the values as text, so the form counts as well: "2.25" would fail where "2.250" is
    // expected.
    for (const auto& e : expected) EXPECT_EQ(value_of(text, e.series), e.value) << e.series << "\n" << text;
}

// Each call gets the text the call before it returned, which is how one target's result lives on
// while others are scanned.
TEST(MetricsFile, EachTargetKeepsItsSeriesUntilItIsScannedAgain) {
    std::string text = metrics_text("", scan_of("C:\\", 3));
    text = metrics_text(text, scan_of("D:\\WORK", 0));
    EXPECT_EQ(errorlevel_of(text, "C:\\\\"), "3") << "a clean scan of one target hid a finding in another\n" << text;
    EXPECT_EQ(errorlevel_of(text, "D:\\\\WORK"), "0") << text;
    text = metrics_text(text, scan_of("C:\\", 0));
    EXPECT_EQ(errorlevel_of(text, "C:\\\\"), "0") << text;
    EXPECT_EQ(errorlevel_of(text, "D:\\\\WORK"), "0") << text;
    // Each series once.
    EXPECT_EQ(text.find("fprot_scan_errorlevel{target=\"C:\\\\\"}"),
              text.rfind("fprot_scan_errorlevel{target=\"C:\\\\\"}"));
}

// A target is matched by its label, so what is written must read back to the very same bytes.
// Otherwise a second scan of that target would add a series instead of replacing the old one.
TEST(MetricsFile, LabelValuesAreEscapedAndReadBackExactly) {
    // A quote would end the label early, a line break would end the line, and the bytes C3 84 are
    // one letter in UTF-8 that has to pass through whole.
    for (const std::string target : {"C:\\A \"QUOTED\" NAME", "C:\\LINE\nBREAK", "C:\\\xC3\x84RGER"}) {
        SCOPED_TRACE(target);
        const std::string first = metrics_text("", scan_of(target, 8));
        EXPECT_EQ(first.find("LINE\nBREAK"), std::string::npos) << "a line break written as it is\n" << first;
        // Another target's scan reads the first back and writes it as it was.
        const std::string second_text = metrics_text(first, scan_of("D:\\", 0));
        // Scans the first target again with the same numbers. The text can stay the same only if
        // the label read back equals the target and if the order of the series does not depend on
        // which target was scanned last.
        const std::string again = metrics_text(second_text, scan_of(target, 8));
        EXPECT_EQ(again, second_text);
    }
}

// Tells apart three states of a scan's database: facts with numbers, facts that are all zero, and
// no facts since no engine was loaded. Only the last one falls back on the old text.
TEST(MetricsFile, TheDatabaseOfTheLastScanThatLoadedOneIsKept) {
    const fprot::host::database_facts loaded{27500, 1736155800};
    const struct {
        const char* name;
        std::optional<fprot::host::database_facts> now;
        const char* version;
        const char* built;
    } cases[] = {
        {"loaded now", fprot::host::database_facts{27501, 1736242200}, "27501", "1736242200"},
        {"one that carries none", fprot::host::database_facts{}, "0", "0"},
        {"no engine this scan", std::nullopt, "27500", "1736155800"},
    };
    // The text before the scan under test, with 27500 as the version to be kept or replaced.
    const std::string old = metrics_text("", scan_of("C:\\", 0, 1700000000, loaded));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same target a hundred seconds later, so the old series are being replaced and the
        // database's values survive only if they are carried over on purpose.
        const std::string text = metrics_text(old, scan_of("C:\\", 0, 1700000100, c.now));
        EXPECT_EQ(value_of(text, "fprot_database_version{target=\"C:\\\\\"}"), c.version) << text;
        EXPECT_EQ(value_of(text, "fprot_database_timestamp_seconds{target=\"C:\\\\\"}"), c.built) << text;
    }
    // A target never scanned with an engine: 0.
    const std::string fresh = metrics_text("", scan_of("C:\\", 0, 1700000000, std::nullopt));
    // With nothing to carry over the series is still written, with 0, and not left out.
    EXPECT_EQ(value_of(fresh, "fprot_database_version{target=\"C:\\\\\"}"), "0") << fresh;
}

// The old text is judged line by line: a bad line goes, and the good line before it stays.
TEST(MetricsFile, OldLinesThatAreNoSeriesOfTheFileAreDropped) {
    const std::string good = "fprot_scan_errorlevel{target=\"E:\\\\\"} 3\n";
    const struct {
        const char* name;
        std::string line;
    } cases[] = {
        {"unknown metric", "node_load1{target=\"E:\\\\\"} 1\n"},
        {"no target", "fprot_scan_errorlevel{user=\"x\"} 1\n"},
        {"a label too many", "fprot_scan_errorlevel{target=\"F:\\\\\",user=\"x\"} 1\n"},
        {"a result where none belongs", "fprot_scan_errorlevel{target=\"F:\\\\\",result=\"clean\"} 1\n"},
        {"an unknown escape cut short", "fprot_scan_errorlevel{target=\"F:\\\\\\\"} 1\n"},
        {"a value that is no number", "fprot_scan_errorlevel{target=\"F:\\\\\"} 1; rm -rf /\n"},
        {"a timestamp after the value", "fprot_scan_errorlevel{target=\"F:\\\\\"} 1 1700000000\n"},
        {"a value out of a double's range", "fprot_scan_end_timestamp_seconds{target=\"F:\\\\\"} 1e999\n"},
        {"an errorlevel past 255", "fprot_scan_errorlevel{target=\"F:\\\\\"} 256\n"},
        {"a count past 2^53", "fprot_scan_files{target=\"F:\\\\\",result=\"clean\"} " + std::string(401, '7') + "\n"},
        {"a last line cut short", "fprot_scan_errorlevel{target=\"F:\\\\\"} 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The bad line comes last so that the one cut short, which has no line end, really ends
        // the text. That line reads as a whole series with the value 1, and only the missing line
        // end tells that digits may be lost.
        const std::string text = metrics_text(good + c.line, scan_of("C:\\", 0));
        EXPECT_EQ(errorlevel_of(text, "E:\\\\"), "3") << text;
        // Neither the good line nor the scan names F:, so a search of the whole text finds a
        // leftover under any metric and with any labels.
        EXPECT_EQ(text.find("F:"), std::string::npos) << text;
        EXPECT_EQ(text.find("node_load1"), std::string::npos) << text;
        EXPECT_EQ(text.find("rm -rf"), std::string::npos) << text;
    }
}

// Old labels may hold bytes that are no UTF-8 or that are control bytes. They are converted while
// being read, and the series is kept under the new spelling instead of being dropped.
TEST(MetricsFile, AnOldTargetInCodePage437OrWithControlBytesKeepsItsSeries) {
    // As an older front end wrote them: the words' bytes as they came.
    const std::string old =
        "fprot_scan_errorlevel{target=\"C:\\\\\x8ERGER\"} 3\n"
        "fprot_scan_errorlevel{target=\"C:\\\\A\x1B[2JB\"} 3\n";
    // Scans some other target, so that both old series pass through reading and writing alone.
    const std::string text = metrics_text(old, scan_of("D:\\", 0));
    // The byte 8E is the letter Ä in code page 437, and C3 84 is the same letter in UTF-8.
    EXPECT_EQ(errorlevel_of(text, "C:\\\\\xC3\x84RGER"), "3") << text;
    EXPECT_EQ(errorlevel_of(text, "C:\\\\A?[2JB"), "3") << text;
    EXPECT_TRUE(fprot::metrics::is_utf8(text)) << text;
    // label_text changes control bytes but leaves line ends alone, so it can be run over the whole
    // file. If nothing changes, no label holds such a byte.
    EXPECT_EQ(fprot::metrics::label_text(text), text) << "a control byte written";
    // The same words scanned again replace that target's series.
    fprot::request r;
    // The word as it comes on the command line, still in code page 437. target_of has to turn it
    // into the same UTF-8 label the old line was converted to, or the target would have two series
    // from then on.
    r.targets = {"C:\\\x8ERGER"};
    const std::string again = metrics_text(text, scan_of(fprot::target_of(r, "C:\\"), 0));
    EXPECT_EQ(errorlevel_of(again, "C:\\\\\xC3\x84RGER"), "0") << again;
}

// The age of a target is the end of its last scan, and the target just scanned is exempt from the
// limit's choice.
TEST(MetricsFile, PastTheSizeLimitTheTargetsScannedLongestAgoGoFirst) {
    std::string text;
    // Each target ends one second after the one before, so T0 is the oldest and T199 the latest.
    // The text grows through repeated calls, with the limit applied along the way.
    for (int i = 0; i < 200; ++i) text = metrics_text(text, scan_of("C:\\T" + std::to_string(i), 0, 1700000000 + i));
    // Ends long before all the others. If age alone decided, this target would be the first to go,
    // so it shows that the scan being written is kept whatever its clock says.
    text = metrics_text(text, scan_of("C:\\NOW", 3, 1600000000));
    EXPECT_LE(text.size(), fprot::metrics::max_file_bytes);
    EXPECT_EQ(errorlevel_of(text, "C:\\\\NOW"), "3") << "this scan's own series went";
    EXPECT_EQ(errorlevel_of(text, "C:\\\\T199"), "0") << "the latest other target went";
    EXPECT_EQ(errorlevel_of(text, "C:\\\\T0"), "none") << "the oldest target was kept";
}

// The label is made of the words in upper case, joined by a blank, with a bare drive given its
// root: "c:\data" and "D:" become "C:\DATA D:\". A scan of the hard disks puts /HARD in front.
TEST(MetricsFile, TheTargetIsTheScansWordsAsDosPaths) {
    const struct {
        std::vector<std::string> targets;
        bool hard;
        // The target before the format's escaping, so a line end is still a line end here and a
        // backslash is single.
        const char* target;
    } cases[] = {
        {{"C:\\"}, false, "C:\\"},
        {{"c:"}, false, "C:\\"},
        {{"c:\\data", "D:"}, false, "C:\\DATA D:\\"},
        {{}, true, "/HARD"},
        {{"A:\\"}, true, "/HARD A:\\"},
        {{}, false, "C:\\WORK"},
        // The words come in code page 437 (0x8E is an A with umlaut); the label is UTF-8.
        {{"c:\\\x8Erger"}, false, "C:\\\xC3\x84RGER"},
        // A control character shows as on the screen; a line end is the format's to escape.
        {{"C:\\A\x1B[2JB", "C:\\\x7F\nX"}, false, "C:\\A?[2JB C:\\?\nX"},
    };
    for (const auto& c : cases) {
        fprot::request r;
        r.targets = c.targets;
        r.hard = c.hard;
        // The second argument counts only when there are no words and no hard flag: that case
        // gives C:\WORK, while the flag alone gives /HARD.
        EXPECT_EQ(fprot::target_of(r, "C:\\WORK"), c.target);
    }
}

// The date in the answer names no zone and is read as local time, so the test sets one with summer
// time to get fixed results on any machine.
TEST(MetricsFile, TheDaemonsVersionAnswerGivesTheDatabaseAndItsLocalBuildTime) {
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    // An answer counts as a whole or not at all: "ClamAV 1.0.7/27500/" has a version but no date,
    // and both values are 0.
    const struct {
        const char* answer;
        long long version, built;
    } cases[] = {
        // 09:30 in Berlin in winter is 08:30 UTC.
        {"ClamAV 1.0.7/27500/Mon Jan  6 09:30:00 2025", 27500, 1736152200},
        // In summer, 07:30 UTC.
        {"ClamAV 1.0.7/27700/Sun Jul  6 09:30:00 2025", 27700, 1751787000},
        {"ClamAV 1.0.7", 0, 0},
        {"ClamAV 1.0.7/x/Mon Jan  6 09:30:00 2025", 0, 0},
        {"ClamAV 1.0.7/27500/", 0, 0},
        {"", 0, 0},
    };
    for (const auto& c : cases) {
        // The winter row traced: 09:30 in Berlin is one hour ahead of UTC, so the result is 08:30
        // UTC, 1736152200. In July the difference is two hours, which a fixed offset would get
        // wrong.
        const fprot::host::database_facts facts = fprot::database_of_version(c.answer);
        EXPECT_EQ(facts.version, c.version) << c.answer;
        EXPECT_EQ(facts.built, c.built) << c.answer;
    }
    ::unsetenv("TZ");
    ::tzset();
}

}  // namespace
