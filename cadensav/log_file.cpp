#include "cadensav/log_file.hpp"

#include "cadensav/run_state.hpp"
#include "screens/screen_kit.hpp"

namespace cadensav {
namespace {

void close_open_file() {
    if (log_file.open_file) {
        dos::close(*log_file.open_file);
        log_file.open_file.reset();
    }
}

// Every end of the run after the attribute was cleared puts it back, so that a
// run that stops before the scanner returns (not due, above all) does not take
// the protection away for good. Silent: the exits have said what they had to.
void put_back_read_only_at_exit() {
    if (!log_file.log_was_read_only || log_file.read_only_put_back) return;
    close_open_file();
    dos::set_read_only(log_file.log_path, true);
}

[[noreturn]] void fail_write() {
    if (log_file.log_path_given)
        screens::show_message_screen(
            {"          Cannot open the Log File " + log_file.log_path + "\n",
             "                       Please contact your PC or LAN Manager.\n"},
            short_exit, 201);
    else
        screens::show_message_screen(
            {"          Can not open the Log File " + log_file.log_path + "\n",
             "                        Please contact your PC or LAN Manager.\n"},
            short_exit, 201);
    short_exit(201);
}

}  // namespace

log_file_state log_file;

schedule::log_record read_log_record(const std::string& log_path) {
    schedule::log_record record{};
    log_file.log_path = log_path;
    log_file.log_was_read_only = false;
    if (!dos::find_first(log_path)) return record;
    if (dos::is_read_only(log_path).value_or(false)) {
        log_file.log_was_read_only = true;
        dos::register_at_exit(put_back_read_only_at_exit);
    }
    if (!dos::set_read_only(log_path, false))
        screens::show_message_screen({"Could not make " + log_path + " a read and write file\n",
                                      "                      Please contact your PC or LAN Manager.\n"},
                                     exit_routine, 200);
    log_file.open_file = dos::open_read(log_path);
    if (!log_file.open_file)
        screens::show_message_screen({" Cannot open the Log File " + log_path + "\n",
                                      "                      Please contact your PC or LAN Manager.\n"},
                                     exit_routine, 200);
    dos::read(*log_file.open_file, record.data(), record.size());
    return record;
}

void write_log_record(const schedule::log_record& record) {
    // The read stream has served its purpose; the file is written anew.
    close_open_file();
    const auto f = dos::create_write(log_file.log_path);
    if (!f) fail_write();
    const bool written = dos::write(*f, record.data(), record.size());
    // Closing is where the host reports data it could not store.
    const bool closed = dos::close(*f);
    if (!written || !closed) fail_write();
}

void reset_log_read_only(std::string_view message_line) {
    if (!log_file.log_was_read_only) return;
    close_open_file();
    if (dos::set_read_only(log_file.log_path, true))
        log_file.read_only_put_back = true;
    else
        screens::show_message_screen({message_line}, screens::continue_run, 0);
}

}  // namespace cadensav
