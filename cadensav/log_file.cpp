#include "cadensav/log_file.hpp"

#include "cadensav/run_state.hpp"
#include "cadensav/system_log_entries.hpp"
#include "cadensav/texts.hpp"
#include "screens/screen_kit.hpp"

namespace cadensav {
namespace {

void close_open_file() {
    log_file_state& log = this_run.log_file;
    if (log.open_file) {
        dos::close(*log.open_file);
        log.open_file.reset();
    }
}

// Every end of the run after the attribute was cleared puts it back, so that a
// run that stops before the scanner returns (not due, above all) does not take
// the protection away for good. Silent: the exits have said what they had to.
void put_back_read_only_at_exit() {
    const log_file_state& log = this_run.log_file;
    if (!log.log_was_read_only || log.read_only_put_back) return;
    close_open_file();
    dos::put_back_attributes(log.log_path, log.found_attributes);
}

[[noreturn]] void fail_write() {
    const log_file_state& log = this_run.log_file;
    send_to_system_log(stamp_not_written_entry({this_run.scanner_path, log.log_path}));
    if (log.log_path_given)
        screens::show_message_screen(
            {texts::cannot_open_named_log(log.log_path), texts::contact_line(texts::named_log_contact_indent)},
            short_exit, 201);
    else
        screens::show_message_screen(
            {texts::cannot_open_default_log(log.log_path), texts::contact_line(texts::default_log_contact_indent)},
            short_exit, 201);
    short_exit(201);
}

[[noreturn]] void fail_read(const std::string& log_path) {
    screens::show_message_screen(
        {texts::cannot_open_for_reading(log_path), texts::contact_line(texts::contact_indent)}, exit_routine, 200);
    exit_routine(200);
}

}  // namespace

schedule::log_record read_log_record(const std::string& log_path) {
    log_file_state& log = this_run.log_file;
    schedule::log_record record{};
    log.log_path = log_path;
    log.log_was_read_only = false;
    switch (dos::find_first(log_path)) {
        case dos::find_result::not_found:
            return record;
        case dos::find_result::access_denied:
            // Whether it is there cannot be told: a log that cannot be opened.
            fail_read(log_path);
        case dos::find_result::found:
            break;
    }
    if (const auto found = dos::keep_attributes(log_path); found && dos::is_read_only(log_path).value_or(false)) {
        log.log_was_read_only = true;
        log.found_attributes = *found;
        dos::register_at_exit(put_back_read_only_at_exit);
    }
    if (!dos::set_read_only(log_path, false))
        screens::show_message_screen(
            {texts::cannot_make_read_write(log_path), texts::contact_line(texts::contact_indent)}, exit_routine, 200);
    log.open_file = dos::open_read(log_path);
    if (!log.open_file)
        screens::show_message_screen(
            {texts::cannot_open_for_reading(log_path), texts::contact_line(texts::contact_indent)}, exit_routine, 200);
    dos::read(*log.open_file, record.data(), record.size());
    return record;
}

void write_log_record(const schedule::log_record& record) {
    // The read stream has served its purpose; the file is written anew, and
    // a write that fails leaves the previous record as it was.
    close_open_file();
    if (!dos::replace_file(this_run.log_file.log_path, record.data(), record.size())) fail_write();
}

void reset_log_read_only(int message_indent) {
    log_file_state& log = this_run.log_file;
    if (!log.log_was_read_only) return;
    close_open_file();
    if (dos::put_back_attributes(log.log_path, log.found_attributes))
        log.read_only_put_back = true;
    else
        screens::show_message_screen({texts::cannot_reset_read_only(message_indent)}, screens::continue_run, 0);
}

}  // namespace cadensav
