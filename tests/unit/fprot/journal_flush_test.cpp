// When the journal of clean files goes to the disk, at a clock of the test's own.
#include <gtest/gtest.h>

#include "fprot/journal_flush.hpp"

namespace {

using namespace std::chrono_literals;
using fprot::journal_flush;

TEST(FprotJournalFlush, FlushesAfterASecondOrAfterABatchOfRecordsWhicheverComesFirst) {
    const struct {
        const char* name;
        std::chrono::milliseconds between;  // between two records
        std::size_t records;
        std::size_t flushes;
    } cases[] = {
        {"a record each millisecond for two seconds", 1ms, 2000, 2},
        {"a record each 100 ms for ten seconds", 100ms, 100, 10},
        {"a record each two seconds: each one at once", 2000ms, 5, 5},
        {"10,000 records in no time: a flush a batch", 0ms, 10000, 10000 / journal_flush::most_unflushed},
        {"a few records in no time: none before the end", 0ms, 10, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const journal_flush::clock::time_point start{};
        journal_flush flush(start);
        std::size_t flushes = 0, unflushed = 0, most = 0;
        auto last = start;
        for (std::size_t i = 1; i <= c.records; ++i) {
            const auto now = start + c.between * i;
            ++unflushed;
            if (!flush.appended(now)) continue;
            // No batch waits longer than the longest wait, nor grows past its size.
            EXPECT_LE(now - last, journal_flush::longest_wait + c.between);
            most = std::max(most, unflushed);
            flush.flushed(now);
            ++flushes;
            unflushed = 0;
            last = now;
        }
        EXPECT_EQ(flushes, c.flushes);
        EXPECT_LE(most, journal_flush::most_unflushed);
        EXPECT_EQ(flush.pending(), unflushed != 0);
    }
}

}  // namespace
