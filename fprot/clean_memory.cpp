#include "fprot/clean_memory.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "fprot/recheck_share.hpp"

namespace fprot {
namespace {

constexpr std::string_view memory_name = "clean-files";
constexpr std::string_view new_memory_name = "clean-files.new";
constexpr std::string_view journal_name = "clean-files.journal";
constexpr std::string_view lock_name = "clean-files.lock";
constexpr char magic[8] = {'F', 'P', 'R', 'O', 'T', 'M', 'E', '1'};
constexpr std::size_t any_size = std::numeric_limits<std::size_t>::max() - 1;

static_assert(sizeof(memory_entry) == 64, "the memory's entries are written as they are held");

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

std::uint64_t checksum_of(const header& h, const void* entries, std::size_t bytes) {
    XXH3_state_t state;
    XXH3_64bits_reset(&state);
    XXH3_64bits_update(&state, &h, offsetof(header, checksum));
    XXH3_64bits_update(&state, entries, bytes);
    return XXH3_64bits_digest(&state);
}

// Whether the open file is a plain one of the user's own that no one else
// may write to.
result<void> trusted_file(const host::open_file& file) {
    if (!file.regular) return failed("it is no plain file");
    if (!file.users_own) return failed("another user owns it");
    if ((file.mode & 022) != 0) return failed("others may write to it");
    return {};
}

// Why a name of the folder could not be opened; its last name is never followed.
std::string open_failure(const failure& f) { return f.what == failure::kind::link ? "it is a link" : f.why; }

// Keeps the later of two checks of one file.
void keep_latest(std::unordered_map<file_key, memory_entry, file_key_hash>& into, const memory_entry& e) {
    auto [at, added] = into.emplace(e.key, e);
    if (!added && at->second.checked_ns < e.checked_ns) at->second = e;
}

}  // namespace

clean_memory::clean_memory(std::optional<host::folder> folder, std::int64_t start_ns)
    : folder_(std::move(folder)), now_ns_(start_ns) {
    if (!folder_) return;
    result<host::open_file> lock = host::open_in(*folder_, lock_name, host::opening::lock);
    const result<void> held = lock ? host::lock(lock->fd, host::lock_kind::shared) : result<void>(lock.fault());
    if (!held) {
        distrust_ = "its lock: " + open_failure(held.fault());
        folder_.reset();
        return;
    }
    lock_ = std::move(lock->fd);
    load();
    if (distrust_.empty()) return;
    // Nothing of it is kept: a new memory begins with this run.
    entries_.clear();
    previous_run_ns_ = 0;
    self_tested_ = 0;
    journal_ = host::handle();
    begin_anew();
}

// The files of a memory not to trust removed and a new journal begun, only
// while no other run holds the lock: one at work may be appending its checks.
// Otherwise this run keeps none, and a later one begins anew.
void clean_memory::begin_anew() {
    const bool alone = static_cast<bool>(host::lock(lock_, host::lock_kind::exclusive_now));
    if (alone) {
        host::remove_in(*folder_, memory_name);
        host::remove_in(*folder_, journal_name);
        result<host::open_file> journal = host::open_in(*folder_, journal_name, host::opening::append_new);
        if (journal) journal_ = std::move(journal->fd);
    }
    // A lock that could not be made whole is given up by the host: taken shared again.
    (void)host::lock(lock_, host::lock_kind::shared);
}

void clean_memory::load() {
    const result<host::open_file> memory = host::open_in(*folder_, memory_name, host::opening::read);
    if (memory) {
        load_memory(memory.value());
        if (!distrust_.empty()) return;
    } else if (!memory.is(failure::kind::absent)) {
        distrust_ = open_failure(memory.fault());
        return;
    }
    result<host::open_file> journal = host::open_in(*folder_, journal_name, host::opening::append);
    if (!journal) {
        distrust_ = "its journal: " + open_failure(journal.fault());
        return;
    }
    if (const result<void> trusted = trusted_file(journal.value()); !trusted) {
        distrust_ = "its journal: " + trusted.why();
        return;
    }
    journal_ = std::move(journal->fd);
    read_journal(entries_);
    std::int64_t last_check_ns = 0;
    for (const auto& [key, e] : entries_) last_check_ns = std::max(last_check_ns, e.checked_ns);
    // The clock read now, after what the memory holds was read under the lock:
    // a run at work meanwhile checked its files before this reading, and
    // only a clock set back sees a time after it.
    const std::int64_t clock_ns = host::now_ns();
    if (last_run_ns_ > clock_ns)
        distrust_ = "the clock is behind its last run";
    else if (last_check_ns > clock_ns)
        distrust_ = "the clock is behind its last check";
    // A run broken off before it folded its journal in was the previous one.
    previous_run_ns_ = std::max(last_run_ns_, last_check_ns);
}

void clean_memory::load_memory(const host::open_file& memory) {
    if (const result<void> trusted = trusted_file(memory); !trusted) {
        distrust_ = trusted.why();
        return;
    }
    const result<std::string> read = host::read_whole(memory.fd, any_size);
    const std::string bytes = read ? read.value() : std::string();
    header h{};
    if (bytes.size() < sizeof h) {
        distrust_ = "it is cut short";
        return;
    }
    std::memcpy(&h, bytes.data(), sizeof h);
    const std::size_t body = bytes.size() - sizeof h;
    if (std::memcmp(h.magic, magic, sizeof magic) != 0 || body != h.count * sizeof(memory_entry) ||
        checksum_of(h, bytes.data() + sizeof h, body) != h.checksum) {
        distrust_ = "it is damaged";
        return;
    }
    last_run_ns_ = h.last_run_ns;
    self_tested_ = h.self_tested;
    entries_.reserve(h.count);
    for (std::size_t i = 0; i < h.count; ++i) {
        memory_entry e;
        std::memcpy(&e, bytes.data() + sizeof h + i * sizeof e, sizeof e);
        entries_.emplace(e.key, e);
    }
}

// Records cut short or damaged (a run ended mid-write, power lost, a full
// disk) are passed over: where a record's checksum does not match, the next
// whole one is sought byte by byte, so that the records other runs appended
// after it are still found. Returns the length up to the end of its last
// whole record; nothing when it could not be read.
std::optional<std::size_t> clean_memory::read_journal(
    std::unordered_map<file_key, memory_entry, file_key_hash>& into) const {
    const result<std::string> read = host::read_whole(journal_, any_size);
    if (!read) return std::nullopt;
    const std::string& bytes = read.value();
    std::size_t whole_end = 0;
    for (std::size_t at = 0; at + sizeof(journal_record) <= bytes.size();) {
        journal_record r;
        std::memcpy(&r, bytes.data() + at, sizeof r);
        if (XXH3_64bits(&r.entry, sizeof r.entry) != r.checksum) {
            ++at;
            continue;
        }
        keep_latest(into, r.entry);
        at += sizeof r;
        whole_end = at;
    }
    return whole_end;
}

const memory_entry* clean_memory::find(const file_key& key) const {
    const auto at = entries_.find(key);
    return at == entries_.end() ? nullptr : &at->second;
}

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
    std::size_t more = share > rechecks_.size() ? share - rechecks_.size() : 0;
    more = std::min(more, by_age.size());
    const auto older = [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second.low < b.second.low;
    };
    std::nth_element(by_age.begin(), by_age.begin() + static_cast<std::ptrdiff_t>(more), by_age.end(), older);
    for (std::size_t i = 0; i < more; ++i) rechecks_.insert(by_age[i].second);
}

void clean_memory::record(const memory_entry& e) {
    entries_[e.key] = e;
    confirmed_.insert(e.key);
    recorded_.insert(e.key);
    if (!journal_) return;
    const journal_record r{e, XXH3_64bits(&e, sizeof e)};
    if (host::append(journal_, std::string_view(reinterpret_cast<const char*>(&r), sizeof r)) && flush_.appended())
        flush_journal();
}

void clean_memory::flush_journal() {
    (void)host::sync(journal_);
    flush_.flushed();
}

void clean_memory::save() {
    if (!folder_ || !journal_) return;
    // Left to a later run to fold in, it stays on the disk meanwhile.
    if (flush_.pending()) flush_journal();
    if (!host::lock(lock_, host::lock_kind::exclusive_now)) return;
    // What other runs appended meanwhile is in the journal.
    const std::optional<std::size_t> whole_end = read_journal(entries_);
    // The header's place first, the entries kept after it, then the header.
    std::string bytes(sizeof(header), '\0');
    bytes.reserve(sizeof(header) + entries_.size() * sizeof(memory_entry));
    std::uint64_t count = 0;
    for (const auto& [key, e] : entries_) {
        const bool gone = done_folders_.count(e.folder) != 0 && confirmed_.count(key) == 0 && e.checked_ns < now_ns_;
        const bool forgotten = forget_recorded_ && recorded_.count(key) != 0;
        if (gone || forgotten) continue;
        bytes.append(reinterpret_cast<const char*>(&e), sizeof e);
        ++count;
    }
    header h{};
    std::memcpy(h.magic, magic, sizeof magic);
    h.count = count;
    h.last_run_ns = now_ns_;
    h.self_tested = self_tested_;
    h.checksum = checksum_of(h, bytes.data() + sizeof h, bytes.size() - sizeof h);
    std::memcpy(bytes.data(), &h, sizeof h);
    // Folded, the journal begins anew; else a torn tail goes, so that the
    // next record appended is whole from where the last one ends.
    if (host::write_anew(*folder_, {memory_name, new_memory_name, 0600}, bytes))
        (void)host::cut(journal_, 0);
    else if (whole_end)
        (void)host::cut(journal_, *whole_end);
    (void)host::lock(lock_, host::lock_kind::shared);
}

}  // namespace fprot
