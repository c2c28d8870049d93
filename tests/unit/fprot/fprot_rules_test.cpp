// The front end's rules that need no engine: its words, the kind of a
// finding, the errorlevel of a scan's outcome, and ClamAV's result texts.
#include <gtest/gtest.h>

#include "fprot/engine_reply.hpp"
#include "fprot/limits.hpp"
#include "fprot/outcome.hpp"
#include "fprot/request.hpp"

namespace {

using fprot::finding;
using fprot::tally;
using fprot::verdict;

TEST(FprotRequest, ReadsTargetsAndSwitchesAndIgnoresTheAppendedCommandWord) {
    const struct {
        std::vector<std::string> words;
        std::vector<std::string> targets;
        bool hard, list;
        std::string bad;
    } cases[] = {
        {{"F-PROT", "/COMMAND"}, {}, false, false, ""},
        {{"F-PROT", "C:", "D:\\DATA", "WORK", "/COMMAND"}, {"C:", "D:\\DATA", "WORK"}, false, false, ""},
        {{"F-PROT", "/hard", "/List", "/COMMAND"}, {}, true, true, ""},
        {{"F-PROT", "/HARD", "/NOMEM", "/XYZ", "/COMMAND"}, {}, true, false, "/NOMEM"},
        {{"F-PROT", "/COMMAND", "C:", "/command"}, {"C:"}, false, false, ""},
        {{"F-PROT", "/", "/COMMAND"}, {}, false, false, "/"},
    };
    for (const auto& c : cases) {
        const fprot::request r = fprot::read_request(c.words);
        EXPECT_EQ(r.targets, c.targets);
        EXPECT_EQ(r.hard, c.hard);
        EXPECT_EQ(r.list, c.list);
        EXPECT_EQ(r.bad_word, c.bad);
    }
}

TEST(FprotOutcome, HeuristicAndUnwantedNamesAreSuspiciousEveryOtherIsAVirus) {
    EXPECT_EQ(fprot::kind_of("Heuristics.Limits.Exceeded.MaxFileSize"), finding::suspicious);
    EXPECT_EQ(fprot::kind_of("PUA.Win.Tool.Packed-1"), finding::suspicious);
    EXPECT_EQ(fprot::kind_of("Heuristics.Cadensav.Suspicious.UNOFFICIAL"), finding::suspicious);
    EXPECT_EQ(fprot::kind_of("Win.Test.EICAR_HDB-1"), finding::virus);
    EXPECT_EQ(fprot::kind_of("HeuristicsLike.Name"), finding::virus);
    EXPECT_EQ(fprot::kind_of("Cadensav.Test.Marker.UNOFFICIAL"), finding::virus);
}

TEST(FprotOutcome, AVirusWinsAndACleanScanIsOnlyOneThatCoveredEverything) {
    const struct {
        tally t;
        int errorlevel;
    } cases[] = {
        {{.files = 10}, 0},
        {{.files = 10, .viruses = 1}, 3},
        {{.files = 10, .viruses = 1, .suspicious = 2, .errors = 3, .out_of_memory = true, .ended_by = 15}, 3},
        {{.files = 10, .suspicious = 1}, 8},
        {{.files = 10, .suspicious = 1, .errors = 1}, 1},
        {{.files = 10, .errors = 1}, 1},
        {{.errors = 1}, 1},
        {{.self_test_failed = true}, 2},
        {{.files = 3, .ended_by = 1}, 5},
        {{.files = 3, .errors = 1, .out_of_memory = true}, 7},
        {{.files = 3, .errors = 1, .ended_by = 15}, 5},
    };
    for (const auto& c : cases) EXPECT_EQ(fprot::errorlevel_of(c.t), c.errorlevel) << fprot::summary_line(c.t);
}

TEST(FprotOutcome, SummaryCountsWhatWasScannedFoundAndMissed) {
    EXPECT_EQ(fprot::summary_line({.files = 1}), "Scanned 1 file: 0 infected, 0 suspicious, 0 errors.");
    EXPECT_EQ(fprot::summary_line({.files = 12, .viruses = 2, .suspicious = 1, .errors = 1}),
              "Scanned 12 files: 2 infected, 1 suspicious, 1 error.");
}

TEST(FprotEngineReply, ResultTextsOfTheScannerAndTheDaemon) {
    const struct {
        std::string text;
        verdict::kind kind;
        std::string detail;
    } cases[] = {
        {"OK", verdict::kind::clean, ""},
        {"Empty file", verdict::kind::clean, ""},
        {"Cadensav.Test.Marker.UNOFFICIAL FOUND", verdict::kind::found, "Cadensav.Test.Marker.UNOFFICIAL"},
        {"Access denied", verdict::kind::error, "Access denied"},
        {"Can't allocate memory ERROR", verdict::kind::error, "Can't allocate memory"},
        {"FOUND", verdict::kind::error, "FOUND"},
    };
    for (const auto& c : cases) {
        const verdict v = fprot::read_result(c.text);
        EXPECT_EQ(v.what, c.kind) << c.text;
        EXPECT_EQ(v.detail, c.detail) << c.text;
    }
    EXPECT_TRUE(fprot::says_out_of_memory("LibClamAV Error: cli_malloc(): Can't allocate memory (1 bytes)."));
    EXPECT_FALSE(fprot::says_out_of_memory("Access denied"));
}

TEST(FprotEngineReply, SessionRepliesCarryTheirRequestNumber) {
    const auto found = fprot::read_session_reply("12: fd[9]: Win.Test FOUND");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->id, 12);
    EXPECT_EQ(found->result, "Win.Test FOUND");
    const auto error = fprot::read_session_reply("3: Can't open file ERROR");
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->id, 3);
    EXPECT_EQ(error->result, "Can't open file ERROR");
    EXPECT_FALSE(fprot::read_session_reply("PONG").has_value());
    EXPECT_FALSE(fprot::read_session_reply("x1: OK").has_value());
    EXPECT_FALSE(fprot::read_session_reply("4: fd[9 OK").has_value());
}

}  // namespace

namespace {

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
        {{verdict::kind::found, "Heuristics.Limits.Exceeded.MaxHTMLNormalize"}, verdict::kind::not_whole,
         "MaxHTMLNormalize"},
        {{verdict::kind::found, "Heuristics.Cadensav.Suspicious"}, verdict::kind::found, "Heuristics.Cadensav.Suspicious"},
        {{verdict::kind::error, "Heuristics.Limits.Exceeded.MaxFiles"}, verdict::kind::error,
         "Heuristics.Limits.Exceeded.MaxFiles"},
        {{verdict::kind::clean, ""}, verdict::kind::clean, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given.detail);
        const verdict v = fprot::past_limit(c.given);
        EXPECT_EQ(v.what, c.what);
        EXPECT_EQ(v.detail, c.detail);
    }
}

}  // namespace
