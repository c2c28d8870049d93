// The memory of clean files: for each file the engine last found clean and
// scanned whole, what identifies its content without reading it, the
// database it was checked with, and when. It lives in the user's cache
// folder as "clean-files" (the memory, with a checksum) and "clean-files.journal"
// (each check appended as it is made, each record with its own checksum, so
// that a run broken off by any means keeps what it finished and the records
// after a torn or damaged one are still found; flushed to the
// disk in batches, so that power lost loses only the last moments), both
// mode 0600; the journal is folded into the memory at the end of a run.
// Every run holds a shared lock on "clean-files.lock" while it appends; the
// folding takes it whole, and is left to a later run while another one is at
// work, so that neither loses the other's checks. All of it through the
// front end's host (fprot/host.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "fprot/host.hpp"
#include "fprot/journal_flush.hpp"

namespace fprot {

using host::file_key;

struct file_key_hash {
    std::size_t operator()(const file_key& k) const { return static_cast<std::size_t>(k.low ^ (k.high * 31)); }
};

struct memory_entry {
    file_key key;
    std::uint64_t folder = 0;  // the folder it was found in, by file system and inode
    std::int64_t size = 0, mtime_ns = 0, ctime_ns = 0;
    std::uint64_t database = 0;
    std::int64_t checked_ns = 0;  // wall time of the check
};

class clean_memory {
public:
    // Loads the memory in the folder (none: no memory is kept) for a run
    // that started at start_ns; one that cannot be trusted (damaged, short,
    // of another owner, writable by others, or holding a time past the
    // clock as read after it) is ignored whole and its reason left in
    // distrust().
    clean_memory(std::optional<host::folder> folder, std::int64_t start_ns);

    const memory_entry* find(const file_key& key) const;
    // Chooses the files to check again although unchanged: those checked
    // longer than the period ago, and the longest-unchecked share of the rest.
    void plan_rechecks(std::int64_t period_ns);
    bool due(const file_key& key) const { return rechecks_.count(key) != 0; }
    // Checked by this run (under another of its names, for a file with several).
    bool checked_this_run(const file_key& key) const { return recorded_.count(key) != 0; }

    // A file found unchanged, or checked now (appended to the journal).
    void confirm(const file_key& key) { confirmed_.insert(key); }
    void record(const memory_entry& e);
    // The database changed while the run went on: which one checked each
    // file is not known, so none of the run's checks is kept.
    void forget_this_runs_checks() { forget_recorded_ = true; }
    // A folder walked to its end: entries of files not met in it go.
    void folder_done(std::uint64_t folder) { done_folders_.insert(folder); }

    // The database of the last run whose self-test passed (0: none).
    std::uint64_t self_tested_database() const { return self_tested_; }
    void self_test_passed(std::uint64_t database) { self_tested_ = database; }

    // Folds the journal into the memory, unless another run is at work.
    void save();

    const std::string& distrust() const { return distrust_; }
    bool usable() const { return folder_.has_value(); }

private:
    void load();
    void begin_anew();
    void load_memory(const host::open_file& memory);
    std::optional<std::size_t> read_journal(std::unordered_map<file_key, memory_entry, file_key_hash>& into) const;
    void flush_journal();

    std::optional<host::folder> folder_;
    host::handle lock_, journal_;
    std::int64_t now_ns_;
    std::int64_t last_run_ns_ = 0;  // of the memory as folded
    std::int64_t previous_run_ns_ = 0;
    std::uint64_t self_tested_ = 0;
    std::unordered_map<file_key, memory_entry, file_key_hash> entries_;
    std::unordered_set<file_key, file_key_hash> rechecks_, confirmed_, recorded_;
    bool forget_recorded_ = false;
    std::unordered_set<std::uint64_t> done_folders_;
    std::string distrust_;
    journal_flush flush_;
};

}  // namespace fprot
