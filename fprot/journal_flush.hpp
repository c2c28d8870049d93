// When the journal of clean files goes to the disk: at most a second, or a
// few thousand checks, after the last time it went, and at the end of the
// run. A run that loses power keeps every check but those of its last
// moments, without paying for a flush at every file.
#pragma once

#include <chrono>
#include <cstddef>

namespace fprot {

class journal_flush {
public:
    using clock = std::chrono::steady_clock;
    static constexpr std::size_t most_unflushed = 4096;
    static constexpr std::chrono::milliseconds longest_wait{1000};

    explicit journal_flush(clock::time_point start = clock::now()) : last_(start) {}

    // One more record appended; true when the journal is to be flushed now.
    bool appended(clock::time_point now = clock::now());
    // The journal went to the disk.
    void flushed(clock::time_point now = clock::now());
    // Records appended since the last flush (the end of the run flushes them).
    bool pending() const { return unflushed_ != 0; }

private:
    clock::time_point last_;
    std::size_t unflushed_ = 0;
};

}  // namespace fprot
