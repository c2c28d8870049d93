// A machine in memory behind platform/dos.hpp, for tests that drive the
// programs' steps without a host: drives and folders, files with their
// attributes, the clock, typed keys, the screen's cells and the output
// streams, a scanner that answers as told, and calls that fail when told.
// Linked in place of a host's implementation (the platform_fake library).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.hpp"

namespace dos::fake {

// The attribute bits, as the PC keeps them.
inline constexpr std::uint32_t read_only = 0x01;
inline constexpr std::uint32_t hidden = 0x02;
inline constexpr std::uint32_t system = 0x04;
inline constexpr std::uint32_t archive = 0x20;

// A machine as after boot: drive C: only, its root current, no files, the
// clock at 1 January 2000 midnight, no keys, a blank screen, the exit-time
// list, the system log and every planted fault gone.
void reset();

void add_drive(int drive);  // 0 = A
void make_folder(std::string_view path);
// A file with these bytes and attributes, made or made anew; owner is the
// user the host says owns it, which a file written anew must keep.
void put_file(std::string_view path, std::string bytes, std::uint32_t attributes = archive, int owner = 0);
// A device: written to, never read back.
void put_device(std::string_view path);

struct file_state {
    std::string bytes;
    std::uint32_t attributes = archive;
    int owner = 0;
};
std::optional<file_state> file_at(std::string_view path);
// The names in a folder, in byte order, folders and files alike.
std::vector<std::string> names_in(std::string_view folder);

void set_clock(date day, time_of_day time);
void type_keys(std::string_view codes);

// The screen's row (1-25) as its characters, trailing blanks dropped; what
// each stream was given, in order.
std::string screen_row(int row);
const std::string& written_stdout();
const std::string& written_stderr();

struct log_entry {
    std::string ident;
    log_priority priority;
    std::string text;
};
const std::vector<log_entry>& system_log_entries();

// What run_program does: given the path and the words, the result run_program
// gives back. By default no program is found (-1).
using program = std::function<int(std::string_view path, const std::vector<word>& arguments)>;
void set_program(program run);

// Runs the exit-time list as end_process would, and empties it.
void run_exit_list();

// The calls a fault can be planted in: each counts from 1 after reset.
enum class call {
    create,          // a new file made (the file beside, or one written in place)
    write,           // bytes written to an open file
    read,            // bytes read from an open file
    cut,             // a file's length set
    sync,            // an open file's bytes put on the disk, or a folder after a rename in it
    rename,          // a file given another's name
    remove,          // a file removed
    set_attributes,  // a file's attributes or owner set
};
// The number-th call of the kind fails. A write that fails still writes its
// first `bytes`; a read that fails gives only its first `bytes` (a short
// read); the other calls change nothing.
void fail(call kind, int number = 1, std::size_t bytes = 0);
// How many calls of the kind were made since reset.
int calls(call kind);

}  // namespace dos::fake
