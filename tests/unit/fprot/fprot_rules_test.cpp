// The front end's rules that need no engine: its words, the kind of a
// finding, the errorlevel of a scan's outcome, and ClamAV's result texts.
#include <gtest/gtest.h>

#include "fprot/engine_reply.hpp"
#include "fprot/findings_log.hpp"
#include "fprot/limits.hpp"
#include "fprot/outcome.hpp"
#include "fprot/report_line.hpp"
#include "fprot/request.hpp"

namespace {

using fprot::finding;
using fprot::tally;
using fprot::verdict;

// Checks the rules between the typed command and the final errorlevel, on plain values and with no
// scanner running. read_request splits the words into targets, switches and a bad word. On the way
// back, read_session_reply peels the request number off a reply, read_result makes a verdict of a
// result text, and past_limit turns an alert about a scan limit into a not_whole verdict. kind_of
// and priority_of grade what was found, and a tally of counts and flags gives both the errorlevel
// and the summary line. The tests are tables or single calls that share no state.
TEST(FprotRequest, ReadsTargetsAndSwitchesAndIgnoresTheAppendedCommandWord) {
    // The last two members have defaults, so a row that stops after the bad word expects no report
    // file and no full scan.
    const struct {
        std::vector<std::string> words;
        std::vector<std::string> targets;
        bool hard, list;
        std::string bad;
        std::string report = "";
        bool full = false;
    } cases[] = {
        {{"F-PROT", "/full", "/LIST", "/COMMAND"}, {}, false, true, "", "", true},
        {{"F-PROT", "/COMMAND"}, {}, false, false, ""},
        {{"F-PROT", "C:", "D:\\DATA", "WORK", "/COMMAND"}, {"C:", "D:\\DATA", "WORK"}, false, false, ""},
        {{"F-PROT", "/hard", "/List", "/COMMAND"}, {}, true, true, ""},
        {{"F-PROT", "/HARD", "/NOMEM", "/XYZ", "/COMMAND"}, {}, true, false, "/NOMEM"},
        {{"F-PROT", "/COMMAND", "C:", "/command"}, {"C:"}, false, false, ""},
        {{"F-PROT", "/", "/COMMAND"}, {}, false, false, "/"},
        {{"F-PROT", "/COMMAND", "/HARD", "/REPORT=C:\\FPROT.RPT"}, {}, true, false, "", "C:\\FPROT.RPT"},
        {{"F-PROT", "/report=c:\\Work\\Scan.rpt", "/COMMAND"}, {}, false, false, "", "c:\\Work\\Scan.rpt"},
        {{"F-PROT", "/REPORT=A.RPT", "/REPORT=B.RPT"}, {}, false, false, "", "B.RPT"},
        {{"F-PROT", "/REPORT=", "/COMMAND"}, {}, false, false, "/REPORT="},
        {{"F-PROT", "/REPORT", "/COMMAND"}, {}, false, false, "/REPORT"},
    };
    for (const auto& c : cases) {
        const fprot::request r = fprot::read_request(c.words);
        EXPECT_EQ(r.targets, c.targets);
        EXPECT_EQ(r.hard, c.hard);
        EXPECT_EQ(r.list, c.list);
        // Holds the first word that was refused, spelled as typed: with /NOMEM and /XYZ it is
        // "/NOMEM". A lone "/" is refused, and so is /REPORT without a file name, with or without
        // its equals sign.
        EXPECT_EQ(r.bad_word, c.bad);
        // The switch matches in either case, but the path keeps the case it was typed in. When
        // /REPORT= is given twice the later one wins, so A.RPT gives way to B.RPT.
        EXPECT_EQ(r.report, c.report);
        EXPECT_EQ(r.full, c.full);
    }
}

// The first part of the name decides, its dot included: "HeuristicsLike.Name" has no dot after
// "Heuristics" and stays a virus. The ending plays no part, as .UNOFFICIAL appears on both sides.
TEST(FprotOutcome, HeuristicAndUnwantedNamesAreSuspiciousEveryOtherIsAVirus) {
    EXPECT_EQ(fprot::kind_of("Heuristics.Limits.Exceeded.MaxFileSize"), finding::suspicious);
    EXPECT_EQ(fprot::kind_of("PUA.Win.Tool.Packed-1"), finding::suspicious);
    EXPECT_EQ(fprot::kind_of("Heuristics.Cadensav.Suspicious.UNOFFICIAL"), finding::suspicious);
    EXPECT_EQ(fprot::kind_of("Win.Test.EICAR_HDB-1"), finding::virus);
    EXPECT_EQ(fprot::kind_of("HeuristicsLike.Name"), finding::virus);
    EXPECT_EQ(fprot::kind_of("Cadensav.Test.Marker.UNOFFICIAL"), finding::virus);
}

// Several things can be true of one scan, so the order of the checks is the rule. A virus gives 3
// even when the self test failed or the scan ended early. Running out of memory (7) and ending
// early (5) each come before plain errors (1), and errors come before suspicious files (8), so one
// suspicious file with one error gives 1.
TEST(FprotOutcome, AVirusWinsAndACleanScanIsOnlyOneThatCoveredEverything) {
    const struct {
        // Designated initializers have to follow the order in which tally declares its members, so
        // a new row must name them in that same order or it will not compile.
        tally t;
        int errorlevel;
    } cases[] = {
        {{.files = 10}, 0},
        {{.files = 10, .viruses = 1}, 3},
        {{.files = 10, .viruses = 1, .suspicious = 2, .errors = 3, .out_of_memory = true, .ended = true}, 3},
        {{.files = 10, .suspicious = 1}, 8},
        {{.files = 10, .suspicious = 1, .errors = 1}, 1},
        {{.files = 10, .errors = 1}, 1},
        {{.errors = 1}, 1},
        {{.self_test_failed = true}, 2},
        {{.files = 1, .viruses = 1, .self_test_failed = true}, 3},
        {{.files = 3, .ended = true}, 5},
        {{.files = 3, .errors = 1, .out_of_memory = true}, 7},
        {{.files = 3, .errors = 1, .ended = true}, 5},
    };
    for (const auto& c : cases) EXPECT_EQ(fprot::errorlevel_of(c.t), c.errorlevel) << fprot::summary_line(c.t);
}

// Unreadable and not_whole files are counted for the summary but leave the errorlevel as it would
// be without them: three unreadable files give 0, and one beside an error still gives that error's
// 1.
TEST(FprotOutcome, WhatTheUserMayNotReadOrWasNotScannedWholeIsNoResultByItself) {
    const struct {
        tally t;
        int errorlevel;
    } cases[] = {
        {{.files = 10, .unreadable = 3}, 0},
        {{.files = 10, .not_whole = 2}, 0},
        {{.files = 10, .unreadable = 1, .not_whole = 1}, 0},
        {{.files = 10, .errors = 1, .unreadable = 1}, 1},
        {{.files = 10, .suspicious = 1, .unreadable = 1, .not_whole = 1}, 8},
        {{.files = 10, .viruses = 1, .unreadable = 1}, 3},
    };
    for (const auto& c : cases) EXPECT_EQ(fprot::errorlevel_of(c.t), c.errorlevel) << fprot::summary_line(c.t);
}

// The line is compared letter by letter. "file" and "error" are singular for exactly 1, so 0 takes
// the plural, and zero counts are still printed. The exception is the unchanged part, which
// appears in brackets only when there is something to tell.
TEST(FprotOutcome, SummaryIsOneLineOfOneShapeWithEveryCount) {
    const struct {
        tally t;
        std::string line;
    } cases[] = {
        {{.files = 1},
         "Scanned 1 file: 0 infected, 0 suspicious, 0 errors; 0 not readable by this user, 0 not scanned whole."},
        {{.files = 12, .viruses = 2, .suspicious = 1, .errors = 1},
         "Scanned 12 files: 2 infected, 1 suspicious, 1 error; 0 not readable by this user, 0 not scanned whole."},
        {{.files = 7971, .unreadable = 1, .not_whole = 2},
         "Scanned 7,971 files: 0 infected, 0 suspicious, 0 errors; 1 not readable by this user, 2 not scanned whole."},
        {{.files = 13853, .unchanged = 13790},
         "Scanned 13,853 files (13,790 unchanged since their last check): 0 infected, 0 suspicious, 0 errors; 0 not "
         "readable by this user, 0 not scanned whole."},
        {{.files = 1234567,
          .viruses = 1000,
          .suspicious = 999,
          .errors = 10000,
          .unreadable = 100000,
          .not_whole = 1001},
         "Scanned 1,234,567 files: 1,000 infected, 999 suspicious, 10,000 errors; 100,000 not readable by this user, "
         "1,001 not scanned whole."},
        {{}, "Scanned 0 files: 0 infected, 0 suspicious, 0 errors; 0 not readable by this user, 0 not scanned whole."},
    };
    for (const auto& c : cases) EXPECT_EQ(fprot::summary_line(c.t), c.line);
}

// Groups are counted from the right, and the rows sit on both sides of each new comma: 999 and
// 1000, 99999 and 100000. A six-digit number must not start with a comma, and a minus sign is not
// counted as a digit.
TEST(FprotOutcome, ThousandsAreSeparatedByCommas) {
    const struct {
        long n;
        const char* text;
    } cases[] = {{0, "0"},         {7, "7"},          {999, "999"},        {1000, "1,000"},
                 {7971, "7,971"},  {99999, "99,999"}, {100000, "100,000"}, {1000000, "1,000,000"},
                 {-1234, "-1,234"}};
    for (const auto& c : cases) EXPECT_EQ(fprot::with_thousands(c.n), c.text) << c.n;
}

// No priority at all means that there is nothing to log. A found verdict is graded by its name
// along the same line as kind_of, so a "Heuristics." or "PUA." name is a warning and other names
// are an alert.
TEST(FprotSystemLog, EachVerdictHasTheUrgencyOfWhatItMeans) {
    using dos::log_priority;
    const struct {
        verdict v;
        std::optional<log_priority> priority;
    } cases[] = {
        {{verdict::kind::clean, ""}, std::nullopt},
        {{verdict::kind::found, "Cadensav.Test.Virus.UNOFFICIAL"}, log_priority::alert},
        {{verdict::kind::found, "Heuristics.Cadensav.Test.Suspicious"}, log_priority::warning},
        {{verdict::kind::found, "PUA.Win.Tool"}, log_priority::warning},
        {{verdict::kind::unreadable, ""}, log_priority::warning},
        {{verdict::kind::not_whole, "file size"}, log_priority::warning},
        {{verdict::kind::error, "Input/output error"}, log_priority::err},
    };
    for (const auto& c : cases) EXPECT_EQ(fprot::priority_of(c.v), c.priority) << c.v.detail;
}

// The report file's escaping: two different names never read alike, and no
// byte of a name can act on the terminal or editor that shows the report.
TEST(FprotReportEscaping, ControlsBidiPercentAndBadUtf8AreHexAndNothingElseChanges) {
    using fprot::escaping;
    // Some literals are split in two because a hex escape takes as many hex digits as follow:
    // "\x9B" directly before "b" would be read as one longer number. The row with a NUL passes a
    // length, since a string built from the bare literal would end at that byte.
    const struct {
        const char* what;
        std::string text;
        // Only the backslash is treated differently by this choice: it becomes %5C in a name and
        // stays as it is in a text.
        escaping as;
        std::string escaped;
    } cases[] = {
        {"plain", "Scan report.txt", escaping::name, "Scan report.txt"},
        {"escape sequence", "a\x1B[2Jb", escaping::name, "a%1B[2Jb"},
        {"carriage return and line break", "x\r\ny", escaping::name, "x%0D%0Ay"},
        {"nul and tab", std::string("\0\t", 2), escaping::text, "%00%09"},
        {"delete", "\x7F", escaping::name, "%7F"},
        {"C1 control",
         "a\xC2\x9B"
         "b",
         escaping::name, "a%C2%9Bb"},
        {"last C1 control", "\xC2\x9F", escaping::name, "%C2%9F"},
        {"no-break space is a letter", "\xC2\xA0", escaping::name, "\xC2\xA0"},
        {"right-to-left override",
         "gpj\xE2\x80\xAE"
         ".exe",
         escaping::name, "gpj%E2%80%AE.exe"},
        {"left-to-right embedding", "\xE2\x80\xAA", escaping::name, "%E2%80%AA"},
        {"pop isolate", "\xE2\x81\xA9", escaping::name, "%E2%81%A9"},
        {"isolate range ends", "\xE2\x81\xA5\xE2\x81\xAA", escaping::name, "\xE2\x81\xA5\xE2\x81\xAA"},
        {"letters", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", escaping::name,
         "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"bytes that are no UTF-8", "a\xFF\xC3", escaping::name, "a%FF%C3"},
        {"a sequence cut short", "\xE2\x82x", escaping::name, "%E2%82x"},
        {"an overlong form", "\xC0\xAF", escaping::name, "%C0%AF"},
        {"percent itself", "100%", escaping::name, "100%25"},
        {"an escape written out is not one", "%1B", escaping::name, "%251B"},
        {"backslash in a name", "a\\b", escaping::name, "a%5Cb"},
        {"backslash in a text", "a\\b", escaping::text, "a\\b"},
    };
    // Percent has to be escaped as well, or a file really named "%1B" would read like an escaped
    // control byte; it comes out as "%251B". Valid UTF-8 outside the control and direction
    // characters passes unchanged, while malformed bytes are escaped one by one, so FF C3 gives
    // %FF%C3.
    for (const auto& c : cases) EXPECT_EQ(fprot::escaped(c.text, c.as), c.escaped) << c.what;
}

// The last word sets the kind and is cut off, leaving the signature name or the reason as the
// detail. "Access denied" is set apart from errors, which keeps it from raising the errorlevel. A
// bare "FOUND" names nothing, so it is an error that keeps the whole text.
TEST(FprotEngineReply, ResultTextsOfTheScannerAndTheDaemon) {
    const struct {
        std::string text;
        verdict::kind kind;
        std::string detail;
    } cases[] = {
        {"OK", verdict::kind::clean, ""},
        {"Empty file", verdict::kind::clean, ""},
        {"Cadensav.Test.Marker.UNOFFICIAL FOUND", verdict::kind::found, "Cadensav.Test.Marker.UNOFFICIAL"},
        {"Access denied", verdict::kind::unreadable, ""},
        {"Can't open file ERROR", verdict::kind::error, "Can't open file"},
        {"Can't allocate memory ERROR", verdict::kind::error, "Can't allocate memory"},
        {"FOUND", verdict::kind::error, "FOUND"},
    };
    for (const auto& c : cases) {
        const verdict v = fprot::read_result(c.text);
        EXPECT_EQ(v.what, c.kind) << c.text;
        EXPECT_EQ(v.detail, c.detail) << c.text;
    }
    // The phrase is recognized inside a longer log line, with text before and after it.
    // read_result files the same phrase under ordinary errors, so this check is what tells lack of
    // memory apart.
    EXPECT_TRUE(fprot::says_out_of_memory("LibClamAV Error: cli_malloc(): Can't allocate memory (1 bytes)."));
    EXPECT_FALSE(fprot::says_out_of_memory("Access denied"));
}

// The number before the first colon ties a reply to its request, and the "fd[9]: " part is
// dropped, so that the rest can go to read_result as it is.
TEST(FprotEngineReply, SessionRepliesCarryTheirRequestNumber) {
    const auto found = fprot::read_session_reply("12: fd[9]: Win.Test FOUND");
    // Must be an ASSERT: reading through an empty optional is undefined behaviour, and an EXPECT
    // would carry on into it.
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->id, 12);
    EXPECT_EQ(found->result, "Win.Test FOUND");
    // The descriptor part may be absent; the text after the number is then the result.
    const auto error = fprot::read_session_reply("3: Can't open file ERROR");
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->id, 3);
    EXPECT_EQ(error->result, "Can't open file ERROR");
    // These yield nothing instead of a guess: no number at all, a number with a letter before it,
    // and a descriptor whose bracket is not closed.
    EXPECT_FALSE(fprot::read_session_reply("PONG").has_value());
    EXPECT_FALSE(fprot::read_session_reply("x1: OK").has_value());
    EXPECT_FALSE(fprot::read_session_reply("4: fd[9 OK").has_value());
}

}  // namespace

namespace {

// Only a found verdict whose name starts with "Heuristics.Limits.Exceeded." is changed; the same
// name in an error verdict is left alone. Known limits get plain words, such as "file size" for
// MaxFileSize, and one without a wording, like MaxHTMLNormalize, keeps the tail of its name so
// that the limit is still told.
TEST(FprotLimits, ALimitsAlertIsNotScannedWholeWithItsLimitAndOtherVerdictsStayAsTheyAre) {
    const struct {
        verdict given;
        verdict::kind what;
        std::string detail;
    } cases[] = {
        {{verdict::kind::found, "Heuristics.Limits.Exceeded.MaxFileSize"}, verdict::kind::not_whole, "file size"},
        {{verdict::kind::found, "Heuristics.Limits.Exceeded.MaxScanSize"}, verdict::kind::not_whole, "scan size"},
        {{verdict::kind::found, "Heuristics.Limits.Exceeded.MaxRecursion"}, verdict::kind::not_whole, "recursion"},
        {{verdict::kind::found, "Heuristics.Limits.Exceeded.MaxFiles"}, verdict::kind::not_whole, "files per archive"},
        {{verdict::kind::found, "Heuristics.Limits.Exceeded.MaxHTMLNormalize"},
         verdict::kind::not_whole,
         "MaxHTMLNormalize"},
        {{verdict::kind::found, "Heuristics.Cadensav.Suspicious"},
         verdict::kind::found,
         "Heuristics.Cadensav.Suspicious"},
        {{verdict::kind::error, "Heuristics.Limits.Exceeded.MaxFiles"},
         verdict::kind::error,
         "Heuristics.Limits.Exceeded.MaxFiles"},
        {{verdict::kind::clean, ""}, verdict::kind::clean, ""},
    };
    for (const auto& c : cases) {
        // Names the row in a failure of either check below; the last row has no detail, so its
        // trace is blank.
        SCOPED_TRACE(c.given.detail);
        const verdict v = fprot::past_limit(c.given);
        EXPECT_EQ(v.what, c.what);
        EXPECT_EQ(v.detail, c.detail);
    }
}

}  // namespace
