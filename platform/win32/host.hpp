// What the Windows implementation's parts share among themselves. Not for the
// programs: they see platform/dos.hpp only.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dos::host {

// ---- Text (text.cpp) ------------------------------------------------------------

// Code page 437 text as the system's UTF-16.
std::wstring wide(std::string_view cp437_text);
// UTF-16 as UTF-8, for redirected streams and the event log.
std::string utf8_of(std::wstring_view text);
// UTF-16 as code page 437; nothing when a character has no code page 437 form.
std::optional<std::string> cp437_of(std::wstring_view text);
// The same for showing: one '?' for each character without a form.
std::string cp437_marking_unknown(std::wstring_view text);
// A word as typed, carried through dos::word: its UTF-16 code units, two
// bytes each, the low one first, and back.
std::string typed_form(std::wstring_view text);
std::wstring from_typed_form(std::string_view units);

// Files are opened sharing read, write and delete, as the PC's compatibility
// mode shared them: a reader never holds up a replacement.
inline constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// ---- Drives and paths (drives.cpp) --------------------------------------------------

inline constexpr int drive_count = 26;

bool drive_exists(int drive);

// What a DOS path names: its drive and the names from the drive's root.
struct dos_place {
    int drive = -1;
    std::vector<std::string> names;
};
// Nothing when the drive does not exist or a name holds what no DOS name may.
std::optional<dos_place> place_of(std::string_view dos_path);
// The system's path of a place: "C:\WORK\F-PROT.!LG".
std::wstring system_path(const dos_place& place);
// Both steps at once; empty when the path names no place.
std::wstring system_path_of(std::string_view dos_path);

// True when the path names a file or folder on a disk, not a device (NUL, CON).
bool is_disk_file(const std::wstring& path);

// The current drive's current directory, as the system's path: where a
// program that is started now starts.
std::wstring current_folder();

// Reads the current drive and the per-drive current directories the system
// keeps. Empty text when fine, otherwise why not.
std::string start_drives();

// ---- The run lock (run_lock.cpp) and what killed runs left (temporary_leftovers.cpp) ----

// When this process asked for the run lock it holds, if it holds the lock of
// the log the path names; nothing otherwise.
std::optional<FILETIME> run_lock_asked_at(std::string_view dos_path);

// Removes beside target (a system path) the hidden files that writes of it
// anew by killed runs left: files of its name pattern, the running user's,
// of one name, last written before the moment. Only for a caller that holds
// the run lock of target.
void remove_left_temporaries(const std::wstring& target, const FILETIME& before);

// ---- Process (process.cpp) ------------------------------------------------------------

void run_exit_functions();
bool process_ending();

// ---- Console (console.cpp) -------------------------------------------------------------

void start_console();
// The console's input handle when standard input is the console, else nothing.
HANDLE console_input();
void flush_output();
// Around a program that runs: the screen model lets go of the console, and the
// console's modes and colours are kept to be put back after.
void before_child();
void after_child();
// Puts the console back as found: modes, colours, cursor. Also from the
// console control handler's thread.
void restore_console();

// ---- Keyboard (keyboard.cpp) -------------------------------------------------------------

// The Ctrl+C ignore flag and input mode as found, put back at the end.
void restore_keyboard();

// ---- Speaker (clock.cpp) ------------------------------------------------------------------

void silence_speaker();

}  // namespace dos::host
