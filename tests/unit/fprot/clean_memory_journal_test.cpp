// The memory of clean files on the host's own files and locks: a journal
// begun anew, after a memory not to trust, is folded with the checks that
// another run appended to it while the run that began it was at work.
#include "fprot/clean_memory.hpp"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// A folder of the user's own for the memory, removed at the end.
struct memory_folder {
    memory_folder() {
        const char* tmpdir = ::getenv("TMPDIR");
        std::string pattern = std::string(tmpdir != nullptr ? tmpdir : "/tmp") + "/fprot-memory.XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
    }
    ~memory_folder() {
        if (!path.empty()) fs::remove_all(path);
    }
    // Opened anew for each run, as each run opens its cache folder.
    std::optional<fprot::host::folder> open() const {
        fprot::result<fprot::host::folder> opened = fprot::host::open_own_folder(path);
        return opened ? std::optional(std::move(opened.value())) : std::nullopt;
    }
    std::string path;
};

fprot::memory_entry check_of(std::uint64_t file, std::int64_t checked_ns) {
    fprot::memory_entry e;
    e.key = {file, file};
    e.folder = file;
    e.size = 1;
    e.checked_ns = checked_ns;
    return e;
}

TEST(CleanMemoryJournal, ABegunAnewJournalIsFoldedWithTheChecksAnotherRunAppendedMeanwhile) {
    const memory_folder folder;
    ASSERT_FALSE(folder.path.empty());
    std::ofstream(folder.path + "/clean-files") << "damaged";
    const std::int64_t start_ns = fprot::host::now_ns();
    // Alone, the first run distrusts the memory and begins a new journal.
    fprot::clean_memory first(folder.open(), start_ns);
    ASSERT_EQ(first.distrust(), "it is cut short");
    {
        // Another run checks a file while the first is at work, and ends first.
        fprot::clean_memory other(folder.open(), start_ns);
        ASSERT_TRUE(other.distrust().empty()) << other.distrust();
        other.record(check_of(1, start_ns));
        other.save();
    }
    first.record(check_of(2, start_ns));
    first.save();
    // The first run's fold took the journal in whole.
    EXPECT_EQ(fs::file_size(folder.path + "/clean-files.journal"), 0u);
    const fprot::clean_memory next(folder.open(), fprot::host::now_ns());
    ASSERT_TRUE(next.distrust().empty()) << next.distrust();
    EXPECT_NE(next.find({1, 1}), nullptr) << "the other run's check";
    EXPECT_NE(next.find({2, 2}), nullptr) << "the first run's check";
}

}  // namespace
