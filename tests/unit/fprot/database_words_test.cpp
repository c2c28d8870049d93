// What the scan's first line says of its database, on each route.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include "fprot/database_words.hpp"

namespace {

class FprotDatabaseWords : public ::testing::Test {
protected:
    // The build time 1798675200 is midnight UTC at the start of 2026-12-31, so in any zone west of
    // Greenwich the same moment falls on the 30th. The tzset call makes the C library take up the
    // changed TZ.
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
};

// A zero in the facts stands for nothing known: without a version neither version nor date is
// said, and a version without a build time is said alone. Only a count of exactly 1 takes the
// singular.
TEST_F(FprotDatabaseWords, SaySignaturesInThousandsAndTheVersionAndDateWhereThereAreAny) {
    const struct {
        const char* name;
        long long signatures;
        fprot::host::database_facts facts;
        const char* words;
    } cases[] = {
        {"ClamAV's own", 8700000, {27500, 1798675200}, "8,700,000 signatures, version 27500 of 2026-12-31"},
        {"one's own, without a version", 3, {}, "3 signatures"},
        {"one signature", 1, {}, "1 signature"},
        {"none", 0, {}, "0 signatures"},
        {"a version without a build time", 12, {62, 0}, "12 signatures, version 62"},
    };
    for (const auto& c : cases) EXPECT_EQ(fprot::database_words(c.signatures, c.facts), c.words) << c.name;
}

// The answer's parts are divided by slashes: the second gives the version, the third the date,
// whose time of day is dropped. An answer without slashes, or an empty one, has no version to
// give.
TEST_F(FprotDatabaseWords, TakeTheDaemonsVersionAndDateFromItsVersionAnswer) {
    const struct {
        const char* answer;
        const char* words;
    } cases[] = {
        {"ClamAV 1.4.6/27500/Thu Dec 31 09:30:00 2026", "version 27500 of 2026-12-31"},
        {"ClamAV 1.4.6", "without a version"},
        {"", "without a version"},
    };
    for (const auto& c : cases) EXPECT_EQ(fprot::daemon_database_words(c.answer), c.words) << c.answer;
}

}  // namespace
