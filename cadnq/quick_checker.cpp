#include "cadnq/quick_checker.hpp"

#include <algorithm>
#include <array>

#include "platform/dos.hpp"
#include "schedule/due_test.hpp"
#include "schedule/log_record.hpp"
#include "schedule/quick_interval.hpp"

namespace cadnq {
namespace {

constexpr std::string_view banner = "\nCADNQ  Version 4.00\n";
constexpr std::string_view message_bar =
    "\xFE\xFE\xFE\xFE  MESSAGE  \xFE\xFE\xFE\xFE  MESSAGE  \xFE\xFE\xFE\xFE  MESSAGE  "
    "\xFE\xFE\xFE\xFE  MESSAGE  \xFE\xFE\xFE\xFE  MESSAGE  \xFE\xFE\xFE\xFE\n";
constexpr std::string_view scanning_needed = "                               Scanning needed.\n";

bool saved_break = false;

// Every exit puts the BREAK setting back as found.
[[noreturn]] void finish(int errorlevel) {
    dos::set_break_setting(saved_break);
    dos::end_process(errorlevel);
}

[[noreturn]] void say_and_finish(std::initializer_list<std::string_view> lines, int errorlevel) {
    for (std::string_view line : lines) dos::write_stdout(line);
    finish(errorlevel);
}

// The last whole 20-byte block of the file; the bytes of a short last block
// land over the front of it, as they always have. Nothing when the file cannot
// be opened. Reading starts at the last whole block the file's length shows,
// so that a long log costs no more than a short one; it goes on in runs of
// whole blocks should the file have grown since.
std::optional<schedule::log_record> read_last_log_record(std::string_view path) {
    const auto f = dos::open_read(path);
    if (!f) return std::nullopt;
    constexpr std::size_t block = std::tuple_size_v<schedule::log_record>;
    static std::array<unsigned char, 204 * block> run;
    schedule::log_record record{};
    std::uint64_t offset = f->size >= block ? (f->size / block - 1) * block : 0;
    for (;;) {
        const std::size_t n = dos::read_at(*f, offset, run.data(), run.size());
        const std::size_t whole = n / block;
        if (whole > 0) std::copy_n(run.data() + (whole - 1) * block, block, record.data());
        std::copy_n(run.data() + whole * block, n % block, record.data());
        if (n < run.size()) return record;
        offset += n;
    }
}

schedule::clock_reading read_clock() {
    const dos::date d = dos::get_date();
    const dos::time_of_day t = dos::get_time();
    return {d.year, d.month, d.day, t.hour, t.minute, t.second};
}

}  // namespace

void run(int argc, char** argv) {
    const std::string why = dos::start(argc, argv);
    saved_break = dos::break_setting();
    dos::set_break_setting(false);
    dos::write_stderr(banner);
    if (!why.empty()) {
        dos::write_stderr("CADNQ: " + why + "\n");
        finish(1);
    }
    const std::vector<std::string> words = dos::texts_of(dos::command_words());
    // A missing interval parameter is answered like an invalid one.
    if (words.size() < 3) finish(1);
    const auto interval = schedule::parse_quick_interval(words[2]);
    if (!interval) finish(1);

    const auto record = read_last_log_record(words[1]);
    if (!record)
        say_and_finish({message_bar, "                           CADNQ Log File not found.\n", scanning_needed}, 1);
    const schedule::scan_stamp stamp = schedule::decode_log_record(*record);

    switch (schedule::quick_check_verdict(*interval, stamp, read_clock())) {
        case schedule::quick_verdict::not_due_by_date:
            say_and_finish({message_bar, "               CADENPRO program Date\\Parameter not exceeded.\n",
                            "                           No Scanning Needed. \n"},
                           0);
        case schedule::quick_verdict::not_due_by_time:
            say_and_finish({"   CADENPRO program Time parameter not exceeded.  No scanning needed.\n"}, 0);
        case schedule::quick_verdict::future_stamp:
            finish(1);
        case schedule::quick_verdict::due:
            break;
    }
    say_and_finish({message_bar, "                      CADNQ Date\\Time Parameter Exceeded.\n", scanning_needed}, 1);
}

}  // namespace cadnq
