// What the POSIX implementation's parts share among themselves. Not for the
// programs: they see platform/dos.hpp only.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dos::host {

// A DOS path resolved onto the host: the host path, and whether it named
// something that exists (the names that did not exist are kept as written).
struct resolved {
    std::string path;
    bool exists = false;
    int drive = -1;
    std::vector<std::string> names;  // from the drive's root, host case where found
};

// Maps DOS_DRIVES and finds the current drive and directory. Empty text when
// fine, otherwise why not.
std::string start_drives();

// The DOS form of a host path, when it lies on a drive and converts.
std::optional<std::string> dos_form_of(const std::string& host_path);

// Resolves a DOS path, names matched without regard to case; nothing when the
// drive does not exist or the path holds a name no DOS name may hold.
std::optional<resolved> resolve(std::string_view dos_path);

// The host folder of the current drive's current directory: where a program
// that is started now starts.
std::string current_host_folder();

// Forgets what resolve has found: a program that ran may have changed it.
void forget_found_names();

// Hidden or system by the host's marks.
bool is_hidden_or_system(const std::string& host_path);

// The console terminal: start-up, the state around a child program, and the
// restore that every end of the process runs (async-signal-safe).
void start_console();
void flush_output();
void before_child();
void after_child();
void restore_console();

// The console terminal's descriptor, opened on first use; -1 when there is none.
int console_terminal();

// The terminal settings as found, kept once before the first change; and the
// descriptor whose terminal the keyboard comes from (-1 when none).
int keyboard_terminal();
void keep_terminal_settings();
void restore_terminal_settings();

// Switches a console tone off; safe inside a signal handler.
void silence_speaker();

// Installs, once, the handlers that put the console back on a fatal signal:
// called before the first change to the terminal, so that a run that never
// touches one pays nothing for them.
void install_fatal_signal_handlers();

}  // namespace dos::host
