// The log record's bytes, pinned: fixed stamps and the exact 20 bytes each is
// stored as, kept as data beside the tests. Every other log record test
// computes its expectation from the same scrambling constants as the code,
// so only this table notices a constant that changed, and with it every log
// written before reading back wrong.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "schedule/log_record.hpp"

namespace {

using schedule::log_record;
using schedule::scan_stamp;

struct pinned_record {
    scan_stamp stamp;
    log_record bytes;
    std::string line;
};

bool parse_hex(const std::string& hex, log_record& bytes) {
    if (hex.size() != 2 * bytes.size()) return false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        unsigned value = 0;
        if (std::sscanf(hex.c_str() + 2 * i, "%2x", &value) != 1) return false;
        bytes[i] = static_cast<uint8_t>(value);
    }
    return true;
}

std::vector<pinned_record> load_pinned_records() {
    std::ifstream in(SUITE_TEST_DATA_DIR "/log_records.txt");
    std::vector<pinned_record> records;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        pinned_record r{};
        std::string hex;
        fields >> r.stamp.year >> r.stamp.day_of_year >> r.stamp.hour >> r.stamp.minute >> r.stamp.second >> hex;
        EXPECT_TRUE(fields && parse_hex(hex, r.bytes)) << "malformed line: " << line;
        r.line = line;
        records.push_back(r);
    }
    return records;
}

std::string hex_of(const log_record& bytes) {
    std::string hex;
    char two[3];
    for (uint8_t b : bytes) {
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    return hex;
}

TEST(LogRecordFormat, EachPinnedStampEncodesToItsBytes) {
    const auto records = load_pinned_records();
    ASSERT_GE(records.size(), 10u) << "the table " SUITE_TEST_DATA_DIR "/log_records.txt is missing or short";
    for (const pinned_record& r : records)
        EXPECT_EQ(hex_of(schedule::encode_log_record(r.stamp)), hex_of(r.bytes)) << r.line;
}

TEST(LogRecordFormat, EachPinnedRecordDecodesToItsStamp) {
    const auto records = load_pinned_records();
    ASSERT_GE(records.size(), 10u);
    for (const pinned_record& r : records) {
        const scan_stamp s = schedule::decode_log_record(r.bytes);
        EXPECT_EQ(s.year, r.stamp.year) << r.line;
        EXPECT_EQ(s.day_of_year, r.stamp.day_of_year) << r.line;
        EXPECT_EQ(s.hour, r.stamp.hour) << r.line;
        EXPECT_EQ(s.minute, r.stamp.minute) << r.line;
        EXPECT_EQ(s.second, r.stamp.second) << r.line;
    }
}

}  // namespace
