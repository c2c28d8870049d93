/*
 * Remembers which files were checked and when, across runs, in a memory file plus a journal of
 * later checks. The constructor takes a shared lock and loads both; plan_rechecks picks old
 * entries to scan again, record adds each check to the map and the journal, and save folds
 * everything into a new memory file. Damaged or doubtful contents are dropped as a whole, with the
 * reason in distrust_. Without a usable folder or journal the map still works, but nothing reaches
 * the disk.
 */
#include "fprot/host/clean_memory.hpp"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "fprot/recheck_share.hpp"

namespace fprot::host {
namespace {

constexpr const char* memory_name = "clean-files";
constexpr const char* new_memory_name = "clean-files.new";
constexpr const char* journal_name = "clean-files.journal";
constexpr const char* lock_name = "clean-files.lock";
constexpr char magic[8] = {'F', 'P', 'R', 'O', 'T', 'M', 'E', '1'};

// A change in the entry's size changes the file format, so it is made to stop the build here.
static_assert(sizeof(memory_entry) == 64, "the memory's entries are written as they are held");

// Takes 40 bytes, the first 32 of which go into the checksum; the entries follow directly.
struct header {
    char magic[8];
    std::uint64_t count;
    std::int64_t last_run_ns;
    std::uint64_t self_tested;
    std::uint64_t checksum;  // of the fields above and every entry
};

struct journal_record {
    memory_entry entry;
    std::uint64_t checksum;  // of the entry
};

// Hashes the header up to its checksum field and then the entries, so h must have its other fields
// set before this is called.
std::uint64_t checksum_of(const header& h, const void* entries, std::size_t bytes) {
    XXH3_state_t state;
    XXH3_64bits_reset(&state);
    XXH3_64bits_update(&state, &h, offsetof(header, checksum));
    XXH3_64bits_update(&state, entries, bytes);
    return XXH3_64bits_digest(&state);
}

// Empty when the open file is a plain one of the user's own that no one
// else may write to.
std::string untrusted_file(int fd) {
    // Looks at the open descriptor, so the answer holds for the very file that is then read.
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return "it is no plain file";
    if (st.st_uid != ::geteuid()) return "another user owns it";
    if ((st.st_mode & 022) != 0) return "others may write to it";
    return {};
}

// Why a name of the folder could not be opened; its last name is never followed.
std::string open_failure() { return errno == ELOOP ? "it is a link" : std::strerror(errno); }

std::string read_all(int fd) {
    std::string bytes;
    char block[65536];
    for (ssize_t n; (n = ::read(fd, block, sizeof block)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        bytes.append(block, static_cast<std::size_t>(n));
    }
    return bytes;
}

// Carries on after short writes and interruptions; false means that part of the data may already
// be in the file.
bool write_all(int fd, const void* data, std::size_t size) {
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, at, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Keeps the later of two checks of one file.
void keep_latest(std::unordered_map<file_key, memory_entry, file_key_hash>& into, const memory_entry& e) {
    // emplace leaves an existing entry alone, so the times are compared just for a key already
    // there. On equal times the one already held stays, which makes reading a record twice
    // harmless.
    auto [at, added] = into.emplace(e.key, e);
    if (!added && at->second.checked_ns < e.checked_ns) at->second = e;
}

}  // namespace

clean_memory::clean_memory(dos::host::owned_fd folder, std::int64_t now_ns)
    : folder_(std::move(folder)), now_ns_(now_ns) {
    if (!folder_) return;
    // The shared lock is held for the object's lifetime: runs can work side by side, while save
    // needs the lock for itself.
    lock_.reset(::openat(folder_.get(), lock_name, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!lock_ || ::flock(lock_.get(), LOCK_SH) != 0) {
        distrust_ = "its lock: " + open_failure();
        // Giving up the folder makes save return early, and no journal gets opened, so this run
        // works from memory alone.
        folder_.reset();
        return;
    }
    load();
    if (distrust_.empty()) return;
    // Nothing of it is kept: a new memory begins with this run.
    entries_.clear();
    previous_run_ns_ = 0;
    self_tested_ = 0;
    ::unlinkat(folder_.get(), memory_name, 0);
    ::unlinkat(folder_.get(), journal_name, 0);
    // O_EXCL makes sure that the journal is a new, empty file, not one that reappeared after the
    // unlink.
    journal_.reset(
        ::openat(folder_.get(), journal_name, O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
}

// Reads the memory file first and the journal second, so that later checks replace older ones. It
// may stop with entries half loaded; distrust_ then tells the constructor to clear them.
void clean_memory::load() {
    dos::host::owned_fd memory(::openat(folder_.get(), memory_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (memory) {
        if (const std::string why = untrusted_file(memory.get()); !why.empty()) {
            distrust_ = why;
            return;
        }
        const std::string bytes = read_all(memory.get());
        header h{};
        // The header must be there in full before its fields can be read.
        if (bytes.size() < sizeof h) {
            distrust_ = "it is cut short";
            return;
        }
        std::memcpy(&h, bytes.data(), sizeof h);
        const std::size_t body = bytes.size() - sizeof h;
        // The size must fit the count exactly: two entries need 40 + 128 bytes, so body is 128.
        // The checksum then covers damage that leaves the size alone.
        if (std::memcmp(h.magic, magic, sizeof magic) != 0 || body != h.count * sizeof(memory_entry) ||
            checksum_of(h, bytes.data() + sizeof h, body) != h.checksum) {
            distrust_ = "it is damaged";
            return;
        }
        // Ages are differences from now_ns_, so a time in the future would make an old check look
        // fresh.
        if (h.last_run_ns > now_ns_) {
            distrust_ = "the clock is behind its last run";
            return;
        }
        previous_run_ns_ = h.last_run_ns;
        self_tested_ = h.self_tested;
        entries_.reserve(h.count);
        for (std::size_t i = 0; i < h.count; ++i) {
            memory_entry e;
            std::memcpy(&e, bytes.data() + sizeof h + i * sizeof e, sizeof e);
            entries_.emplace(e.key, e);
        }
    } else if (errno != ENOENT) {
        distrust_ = open_failure();
        return;
    }
    // Opened for both reading and writing because this descriptor is read here, appended to by
    // record and emptied by save. O_APPEND puts writes at the end wherever reading has left the
    // position.
    journal_.reset(::openat(folder_.get(), journal_name, O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!journal_) {
        distrust_ = "its journal: " + open_failure();
        return;
    }
    if (const std::string why = untrusted_file(journal_.get()); !why.empty()) {
        distrust_ = "its journal: " + why;
        return;
    }
    read_journal(entries_);
    for (const auto& [key, e] : entries_) {
        if (e.checked_ns > now_ns_) {
            distrust_ = "the clock is behind its last check";
            return;
        }
        // A run broken off before it folded its journal in was the previous one.
        previous_run_ns_ = std::max(previous_run_ns_, e.checked_ns);
    }
}

// Records cut short or damaged (a run ended mid-write, power lost) are passed over.
void clean_memory::read_journal(std::unordered_map<file_key, memory_entry, file_key_hash>& into) const {
    if (::lseek(journal_.get(), 0, SEEK_SET) != 0) return;
    const std::string bytes = read_all(journal_.get());
    // A cut-off tail is left alone: with 72-byte records, 200 bytes give those at 0 and 72, and
    // the last 56 are not looked at.
    for (std::size_t at = 0; at + sizeof(journal_record) <= bytes.size(); at += sizeof(journal_record)) {
        journal_record r;
        std::memcpy(&r, bytes.data() + at, sizeof r);
        if (XXH3_64bits(&r.entry, sizeof r.entry) == r.checksum) keep_latest(into, r.entry);
    }
}

const memory_entry* clean_memory::find(const file_key& key) const {
    const auto at = entries_.find(key);
    return at == entries_.end() ? nullptr : &at->second;
}

// Entries at least period_ns old are all due, and a period of zero or less makes everything due.
// If they are fewer than this run's share, the oldest of the others fill it up: with 100 entries,
// 4 due and a share of 10, 6 more are taken.
void clean_memory::plan_rechecks(std::int64_t period_ns) {
    std::vector<std::pair<std::int64_t, file_key>> by_age;
    by_age.reserve(entries_.size());
    for (const auto& [key, e] : entries_) {
        if (period_ns <= 0 || e.checked_ns <= now_ns_ - period_ns)
            rechecks_.insert(key);
        else
            by_age.emplace_back(e.checked_ns, key);
    }
    const std::size_t share =
        std::min(by_age.size(), recheck_share(entries_.size(), now_ns_ - previous_run_ns_, period_ns));
    // Tested before subtracting, since the unsigned difference would wrap when more are due than
    // the share asks for.
    std::size_t more = share > rechecks_.size() ? share - rechecks_.size() : 0;
    more = std::min(more, by_age.size());
    // Equal times are ordered by key, so the choice between them doesn't hang on the map's order.
    const auto older = [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second.low < b.second.low;
    };
    // Moves the oldest ones to the front without sorting the rest, which is enough for picking
    // them.
    std::nth_element(by_age.begin(), by_age.begin() + static_cast<std::ptrdiff_t>(more), by_age.end(), older);
    for (std::size_t i = 0; i < more; ++i) rechecks_.insert(by_age[i].second);
}

// The map is updated even without a journal, so find sees the check during this run. A record is
// appended at once, so that a run broken off later loses little.
void clean_memory::record(const memory_entry& e) {
    entries_[e.key] = e;
    confirmed_.insert(e.key);
    recorded_.insert(e.key);
    if (!journal_) return;
    const journal_record r{e, XXH3_64bits(&e, sizeof e)};
    // Syncing every record would be slow, so the disk is made to catch up just when appended()
    // asks for it.
    if (write_all(journal_.get(), &r, sizeof r) && flush_.appended()) flush_journal();
}

void clean_memory::flush_journal() {
    ::fdatasync(journal_.get());
    flush_.flushed();
}

// Folds map and journal into a new memory file, and empties the journal last.
void clean_memory::save() {
    if (!folder_ || !journal_) return;
    // Left to a later run to fold in, it stays on the disk meanwhile.
    if (flush_.pending()) flush_journal();
    // Doesn't wait while another run holds the lock; the records stay in the journal for a later
    // save.
    if (::flock(lock_.get(), LOCK_EX | LOCK_NB) != 0) return;
    // What other runs appended meanwhile is in the journal.
    read_journal(entries_);
    std::vector<memory_entry> kept;
    kept.reserve(entries_.size());
    for (const auto& [key, e] : entries_) {
        // An entry is gone when its folder was finished, this run didn't confirm it and its check
        // is older than this run's time. The last condition spares what a run beside this one has
        // just recorded.
        const bool gone = done_folders_.count(e.folder) != 0 && confirmed_.count(key) == 0 && e.checked_ns < now_ns_;
        const bool forgotten = forget_recorded_ && recorded_.count(key) != 0;
        if (!gone && !forgotten) kept.push_back(e);
    }
    header h{};
    std::memcpy(h.magic, magic, sizeof magic);
    h.count = kept.size();
    h.last_run_ns = now_ns_;
    h.self_tested = self_tested_;
    h.checksum = checksum_of(h, kept.data(), kept.size() * sizeof(memory_entry));
    ::unlinkat(folder_.get(), new_memory_name, 0);
    // The old leftover was unlinked above, so O_EXCL succeeds unless something has made the name
    // again.
    dos::host::owned_fd out(
        ::openat(folder_.get(), new_memory_name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    // Contents must be on the disk before the rename, or a power loss could leave the real name on
    // an incomplete file.
    const bool written = out && write_all(out.get(), &h, sizeof h) &&
                         write_all(out.get(), kept.data(), kept.size() * sizeof(memory_entry)) &&
                         ::fdatasync(out.get()) == 0 && out.close();
    // The rename swaps the file in one step, and the journal is emptied just after it succeeds. A
    // stop between the two leaves records that are in both, which keep_latest absorbs on the next
    // load.
    if (written && ::renameat(folder_.get(), new_memory_name, folder_.get(), memory_name) == 0)
        ::ftruncate(journal_.get(), 0);
    else
        ::unlinkat(folder_.get(), new_memory_name, 0);
    ::flock(lock_.get(), LOCK_SH);
}

}  // namespace fprot::host
