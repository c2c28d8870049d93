/*
 * Checks how the word list of a run is read and rewritten: which path the checkout program has,
 * when word 1 is swapped for it, where the interval parameter stands, and what the scanner and the
 * echo line receive. Cases build their list with argument_list, and a command_line object carries
 * results from one call to the next. Substitution writes the typed word and the echo flag into it,
 * and find_interval_position writes the position that interval_text and the scanner builders read.
 * Calls therefore go in that order: help check, substitution, position, then the texts built from
 * them.
 */
#include "cadensav/command_line.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using words_t = std::vector<std::string>;

// Word 0 of the lists built here. Its directory, C:\TOOLS\, is where the checkout path below has
// to lie.
const std::string own_file = "C:\\TOOLS\\CADENSAV.EXE";
const std::string checkout = "C:\\TOOLS\\DRYRUNNR.EXE";

// The argument list as the run keeps it after "/COMMAND" is appended.
words_t argument_list(const words_t& typed) {
    // The program's own path takes index 0, so that the first typed word is words[1], the "word 1"
    // of the cases below.
    words_t words{own_file};
    words.insert(words.end(), typed.begin(), typed.end());
    // Appended even when nothing was typed, so a list has at least two entries and words[1] can be
    // read without a check.
    words.push_back("/COMMAND");
    return words;
}

// Makes the trace labels that tell the table entries apart. The space goes before a word once
// there is text, so none trails unless the last word is itself empty.
std::string joined(const words_t& words) {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
    return text;
}

// The file name is dropped with or without an extension, and the root counts as a directory:
// D:\CADENSAV gives D:\DRYRUNNR.EXE.
TEST(CheckoutPath, IsOwnDriveAndDirectoryWithCheckoutName) {
    EXPECT_EQ(cadensav::checkout_path_for(own_file), checkout);
    EXPECT_EQ(cadensav::checkout_path_for("D:\\CADENSAV"), "D:\\DRYRUNNR.EXE");
    EXPECT_EQ(cadensav::checkout_path_for("C:\\A\\B\\C\\CADENSAV.EXE"), "C:\\A\\B\\C\\DRYRUNNR.EXE");
}

TEST(CheckoutPath, NoneWhenOwnDirectoryWouldBeCut) {
    // Cut to 65 characters the directory would be the parent, "C:\TOOLS\<57 x>\",
    // where another DRYRUNNR.EXE may lie.
    const std::string parent = "\\TOOLS\\" + std::string(57, 'X') + "\\";
    // "\TOOLS\" is 7 characters, 57 X and the closing separator make 65. The drive is not counted.
    // The check keeps the two expectations below on either side of the limit if the text is
    // edited.
    ASSERT_EQ(parent.size(), 65u);
    EXPECT_EQ(cadensav::checkout_path_for("C:" + parent + "CADENSAV.EXE"), "C:" + parent + "DRYRUNNR.EXE");
    EXPECT_EQ(cadensav::checkout_path_for("C:" + parent + "SUB\\CADENSAV.EXE"), std::nullopt);
}

// One command line with the answer to whether the checkout program was found, and the echo flag
// expected after the substitution.
struct substitution_case {
    words_t typed;
    bool found;
    bool echo_inserted;
};

// Either rule alone keeps the flag false: "fprot" in word 1 would set it, but with "/D-1" as word
// 3 it stays false. In {"fprot", "/D-1"} word 3 is the appended /COMMAND, which is no interval, so
// it is set. The short lists matter too: {"Z"} has no word 3 and {} has no word 2, so the decision
// must not read past the end.
const substitution_case substitution_cases[] = {
    // Word 1 beginning with an upper-case letter, or a lower-case letter and ":".
    {{"C:\\FPROT", "/D-1"}, true, false},
    {{"c:\\fprot", "/D-1"}, true, false},
    {{"FPROT", "/D-1"}, true, false},
    {{"Z"}, true, false},
    {{"fprot", "/D-1"}, true, true},
    {{"c"}, true, true},
    {{"\\FPROT", "/D-1"}, true, true},
    {{"..\\FPROT", "/D-1"}, true, true},
    {{"1:\\FPROT", "/D-1"}, true, true},
    {{"?"}, true, true},
    {{"/H"}, true, true},
    // Word 3 an interval parameter (after a log path word).
    {{"\\FPROT", "LOG", "/D-1"}, true, false},
    {{"\\FPROT", "LOG", "/d-1"}, true, false},
    {{"\\FPROT", "LOG", "/T-5"}, true, false},
    {{"\\FPROT", "LOG", "/t-5"}, true, false},
    {{"\\FPROT", "LOG", "/X-5"}, true, true},
    {{"\\FPROT", "LOG", "D-1"}, true, true},
    {{"\\FPROT", "LOG", "/"}, true, true},
    {{"\\FPROT", "LOG"}, true, true},  // word 3 is the appended /COMMAND
    {{"fprot", "LOG", "/D-1"}, true, false},
    // No words: the appended word is word 1.
    {{}, true, true},
    // Not found: nothing changes.
    {{"\\FPROT", "/D-1"}, false, false},
    {{"?"}, false, false},
};

TEST(CheckoutSubstitution, DecidesEchoAndReplacesWordOne) {
    for (const substitution_case& c : substitution_cases) {
        SCOPED_TRACE(joined(c.typed) + (c.found ? " (found)" : " (not found)"));
        words_t words = argument_list(c.typed);
        // substitute_checkout edits the list in place, so the untouched copy is what the typed
        // word and the remaining words are compared with.
        const words_t before = words;
        // A new object per case: the "not found" entries expect a false flag and an empty typed
        // word, which are its starting values.
        cadensav::command_line line;
        line.checkout_path = checkout;

        cadensav::substitute_checkout(words, line, c.found);

        EXPECT_EQ(line.echo_inserted, c.echo_inserted);
        // The list keeps its length even when the echo flag is set, since the extra word appears
        // in the echo alone. It is an assertion because the indexing below relies on it.
        ASSERT_EQ(words.size(), before.size());
        if (c.found) {
            EXPECT_EQ(words[1], checkout);
            EXPECT_EQ(line.typed_scanner_word, before[1]);
            // For {} both ranges are empty, as the list is just the own path and word 1.
            EXPECT_EQ(words_t(words.begin() + 2, words.end()), words_t(before.begin() + 2, before.end()));
        } else {
            EXPECT_EQ(words, before);
            EXPECT_EQ(line.typed_scanner_word, "");
        }
    }
}

TEST(CheckoutSubstitution, UndoPutsTypedWordBackWhenStillFound) {
    words_t words = argument_list({"\\FPROT", "/X-1"});
    cadensav::command_line line;
    line.checkout_path = checkout;
    cadensav::substitute_checkout(words, line, true);
    ASSERT_TRUE(line.echo_inserted);

    // Both outcomes of the undo start from the same substituted state, so the first call works on
    // copies.
    words_t kept = words;
    cadensav::command_line kept_line = line;
    // With false the checkout program stays in word 1 and the echo flag stays set.
    cadensav::restore_typed_scanner_word(kept, kept_line, false);
    EXPECT_EQ(kept[1], checkout);
    EXPECT_TRUE(kept_line.echo_inserted);

    // With true the typed word returns from line.typed_scanner_word, and the flag is cleared with
    // it. Were it left set, the echo would still insert a word.
    cadensav::restore_typed_scanner_word(words, line, true);
    EXPECT_EQ(words, argument_list({"\\FPROT", "/X-1"}));
    EXPECT_FALSE(line.echo_inserted);
    EXPECT_EQ(cadensav::echo_words(words, line), (words_t{"\\FPROT", "/X-1", "/COMMAND"}));
}

// The help check has to come before the substitution: "?" is word 1 and is overwritten by the
// checkout path, after which the list looks like an ordinary run. Its interval is then looked for
// in word 2, where "/COMMAND" stands.
TEST(CheckoutSubstitution, HelpWordIsNoLongerSeenAfterIt) {
    words_t words = argument_list({"?"});
    ASSERT_TRUE(cadensav::is_help_request(words));
    cadensav::command_line line;
    line.checkout_path = checkout;
    cadensav::substitute_checkout(words, line, true);
    EXPECT_FALSE(cadensav::is_help_request(words));
    cadensav::find_interval_position(words, line);
    EXPECT_EQ(line.interval_position, 2);
    EXPECT_EQ(cadensav::interval_text(words, line), "/COMMAND");
}

// An empty command line still gives a list of two entries, so help cannot be told by an empty
// list. Otherwise word 1 alone decides, in full: "?" followed by "/D-1" is help, "?" as word 2 is
// not.
TEST(HelpRequest, IsNoWordsOrExactHelpWord) {
    const struct {
        words_t typed;
        bool help;
    } cases[] = {
        {{}, true},
        {{"?"}, true},
        {{"/H"}, true},
        {{"/h"}, true},
        {{"?", "/D-1"}, true},
        {{"/HELP"}, false},
        {{"/?"}, false},
        {{"-h"}, false},
        {{"/H-1"}, false},
        {{"h"}, false},
        {{"??"}, false},
        {{"C:\\FPROT", "?"}, false},
        {{"C:\\FPROT", "/D-1"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(joined(c.typed));
        EXPECT_EQ(cadensav::is_help_request(argument_list(c.typed)), c.help);
    }
}

// Position 3 is the fallback and does not promise an interval there: for "-D-1" as word 2 the text
// at 3 is the appended "/COMMAND". With one or more words typed the position stays inside the
// list, because that appended word fills index 2 or 3. The text comes back upper-cased, while the
// byte 0x84 passes unchanged.
TEST(IntervalPosition, IsTwoWhenWordTwoBeginsWithSlash) {
    const struct {
        words_t typed;
        int position;
        const char* text;
    } cases[] = {
        {{"C:\\FPROT", "/D-1"}, 2, "/D-1"},
        {{"C:\\FPROT", "/d-2"}, 2, "/D-2"},
        {{"C:\\FPROT", "/t-1:30"}, 2, "/T-1:30"},
        {{"C:\\FPROT", "LOG", "/D-1"}, 3, "/D-1"},
        {{"C:\\FPROT", "log", "/t-36", "/hard"}, 3, "/T-36"},
        {{"C:\\FPROT", "-D-1"}, 3, "/COMMAND"},
        {{"C:\\FPROT"}, 2, "/COMMAND"},  // the appended word stands there
        {{"C:\\FPROT", "LOG"}, 3, "/COMMAND"},
        {{"C:\\FPROT", ""}, 3, "/COMMAND"},
        {{"C:\\FPROT", "LOG", "/d-1x\x84"}, 3, "/D-1X\x84"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(joined(c.typed));
        const words_t words = argument_list(c.typed);
        cadensav::command_line line;
        // Must run before interval_text, which takes the position from line.
        cadensav::find_interval_position(words, line);
        EXPECT_EQ(line.interval_position, c.position);
        EXPECT_EQ(cadensav::interval_text(words, line), c.text);
    }
}

// The log word and the interval are the scheduler's and are left out. For {"C:\FPROT", "LOG",
// "/D-1", "/COMMAND"} the position is 3, so word 1 is followed by words 4 and 5: the typed
// "/COMMAND" and the appended one, both kept.
TEST(ScannerArguments, AreWordOneThenWordsAfterInterval) {
    const struct {
        words_t typed;
        int position;
        words_t scanner_gets;
    } cases[] = {
        {{"C:\\FPROT", "C:\\TOOLS\\LOG.!LG", "/D-2", "/NOMEM", "/HARD"}, 3, {"/NOMEM", "/HARD", "/COMMAND"}},
        {{"C:\\VIRUS", "/T-36", "/HARD"}, 2, {"/HARD", "/COMMAND"}},
        {{"C:\\VIRUS", "/T-36"}, 2, {"/COMMAND"}},
        {{"C:\\FPROT", "LOG", "/D-1", "/COMMAND"}, 3, {"/COMMAND", "/COMMAND"}},
        // Scanner parameters go as typed, not upper-cased.
        {{"c:\\fprot", "/d-1", "/nomem", "-x"}, 2, {"/nomem", "-x", "/COMMAND"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(joined(c.typed));
        const words_t words = argument_list(c.typed);
        cadensav::command_line line;
        cadensav::find_interval_position(words, line);
        // A wrong position would shift the whole argument list, so the case stops here instead of
        // reporting the mismatch that follows from it.
        ASSERT_EQ(line.interval_position, c.position);
        const words_t arguments = cadensav::build_scanner_arguments(words, line);
        ASSERT_FALSE(arguments.empty());
        EXPECT_EQ(arguments[0], c.typed[0]);
        EXPECT_EQ(words_t(arguments.begin() + 1, arguments.end()), c.scanner_gets);
    }
}

// Entry 0 is word 1 as it stands when the arguments are built, hence the checkout path. Word 2 is
// not touched by the substitution, so the interval is still found at 2.
TEST(ScannerArguments, NameTheCheckoutProgramAfterSubstitution) {
    words_t words = argument_list({"C:\\FPROT", "/D-1", "/HARD"});
    cadensav::command_line line;
    line.checkout_path = checkout;
    cadensav::substitute_checkout(words, line, true);
    cadensav::find_interval_position(words, line);
    EXPECT_EQ(cadensav::build_scanner_arguments(words, line), (words_t{checkout, "/HARD", "/COMMAND"}));
}

// The words handed to the scanner carry the typed form of the command word
// at their own place; the scheduler's own words carry none.
TEST(ScannerWords, KeepTheTypedFormOfEachWordTheUserTyped) {
    using typed_t = std::vector<std::optional<std::string>>;
    // An empty optional marks a word that the scheduler supplied itself.
    const std::optional<std::string> none;
    const struct {
        const char* name;
        words_t typed_texts;   // as the command words' texts
        typed_t typed_forms;   // the typed form of each typed word
        bool checkout_beside;  // word 1 replaced by the checkout program
        typed_t scanner_gets;  // entries 1 on
    } cases[] = {
        {"characters without a text form",
         {"C:\\FPROT", "/D-1", "?", "caf\x82"},
         {"C:\\FPROT", "/D-1", "\xE2\x98\x83", "caf\xC3\xA9"},
         false,
         {"\xE2\x98\x83", "caf\xC3\xA9", none}},
        {"log word before the interval",
         {"C:\\FPROT", "LOG", "/D-1", "??"},
         {"C:\\FPROT", "LOG", "/D-1", "\xFF\xFE"},
         false,
         {"\xFF\xFE", none}},
        // A typed "/COMMAND" is the user's; the appended one is the scheduler's.
        {"typed word like the appended one",
         {"C:\\FPROT", "/D-1", "/COMMAND"},
         {"C:\\FPROT", "/D-1", "/COMMAND"},
         false,
         {"/COMMAND", none}},
        {"checkout program in word 1",
         {"C:\\FPROT", "/D-1", "?"},
         {"c:\\fprot", "/D-1", "\xE2\x82\xAC"},
         true,
         {"\xE2\x82\xAC", none}},
        {"nothing after the interval", {"C:\\FPROT", "/D-1"}, {"C:\\FPROT", "/D-1"}, false, {none}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Runs parallel to words, with the own path at index 0, so that one index names the same
        // word in both lists. It is one entry shorter: the appended "/COMMAND" has no partner here
        // and so must come out without a typed form.
        std::vector<dos::word> command_words{dos::word{own_file}};
        for (std::size_t i = 0; i < c.typed_texts.size(); ++i)
            command_words.push_back({c.typed_texts[i], c.typed_forms[i]});
        words_t words = argument_list(c.typed_texts);
        cadensav::command_line line;
        line.checkout_path = checkout;
        cadensav::substitute_checkout(words, line, c.checkout_beside);
        cadensav::find_interval_position(words, line);

        const std::vector<dos::word> scanner = cadensav::build_scanner_words(words, line, command_words);
        EXPECT_EQ(dos::texts_of(scanner), cadensav::build_scanner_arguments(words, line));
        // One more than scanner_gets, which leaves out entry 0. The assertion also keeps the index
        // k - 1 below within range.
        ASSERT_EQ(scanner.size(), c.scanner_gets.size() + 1);
        EXPECT_EQ(scanner[0].typed, none) << "entry 0 names the program and is the scheduler's";
        for (std::size_t k = 1; k < scanner.size(); ++k)
            EXPECT_EQ(scanner[k].typed, c.scanner_gets[k - 1]) << "entry " << k << " (" << scanner[k].text << ")";
    }
}

// Word 0 is skipped, while the log word and the interval stay, unlike in the scanner's arguments.
// No position is looked up first, as the echo does not need one.
TEST(EchoWords, AreWordsOneOnWithoutInsertion) {
    cadensav::command_line line;
    EXPECT_EQ(cadensav::echo_words(argument_list({}), line), words_t{"/COMMAND"});
    EXPECT_EQ(cadensav::echo_words(argument_list({"?"}), line), (words_t{"?", "/COMMAND"}));
    EXPECT_EQ(cadensav::echo_words(argument_list({"C:\\FPROT", "LOG", "/X-1", "/HARD"}), line),
              (words_t{"C:\\FPROT", "LOG", "/X-1", "/HARD", "/COMMAND"}));
}

TEST(EchoWords, PutTypedWordAfterCheckoutPathWhenInserted) {
    // As after substituting for \FPROT: the checkout path, then the typed word.
    words_t words = argument_list({"\\FPROT", "LOG", "/X-1"});
    cadensav::command_line line;
    line.checkout_path = checkout;
    cadensav::substitute_checkout(words, line, true);
    ASSERT_TRUE(line.echo_inserted);
    // Words 1 to 4 give five echoed entries, because the typed word is inserted after the checkout
    // path that replaced it.
    EXPECT_EQ(cadensav::echo_words(words, line), (words_t{checkout, "\\FPROT", "LOG", "/X-1", "/COMMAND"}));

    // A substitution that leaves echo_inserted false echoes the checkout path only.
    words_t lettered = argument_list({"C:\\FPROT", "/X-1"});
    // A line of its own, so that the flag set by the first substitution does not carry over.
    cadensav::command_line lettered_line;
    lettered_line.checkout_path = checkout;
    cadensav::substitute_checkout(lettered, lettered_line, true);
    EXPECT_EQ(cadensav::echo_words(lettered, lettered_line), (words_t{checkout, "/X-1", "/COMMAND"}));

    // No words typed: the appended word was word 1 and is echoed after the path.
    words_t none = argument_list({});
    // Here the typed word kept in the line is "/COMMAND" itself. The list holds no word after the
    // checkout path, so the insertion is what brings it back into the echo.
    cadensav::command_line none_line;
    none_line.checkout_path = checkout;
    cadensav::substitute_checkout(none, none_line, true);
    EXPECT_EQ(cadensav::echo_words(none, none_line), (words_t{checkout, "/COMMAND"}));
}

}  // namespace
