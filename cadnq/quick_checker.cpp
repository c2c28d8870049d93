#include "cadnq/quick_checker.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "cadnq/texts.hpp"
#include "platform/dos.hpp"
#include "platform/pc_state.hpp"
#include "schedule/due_verdict.hpp"
#include "schedule/log_record.hpp"
#include "schedule/quick_interval.hpp"
#include "schedule/read_clock.hpp"

namespace cadnq {
namespace {

// How a check ends: the lines for standard output, then the errorlevel.
struct check_end {
    std::vector<std::string_view> lines;
    int errorlevel;
};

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

// The check itself, after the start: the parameters, the log, the verdict.
check_end check(const std::vector<std::string>& words) {
    // A missing interval parameter is answered like an invalid one.
    if (words.size() < 3) return {{}, 1};
    const auto interval = schedule::parse_quick_interval(words[2]);
    if (!interval) return {{}, 1};

    const auto record = read_last_log_record(words[1]);
    if (!record) return {{texts::message_bar, texts::log_not_found, texts::scanning_needed}, 1};
    const schedule::scan_stamp stamp = schedule::decode_log_record(*record);

    switch (schedule::quick_check_verdict(*interval, stamp, schedule::read_clock())) {
        case schedule::quick_verdict::not_due_by_date:
            return {{texts::message_bar, texts::not_exceeded_by_date, texts::no_scanning_needed}, 0};
        case schedule::quick_verdict::not_due_by_time:
            return {{texts::not_exceeded_by_time}, 0};
        case schedule::quick_verdict::future_stamp:
            return {{}, 1};
        case schedule::quick_verdict::due:
            break;
    }
    return {{texts::message_bar, texts::exceeded, texts::scanning_needed}, 1};
}

}  // namespace

// Every end puts the BREAK setting back as found.
void run(int argc, char** argv) {
    const std::string why = dos::start(argc, argv);
    const bool saved_break = dos::pc_state::break_setting_at_start();
    dos::pc_state::switch_break_off();
    dos::write_stderr(texts::banner);
    check_end end{{}, 1};
    if (why.empty())
        end = check(dos::texts_of(dos::command_words()));
    else
        dos::write_stderr("CADNQ: " + why + "\n");
    for (std::string_view line : end.lines) dos::write_stdout(line);
    dos::pc_state::put_back_break_setting(saved_break);
    dos::end_process(end.errorlevel);
}

}  // namespace cadnq
