// The fake machine's state, shared by its files.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.hpp"
#include "platform/fake/machine.hpp"
#include "platform/screen_model.hpp"

namespace dos::fake {

inline constexpr std::uint32_t directory = 0x10;

// A folder, a file or a device, under its full upper-case DOS path.
struct node {
    enum class kind { folder, file, device } what = kind::file;
    file_state file;
};

struct open_file {
    std::string key;
    std::size_t position = 0;
};

struct planted {
    int number = 0;  // the call that fails, from 1; 0: none
    std::size_t bytes = 0;
    int made = 0;
};

inline constexpr int call_kinds = static_cast<int>(call::set_attributes) + 1;

struct machine {
    std::array<bool, 26> drives{};
    std::array<std::vector<std::string>, 26> current_directories;
    int current_drive = 2;
    std::map<std::string, node> nodes;
    std::map<int, open_file> open;
    int next_handle = 5;
    date day{2000, 1, 1};
    time_of_day time{0, 0, 0};
    std::string keys;
    std::size_t keys_read = 0;
    screen::model screen;
    std::string out, err;
    std::vector<log_entry> log;
    program run;
    std::vector<exit_function> exit_list;
    std::array<planted, call_kinds> faults{};
    std::vector<word> words;
    bool break_on = false;
    int new_files = 0;  // names made for files beside
};

machine& the_machine();

// The full upper-case form of a path ("C:\WORK\LOG", "C:\" for a root);
// nothing when it names no drive there is, or no name DOS allows.
std::optional<std::string> key_of(std::string_view path);
// The folder's key of a key that is not a root.
std::string folder_of(const std::string& key);
node* node_at(const std::string& key);

// Counts a call of the kind; true when it is the one planted to fail.
bool fails_now(call kind);
std::size_t fault_bytes(call kind);

// Bytes into a file's content at a position, growing it as needed.
void write_into(std::string& content, std::size_t at, const void* data, std::size_t size);

}  // namespace dos::fake
