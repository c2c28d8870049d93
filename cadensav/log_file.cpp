#include "cadensav/log_file.hpp"

#include <optional>
#include <vector>

#include "cadensav/texts.hpp"
#include "platform/dos.hpp"
#include "screens/screen_kit.hpp"

namespace cadensav {
namespace {

// What the put-back of the attribute needs, at the exit-time list or after
// the scan, and the read stream it closes first. The exit-time list calls its
// functions without arguments, so this stays here, written by this file alone,
// and is the only record of whether the log was read-only.
struct kept_for_exit {
    dos::kept_file read_stream;
    std::string log_path;
    dos::kept_attributes found_attributes{};  // as found, when read-only: what the run puts back
    bool put_back_pending = false;
};
kept_for_exit kept;

void close_read_stream() { kept.read_stream.reset(); }

// Every end of the run after the attribute was cleared puts it back, so that a
// run that stops before the scanner returns (not due, above all) does not take
// the protection away for good. Silent: the exits have said what they had to.
void put_back_read_only_at_exit() {
    if (!kept.put_back_pending) return;
    close_read_stream();
    dos::put_back_attributes(kept.log_path, kept.found_attributes);
}

run_end read_failure_end(std::string line) {
    return message_screen_end(exit_form::full, 200, {std::move(line), texts::contact_line(texts::contact_indent)});
}

run_end write_failure_end(const log_file& log) {
    if (log.log_path_given)
        return message_screen_end(
            exit_form::short_form, 201,
            {texts::cannot_open_named_log(log.log_path), texts::contact_line(texts::named_log_contact_indent)});
    return message_screen_end(
        exit_form::short_form, 201,
        {texts::cannot_open_default_log(log.log_path), texts::contact_line(texts::default_log_contact_indent)});
}

}  // namespace

outcome<log_reading> read_log_record(const std::string& log_path, bool log_path_given) {
    kept = {};
    log_reading reading{{}, {log_path, log_path_given}};
    switch (dos::find_first(log_path)) {
        case dos::find_result::not_found:
            return reading;
        case dos::find_result::access_denied:
            // Whether it is there cannot be told: a log that cannot be opened.
            return read_failure_end(texts::cannot_open_for_reading(log_path));
        case dos::find_result::found:
            break;
    }
    if (const auto found = dos::keep_attributes(log_path); found && dos::is_read_only(log_path).value_or(false)) {
        kept.log_path = log_path;
        kept.found_attributes = *found;
        kept.put_back_pending = true;
        dos::register_at_exit(put_back_read_only_at_exit);
    }
    if (!dos::set_read_only(log_path, false)) return read_failure_end(texts::cannot_make_read_write(log_path));
    kept.read_stream = dos::kept_file(dos::open_read(log_path));
    if (!kept.read_stream) return read_failure_end(texts::cannot_open_for_reading(log_path));
    dos::read(kept.read_stream.get(), reading.record.data(), reading.record.size());
    return reading;
}

step_end write_log_record(const log_file& log, const scan_paths& paths, const schedule::log_record& record) {
    // The read stream has served its purpose; the file is written anew, and
    // a write that fails leaves the previous record as it was.
    close_read_stream();
    if (dos::replace_file(log.log_path, record.data(), record.size())) return std::nullopt;
    send_to_system_log(stamp_not_written_entry(paths));
    return write_failure_end(log);
}

void reset_log_read_only(const log_file& log, int message_indent) {
    if (!kept.put_back_pending) return;
    close_read_stream();
    if (dos::put_back_attributes(log.log_path, kept.found_attributes)) {
        kept.put_back_pending = false;
        return;
    }
    const std::vector<std::string> lines{texts::cannot_reset_read_only(message_indent)};
    screens::show_message_screen(lines);
}

}  // namespace cadensav
