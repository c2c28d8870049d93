// The syntax of DOS paths, without the host: which drive a path names and which
// names lead from that drive's root to the place it means.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dos::path {

struct drive_and_rest {
    int drive;              // 0 = A; -1 when the path names no drive
    std::string_view rest;  // what follows the "X:"
};

// Takes a leading "X:" off the path.
drive_and_rest split_drive(std::string_view path);

// The names from the drive's root to the place that rest names: from the root
// when rest begins with a separator, otherwise from base (the drive's current
// directory). "\" and "/" both separate, doubled separators collapse, "." stays
// and ".." goes up, but never above the root. Nothing when a name holds a
// character no DOS name may hold (wildcards, controls, a colon).
std::optional<std::vector<std::string>> resolve(const std::vector<std::string>& base, std::string_view rest);

// The files a program path may name, in the order they are tried: a name
// without extension bare, then with ".COM", then with ".EXE"; a name with one
// as it is.
std::vector<std::string> program_file_candidates(std::string_view dos_path);

// The full DOS form of a directory: "C:\" and the names joined by "\".
std::string directory_text(int drive, const std::vector<std::string>& names);

// The path as DOS writes it, for showing: every "/" a "\", doubled
// separators collapsed ("C:/FPROT\\F-PROT" is "C:\FPROT\F-PROT").
std::string with_backslashes(std::string_view path);

// Letters a to z become A to Z; every other byte stays as it is, as DOS
// compares names.
std::string upper_case(std::string_view text);

}  // namespace dos::path
