// The rules of remembering clean files, run after run on the fake host: a
// file that did not change is passed over unread, every change is scanned,
// a scan of one part forgets nothing of the others, another database is
// tested and a database that changed during a run keeps none of its checks,
// and a memory or journal that is forged, damaged, open to others or from
// a clock set back behind it is not trusted; another run's checks are no
// clock set back, a memory not to trust is removed only by a run alone, and
// the records after a torn or damaged one in the journal are still found.
#include <cstring>
#include <functional>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "fprot/clean_memory.hpp"
#include "front_end_fixture.hpp"
#include "harness/case_names.hpp"

namespace fake_front_end {
namespace {

using fprot::fake::call;

const std::string memory_path = "/cache/cadensav/clean-files";
const std::string journal_path = "/cache/cadensav/clean-files.journal";

// A journal record as the memory writes it: the entry, then its checksum.
constexpr std::size_t record_size = sizeof(fprot::memory_entry) + sizeof(std::uint64_t);

fprot::memory_entry entry_at(const std::string& journal, std::size_t record) {
    fprot::memory_entry e;
    std::memcpy(&e, journal.data() + record * record_size, sizeof e);
    return e;
}

std::string record_of(const fprot::memory_entry& e, std::uint64_t checksum) {
    std::string record(reinterpret_cast<const char*>(&e), sizeof e);
    return record.append(reinterpret_cast<const char*>(&checksum), sizeof checksum);
}

std::string sealed(const fprot::memory_entry& e) { return record_of(e, XXH3_64bits(&e, sizeof e)); }

class MemoryOfCleanFiles : public FrontEndOnTheFakeHost {
protected:
    void make_files(const std::string& folder, int count) {
        for (int i = 0; i < count; ++i) fprot::fake::put_file(folder + "/f" + std::to_string(i) + ".txt", "clean\n");
    }
    // A first run whose memory is left in its journal: the fold is made to fail.
    void remember_in_the_journal_only(const std::vector<std::string>& words) {
        fprot::fake::fail(call::rename, 1, "clean-files");
        ASSERT_EQ(scan(words).errorlevel, 0);
        ASSERT_FALSE(fprot::fake::exists(memory_path));
        ASSERT_EQ(fprot::fake::file_bytes(journal_path).value_or("").size() % record_size, 0u);
    }
    std::size_t handed_to_the_engine() const { return fprot::fake::scanned().size(); }
};

TEST_F(MemoryOfCleanFiles, AFileThatDidNotChangeIsPassedOverUnreadAndNoEngineStarts) {
    make_files("/c/data", 3);
    EXPECT_TRUE(says(scan({"C:\\DATA"}), summary_of(3, 0)));
    EXPECT_EQ(fprot::fake::engines_started(), 1);
    const scan_result again = scan({"C:\\DATA", "/LIST"});
    EXPECT_EQ(again.errorlevel, 0);
    EXPECT_TRUE(says(again, summary_of(3, 3))) << again.out;
    EXPECT_TRUE(says(again, "C:\\data\\f1.txt  OK (unchanged, checked 2030-01-01)")) << again.out;
    EXPECT_EQ(handed_to_the_engine(), 3u);
    EXPECT_EQ(fprot::fake::engines_started(), 1) << "the last self-test holds for the same database";
    EXPECT_EQ(fprot::fake::file_mode(memory_path), 0600u);
}

TEST_F(MemoryOfCleanFiles, EveryChangeIsScannedAgain) {
    const struct {
        const char* name;
        std::function<void(const std::string& path)> change;
    } cases[] = {
        {"rewritten in place", [](const std::string& p) { fprot::fake::rewrite_file(p, "changed\n"); }},
        {"replaced by another file", [](const std::string& p) { fprot::fake::replace_file(p, "clean\n"); }},
        {"its name taken by a file of the same size and times",
         [](const std::string& p) { fprot::fake::replace_file(p, "CLEAN\n"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fprot::fake::reset();
        fprot::fake::put_file("/c/data/a.txt", "clean\n");
        ASSERT_EQ(scan({"C:\\DATA"}).errorlevel, 0);
        ASSERT_TRUE(says(scan({"C:\\DATA"}), summary_of(1, 1)));
        c.change("/c/data/a.txt");
        fprot::fake::plant_answer("/c/data/a.txt", fprot::fake::answer::found, "Fake.Virus");
        const scan_result after = scan({"C:\\DATA"});
        EXPECT_EQ(after.errorlevel, 3) << after.out;
        EXPECT_TRUE(says(after, "C:\\data\\a.txt  Infection: Fake.Virus")) << after.out;
    }
}

TEST_F(MemoryOfCleanFiles, AScanOfOnePartForgetsNothingOfTheOthers) {
    make_files("/c/a", 2);
    make_files("/c/b", 2);
    ASSERT_TRUE(says(scan({"C:\\A", "C:\\B"}), summary_of(4, 0)));
    ASSERT_TRUE(says(scan({"C:\\A"}), summary_of(2, 2)));
    const scan_result other = scan({"C:\\B"});
    EXPECT_TRUE(says(other, summary_of(2, 2))) << other.out;
    EXPECT_EQ(handed_to_the_engine(), 4u);
}

TEST_F(MemoryOfCleanFiles, AnotherDatabaseIsSelfTestedThoughNothingIsRead) {
    make_files("/c/data", 2);
    ASSERT_EQ(scan({"C:\\DATA"}).errorlevel, 0);
    ASSERT_TRUE(says(scan({"C:\\DATA"}), summary_of(2, 2)));
    ASSERT_EQ(fprot::fake::engines_started(), 1);
    ++fprot::fake::script().database_generation;
    EXPECT_TRUE(says(scan({"C:\\DATA"}), summary_of(2, 2)));
    EXPECT_EQ(fprot::fake::engines_started(), 2);
    EXPECT_EQ(handed_to_the_engine(), 2u);
}

TEST_F(MemoryOfCleanFiles, ChecksOfARunWhoseDatabaseChangedMeanwhileAreMadeAgain) {
    make_files("/c/data", 3);
    // The database changes while the run is at its second file.
    fprot::fake::before(call::open, 1, "f1.txt", [] { ++fprot::fake::script().database_generation; });
    ASSERT_TRUE(says(scan({"C:\\DATA"}), summary_of(3, 0)));
    const scan_result next = scan({"C:\\DATA"});
    EXPECT_TRUE(says(next, summary_of(3, 0))) << next.out;
    EXPECT_TRUE(says(scan({"C:\\DATA"}), summary_of(3, 3)));
}

struct distrust_case {
    const char* name;
    std::function<void()> spoil;
    std::string why;
};

void PrintTo(const distrust_case& c, std::ostream* out) { *out << c.name; }

class MemoryNotToTrust : public MemoryOfCleanFiles, public ::testing::WithParamInterface<distrust_case> {};

TEST_P(MemoryNotToTrust, IsIgnoredWholeAndANewOneBegins) {
    make_files("/c/data", 2);
    ASSERT_EQ(scan({"C:\\DATA"}).errorlevel, 0);
    ASSERT_TRUE(fprot::fake::exists(memory_path));
    GetParam().spoil();
    const scan_result distrusted = scan({"C:\\DATA"});
    EXPECT_EQ(distrusted.errorlevel, 0);
    EXPECT_TRUE(says(
        distrusted, "F-PROT: the memory of clean files is not trusted: " + GetParam().why + "; every file is scanned."))
        << distrusted.out;
    EXPECT_TRUE(says(distrusted, summary_of(2, 0))) << distrusted.out;
    EXPECT_TRUE(says(scan({"C:\\DATA"}), summary_of(2, 2)));
}

void flip_last_byte() {
    std::string bytes = *fprot::fake::file_bytes(memory_path);
    bytes.back() ^= 0x5A;
    fprot::fake::rewrite_file(memory_path, bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MemoryNotToTrust,
    ::testing::Values(
        distrust_case{"damaged", flip_last_byte, "it is damaged"},
        distrust_case{"cut short", [] { fprot::fake::rewrite_file(memory_path, "short"); }, "it is cut short"},
        distrust_case{"writable by its group", [] { fprot::fake::set_mode(memory_path, 0620); },
                      "others may write to it"},
        distrust_case{"writable by others", [] { fprot::fake::set_mode(memory_path, 0606); }, "others may write to it"},
        distrust_case{"another user's",
                      [] {
                          const std::string bytes = *fprot::fake::file_bytes(memory_path);
                          fprot::fake::put_file(memory_path, bytes, {0600, false, std::nullopt});
                      },
                      "another user owns it"},
        distrust_case{"a link", [] { fprot::fake::put_link(memory_path); }, "it is a link"},
        distrust_case{"the journal a link", [] { fprot::fake::put_link(journal_path); }, "its journal: it is a link"}),
    [](const auto& info) { return case_names::from_words(info.param.name); });

TEST_F(MemoryOfCleanFiles, AJournalRecordWhoseChecksumDoesNotMatchIsNotTaken) {
    fprot::fake::put_file("/c/data/a.txt", "clean\n");
    remember_in_the_journal_only({"C:\\DATA"});
    // The file changes; its record is forged to say the new facts, its checksum left.
    fprot::fake::rewrite_file("/c/data/a.txt", "changed!\n", fprot::fake::clock() - hour_ns);
    const std::string journal = *fprot::fake::file_bytes(journal_path);
    fprot::memory_entry forged = entry_at(journal, 0);
    forged.size = 9;
    forged.mtime_ns = forged.ctime_ns = fprot::fake::clock() - hour_ns;
    std::uint64_t checksum;
    std::memcpy(&checksum, journal.data() + sizeof forged, sizeof checksum);
    fprot::fake::rewrite_file(journal_path, record_of(forged, checksum));
    fprot::fake::plant_answer("/c/data/a.txt", fprot::fake::answer::found, "Fake.Virus");
    const scan_result r = scan({"C:\\DATA"});
    EXPECT_EQ(r.errorlevel, 3) << r.out;
    EXPECT_EQ(handed_to_the_engine(), 2u);
}

TEST_F(MemoryOfCleanFiles, OfTwoChecksOfOneFileTheLaterIsTaken) {
    fprot::fake::put_file("/c/data/a.txt", "clean\n");
    remember_in_the_journal_only({"C:\\DATA"});
    // An older check of the same file after the later one: long enough ago to be due again.
    const std::string journal = *fprot::fake::file_bytes(journal_path);
    fprot::memory_entry older = entry_at(journal, 0);
    older.checked_ns -= 8 * day_ns;
    fprot::fake::rewrite_file(journal_path, journal + sealed(older));
    const scan_result r = scan({"C:\\DATA"});
    EXPECT_TRUE(says(r, summary_of(1, 1))) << r.out;
    EXPECT_EQ(handed_to_the_engine(), 1u);
}

TEST_F(MemoryOfCleanFiles, AClockSetBackBeforeTheLastRunOrCheckDistrustsTheMemory) {
    const struct {
        const char* name;
        bool folded;  // the first run folded its journal into the memory
        std::string why;
    } cases[] = {
        {"the memory folded", true, "the clock is behind its last run"},
        {"the checks in the journal only", false, "the clock is behind its last check"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fprot::fake::reset();
        fprot::fake::put_file("/c/data/a.txt", "clean\n");
        if (c.folded)
            ASSERT_EQ(scan({"C:\\DATA"}).errorlevel, 0);
        else
            remember_in_the_journal_only({"C:\\DATA"});
        fprot::fake::set_clock(fprot::fake::clock() - day_ns);
        const scan_result r = scan_now({"C:\\DATA"});
        EXPECT_TRUE(says(r, "F-PROT: the memory of clean files is not trusted: " + c.why + "; every file is scanned."))
            << r.out;
        EXPECT_TRUE(says(r, summary_of(1, 0))) << r.out;
    }
}

TEST_F(MemoryOfCleanFiles, ACheckAnotherRunMadeAfterThisRunStartedIsNoClockSetBack) {
    fprot::fake::put_file("/c/data/a.txt", "clean\n");
    fprot::fake::put_file("/c/data/b.txt", "clean\n");
    remember_in_the_journal_only({"C:\\DATA"});
    // Another run checks a file again a second after this run's start, before this run takes the lock.
    const std::string journal = *fprot::fake::file_bytes(journal_path);
    const std::size_t handed = handed_to_the_engine();
    fprot::fake::before(call::lock, 1, "clean-files.lock", [&] {
        fprot::fake::set_clock(fprot::fake::clock() + fprot::fake::ns_a_second);
        fprot::memory_entry again = entry_at(journal, 0);
        again.checked_ns = fprot::fake::clock();
        fprot::fake::rewrite_file(journal_path, journal + sealed(again));
    });
    const scan_result r = scan({"C:\\DATA"});
    EXPECT_EQ(r.out.find("not trusted"), std::string::npos) << r.out;
    EXPECT_TRUE(says(r, summary_of(2, 2))) << r.out;
    EXPECT_EQ(handed_to_the_engine(), handed);
}

TEST_F(MemoryOfCleanFiles, AMemoryNotToTrustIsLeftAsItIsWhileAnotherRunHoldsItsLock) {
    // Settled before the clock is set back too.
    fprot::fake::put_file("/c/data/a.txt", "clean\n", {0644, true, fprot::fake::clock() - 3 * day_ns});
    ASSERT_EQ(scan({"C:\\DATA"}).errorlevel, 0);
    fprot::fake::set_clock(fprot::fake::clock() - day_ns);
    const std::optional<std::string> memory = fprot::fake::file_bytes(memory_path);
    const std::optional<std::string> journal = fprot::fake::file_bytes(journal_path);
    ASSERT_TRUE(memory && journal);
    const std::string distrust_line =
        "F-PROT: the memory of clean files is not trusted: the clock is behind its last run; every file is scanned.";
    // The lock is not to be had whole: another run holds it.
    fprot::fake::fail(call::lock, 2, "clean-files.lock");
    const scan_result shared = scan_now({"C:\\DATA"});
    EXPECT_TRUE(says(shared, distrust_line)) << shared.out;
    EXPECT_TRUE(says(shared, summary_of(1, 0))) << shared.out;
    EXPECT_EQ(fprot::fake::file_bytes(memory_path), memory);
    EXPECT_EQ(fprot::fake::file_bytes(journal_path), journal);
    // Alone, a run begins a new memory, which the next one trusts.
    EXPECT_TRUE(says(scan_now({"C:\\DATA"}), distrust_line));
    const scan_result next = scan({"C:\\DATA"});
    EXPECT_EQ(next.out.find("not trusted"), std::string::npos) << next.out;
    EXPECT_TRUE(says(next, summary_of(1, 1))) << next.out;
}

// What a run broken off, a full disk or a damaged sector leaves in the
// journal ahead of the next run's records.
struct damage_case {
    const char* name;
    std::function<std::string(const std::string& record)> bytes;  // given a whole record
};
void PrintTo(const damage_case& c, std::ostream* out) { *out << c.name; }

class JournalDamagedAhead : public MemoryOfCleanFiles, public ::testing::WithParamInterface<damage_case> {};

TEST_P(JournalDamagedAhead, TheRecordsAfterItAreStillFound) {
    fprot::fake::put_file("/c/data/first.txt", "clean\n");
    remember_in_the_journal_only({"C:\\DATA"});
    const std::string record = *fprot::fake::file_bytes(journal_path);
    fprot::fake::rewrite_file(journal_path, GetParam().bytes(record));
    make_files("/c/data/more", 60);
    fprot::fake::fail(call::rename, 1, "clean-files");
    ASSERT_EQ(scan({"C:\\DATA\\MORE"}).errorlevel, 0);
    const std::size_t handed = handed_to_the_engine();
    const scan_result r = scan({"C:\\DATA\\MORE"});
    EXPECT_TRUE(says(r, summary_of(60, 60))) << r.out;
    EXPECT_EQ(handed_to_the_engine(), handed);
}

INSTANTIATE_TEST_SUITE_P(
    Damage, JournalDamagedAhead,
    ::testing::Values(damage_case{"ten stray bytes", [](const std::string&) { return std::string(10, 'x'); }},
                      damage_case{"a record cut short", [](const std::string& r) { return r.substr(0, 40); }},
                      damage_case{"a record with a byte changed",
                                  [](const std::string& r) {
                                      std::string changed = r;
                                      changed[3] ^= 1;
                                      return changed;
                                  }},
                      damage_case{"a whole record after stray bytes",
                                  [](const std::string& r) { return "xyz" + r + "xyz"; }}),
    [](const auto& info) { return case_names::from_words(info.param.name); });

TEST_F(MemoryOfCleanFiles, AFoldThatCannotWriteTheMemoryCutsATornTailOff) {
    make_files("/c/data", 3);
    // The last record is cut short, as on a full disk, and the memory cannot be written.
    fprot::fake::fail(call::append, 3, "clean-files.journal", 30);
    fprot::fake::fail(call::write, 1, "clean-files");
    ASSERT_EQ(scan({"C:\\DATA"}).errorlevel, 0);
    EXPECT_EQ(fprot::fake::file_bytes(journal_path).value_or("").size(), 2 * record_size);
    const scan_result r = scan({"C:\\DATA"});
    EXPECT_TRUE(says(r, summary_of(3, 2))) << r.out;
}

}  // namespace
}  // namespace fake_front_end
