// The stamp of a clean scan written anew on the fake machine, with the calls
// of the way beside and of the way in place made to fail one at a time: the
// new record whole, or the old content exactly as it was and the end 201.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "cadensav/log_file.hpp"
#include "harness/case_names.hpp"
#include "platform/fake/machine.hpp"

namespace {

using dos::fake::call;

constexpr const char* log_path = "C:\\WORK\\F-PROT.!LG";
// Folder listings give names without their path, so the checks for leftovers compare with this.
constexpr const char* log_leaf = "F-PROT.!LG";
const std::string scanner_path = "C:\\FPROT\\F-PROT.EXE";

// Number counts the calls of that kind from 1, over the file beside and the log together. Bytes is
// how much a failing write or read still gets through.
struct planted_fault {
    call kind;
    int number;
    std::size_t bytes;
};

struct stamp_case {
    const char* name;
    std::string old;  // the log before the stamp; empty: no log yet
    std::vector<planted_fault> faults;
    bool written;  // the new record stands; otherwise the old content does, and the run ends 201
};

// One old log is longer than the record and has to be cut after an overwrite; the other is shorter
// and grows. Their lengths matter to the rows, so a changed text must keep its 30 or 10 bytes.
const std::string old_of_30 = "OLD RECORD, THIRTY BYTES LONG.";
const std::string old_of_10 = "OLD RECORD";

// A failed create, attribute change or rename of the file beside sends the stamp on to writing in
// place, if there is an old log; a failed write or sync beside ends it. After a failed rename the
// file beside has used write 1 and sync 1, so the calls in place are number 2. The old bytes are
// read before the overwrite, and a short read ends the stamp, as they could not be put back.
// Stopping after 15 bytes over the log of 10 leaves it grown, so putting it back must shorten it
// too.
const stamp_case stamp_cases[] = {
    {"beside", old_of_30, {}, true},
    {"beside, the write stops after 10 bytes", old_of_30, {{call::write, 1, 10}}, false},
    {"beside, the sync fails", old_of_30, {{call::sync, 1, 0}}, false},
    {"beside cannot be made, in place over a longer log", old_of_30, {{call::create, 1, 0}}, true},
    {"marks not kept, in place", old_of_10, {{call::set_attributes, 1, 0}}, true},
    {"rename fails, in place over a longer log", old_of_30, {{call::rename, 1, 0}}, true},
    {"rename fails, in place over a shorter log", old_of_10, {{call::rename, 1, 0}}, true},
    {"rename fails, in place the write stops after 5 bytes",
     old_of_30,
     {{call::rename, 1, 0}, {call::write, 2, 5}},
     false},
    {"rename fails, in place over a shorter log the write stops after 15 bytes",
     old_of_10,
     {{call::rename, 1, 0}, {call::write, 2, 15}},
     false},
    {"rename fails, in place the cut fails", old_of_30, {{call::rename, 1, 0}, {call::cut, 1, 0}}, false},
    {"rename fails, in place the sync fails", old_of_30, {{call::rename, 1, 0}, {call::sync, 2, 0}}, false},
    {"rename fails, in place over a shorter log the sync fails",
     old_of_10,
     {{call::rename, 1, 0}, {call::sync, 2, 0}},
     false},
    {"rename fails, in place the old bytes read short", old_of_30, {{call::rename, 1, 0}, {call::read, 1, 5}}, false},
    {"no log yet", "", {}, true},
    {"no log yet, the rename fails", "", {{call::rename, 1, 0}}, false},
    {"no log yet, the file beside cannot be made", "", {{call::create, 1, 0}}, false},
};

void PrintTo(const stamp_case& c, std::ostream* out) { *out << c.name; }

class LogWrite : public ::testing::TestWithParam<stamp_case> {
protected:
    // The reset starts the call counts and the system log afresh for each row, which the fault
    // numbers and the entry counts depend on.
    void SetUp() override {
        dos::fake::reset();
        dos::fake::make_folder("C:\\WORK");
    }
};

// Successive codes from 'a' up, each above every character of the old contents, so a mixture of
// old and new or a shifted record cannot pass for either.
schedule::log_record new_record() {
    schedule::log_record record;
    for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<std::uint8_t>('a' + i);
    return record;
}

TEST_P(LogWrite, LeavesTheNewRecordOrTheOldContent) {
    const stamp_case& c = GetParam();
    // Hidden and a set owner are marks that a newly made file would not have by itself, so they
    // show whether the old ones were carried over.
    constexpr std::uint32_t log_attributes = dos::fake::archive | dos::fake::hidden;
    constexpr int log_owner = 1000;
    // An empty old content means no file at all, not a file of no bytes.
    if (!c.old.empty()) dos::fake::put_file(log_path, c.old, log_attributes, log_owner);
    for (const planted_fault& f : c.faults) dos::fake::fail(f.kind, f.number, f.bytes);
    const schedule::log_record record = new_record();
    const cadensav::log_file log{log_path, true};

    // An empty end means the stamp is done; otherwise it holds the errorlevel, the exit form and
    // the lines to show.
    const cadensav::step_end end = cadensav::write_log_record(log, {scanner_path, log.log_path}, record);

    const auto after = dos::fake::file_at(log_path);
    // Nothing beside the log is left behind, whatever failed.
    const std::vector<std::string> left = dos::fake::names_in("C:\\WORK");
    if (c.written) {
        EXPECT_FALSE(end.has_value());
        ASSERT_TRUE(after.has_value());
        EXPECT_EQ(after->bytes, std::string(record.begin(), record.end()));
        // The rename puts another file in the log's place, so its marks have to be given to that
        // file first; writing in place keeps the file and its marks.
        if (!c.old.empty()) {
            EXPECT_EQ(after->attributes, log_attributes);
            EXPECT_EQ(after->owner, log_owner);
        }
        EXPECT_EQ(left, std::vector<std::string>{log_leaf});
        // A fault that writing in place made good is not reported.
        EXPECT_TRUE(dos::fake::system_log_entries().empty());
        return;
    }
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->errorlevel, 201);
    EXPECT_EQ(end->form, cadensav::exit_form::short_form);
    ASSERT_EQ(end->lines.size(), 2u);
    EXPECT_EQ(end->lines[0], "          Cannot open the Log File C:\\WORK\\F-PROT.!LG\n");
    EXPECT_EQ(end->lines[1], "                       Please contact your PC or LAN Manager.\n");
    // Without an old log a failed stamp must leave no file, not even an empty or partial one.
    if (c.old.empty()) {
        EXPECT_FALSE(after.has_value());
        EXPECT_TRUE(left.empty());
    } else {
        ASSERT_TRUE(after.has_value());
        // Where the write in place stopped after 5 bytes, the log's first 5 were already
        // overwritten, so this shows they were put back.
        EXPECT_EQ(after->bytes, c.old);
        EXPECT_EQ(after->attributes, log_attributes);
        EXPECT_EQ(left, std::vector<std::string>{log_leaf});
    }
    // Exactly one entry, which carries the scan's result that the log could not take.
    ASSERT_EQ(dos::fake::system_log_entries().size(), 1u);
    EXPECT_EQ(dos::fake::system_log_entries()[0].priority, dos::log_priority::err);
    EXPECT_EQ(dos::fake::system_log_entries()[0].text,
              "scanner C:\\FPROT\\F-PROT.EXE: errorlevel 0, no viruses found, log C:\\WORK\\F-PROT.!LG could not be "
              "stamped (201)");
}

INSTANTIATE_TEST_SUITE_P(Table, LogWrite, ::testing::ValuesIn(stamp_cases),
                         [](const auto& info) { return case_names::from_words(info.param.name); });

// A log with the read-only attribute is never written, for any user.
TEST(LogWriteReadOnly, EndsWith201AndLeavesTheLogAlone) {
    dos::fake::reset();
    dos::fake::make_folder("C:\\WORK");
    dos::fake::put_file(log_path, old_of_30, dos::fake::read_only | dos::fake::archive);
    // The flag is false here and true in the other tests; the message differs with it, "Can not
    // open" instead of "Cannot open".
    const cadensav::log_file log{log_path, false};

    const cadensav::step_end end = cadensav::write_log_record(log, {scanner_path, log.log_path}, new_record());

    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->errorlevel, 201);
    EXPECT_EQ(end->lines[0], "          Can not open the Log File C:\\WORK\\F-PROT.!LG\n");
    EXPECT_EQ(dos::fake::file_at(log_path)->bytes, old_of_30);
    // The content alone would also match after an overwrite that was put back; the count shows
    // that no write was tried.
    EXPECT_EQ(dos::fake::calls(call::write), 0);
}

// The folder not put on the disk after the rename: the new record stands,
// but a power loss may bring the old one back, so the stamp is not done.
TEST(LogWriteFolderSync, ThatFailsAfterTheRenameEndsWith201) {
    // In the table a second sync belongs to the log written in place after a failed rename; here
    // the rename succeeds, so it is the folder's.
    for (const std::string& old : {old_of_30, std::string()}) {
        SCOPED_TRACE(old.empty() ? "no log yet" : "a log");
        // Clears the fault, the counts and the log of the round before.
        dos::fake::reset();
        dos::fake::make_folder("C:\\WORK");
        if (!old.empty()) dos::fake::put_file(log_path, old, dos::fake::archive);
        // The file's own sync first, then its folder's.
        dos::fake::fail(call::sync, 2);
        const schedule::log_record record = new_record();
        const cadensav::log_file log{log_path, true};

        const cadensav::step_end end = cadensav::write_log_record(log, {scanner_path, log.log_path}, record);

        ASSERT_TRUE(end.has_value());
        EXPECT_EQ(end->errorlevel, 201);
        ASSERT_TRUE(dos::fake::file_at(log_path).has_value());
        // The new record is not rolled back, unlike after the failures in the table: the end is
        // 201 although the record stands.
        EXPECT_EQ(dos::fake::file_at(log_path)->bytes, std::string(record.begin(), record.end()));
        EXPECT_EQ(dos::fake::names_in("C:\\WORK"), std::vector<std::string>{log_leaf});
    }
}

}  // namespace
