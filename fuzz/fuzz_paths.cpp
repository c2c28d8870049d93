// The scheduler's path rules on any text: split_path keeps to its part sizes
// and gives parts that stand in the path as they are; leading blanks and
// upper-casing change the parts as they change the text; a path that
// path_too_long lets through has its drive and whole directory in the parts,
// so a probe looks at the directory named and no other; the default log name
// is the directory, a separator, the scanner's name and ".!LG"; the probe
// directory drops only a closing separator; the probe mode follows its table.
//
// Input: the path, then optionally a line end and the scanner path that the
// default log name takes its name from.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cadensav/paths.hpp"
#include "fuzz/fuzz_check.hpp"

namespace fuzz {
namespace {

using cadensav::path_parts;
using cadensav::probe_mode;

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool ends_with_separator(std::string_view text) { return !text.empty() && is_separator(text.back()); }

bool contains_separator(std::string_view text) { return text.find_first_of("\\/") != std::string_view::npos; }

bool begins_with(std::string_view text, std::string_view front) { return text.substr(0, front.size()) == front; }

std::string_view without_leading_blanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    return text;
}

bool same(const path_parts& a, const path_parts& b) {
    return a.drive == b.drive && a.directory == b.directory && a.name == b.name && a.extension == b.extension;
}

void check_split(std::string_view path) {
    const path_parts parts = cadensav::split_path(path);
    FUZZ_REQUIRE(parts.drive.size() <= 2);
    FUZZ_REQUIRE(parts.directory.size() <= cadensav::max_directory_length);
    FUZZ_REQUIRE(parts.name.size() <= 8);
    FUZZ_REQUIRE(parts.extension.size() <= 4);

    // The parts stand in the looked-at text one after the other.
    const std::string_view looked_at = without_leading_blanks(path).substr(0, 80);
    FUZZ_REQUIRE(parts.drive.empty() == !(looked_at.size() >= 2 && looked_at[1] == ':'));
    FUZZ_REQUIRE(begins_with(looked_at, parts.drive));
    const std::string_view after_drive = looked_at.substr(parts.drive.size());
    FUZZ_REQUIRE(begins_with(after_drive, parts.directory));

    // Name and extension come from the last element, split at its last dot.
    const std::size_t separator = after_drive.find_last_of("\\/");
    const std::string_view last = separator == std::string_view::npos ? after_drive : after_drive.substr(separator + 1);
    FUZZ_REQUIRE(!contains_separator(parts.name) && !contains_separator(parts.extension));
    if (last == "." || last == "..") {
        FUZZ_REQUIRE(parts.name.empty() && parts.extension.empty());
    } else {
        const std::size_t dot = last.rfind('.');
        FUZZ_REQUIRE(parts.name == last.substr(0, dot).substr(0, 8));
        FUZZ_REQUIRE(parts.extension == (dot == std::string_view::npos ? std::string_view() : last.substr(dot, 4)));
        if (parts.directory.size() < cadensav::max_directory_length)
            FUZZ_REQUIRE(parts.directory.empty() || ends_with_separator(parts.directory));
    }

    // Blanks in front are skipped; upper-casing the text upper-cases the parts.
    FUZZ_REQUIRE(same(cadensav::split_path("   " + std::string(path)), parts));
    const path_parts upper = cadensav::split_path(cadensav::upper_case(path));
    FUZZ_REQUIRE(upper.drive == cadensav::upper_case(parts.drive));
    FUZZ_REQUIRE(upper.directory == cadensav::upper_case(parts.directory));
    FUZZ_REQUIRE(upper.name == cadensav::upper_case(parts.name));
    FUZZ_REQUIRE(upper.extension == cadensav::upper_case(parts.extension));

    const int drive = cadensav::drive_number(parts.drive);
    if (!parts.drive.empty() && parts.drive[0] >= 'A' && parts.drive[0] <= 'Z')
        FUZZ_REQUIRE(drive == parts.drive[0] - 'A');
    else
        FUZZ_REQUIRE(drive == -1);

    // The probe enters the directory part without its closing separator.
    const std::string probed = cadensav::probe_directory(parts);
    if (parts.directory.size() > 1 && ends_with_separator(parts.directory))
        FUZZ_REQUIRE(probed == parts.directory.substr(0, parts.directory.size() - 1));
    else
        FUZZ_REQUIRE(probed == parts.directory);
}

// What the buffers accept is what the probes look at.
void check_length_rule(std::string_view path) {
    const bool too_long = cadensav::path_too_long(path);
    FUZZ_REQUIRE(too_long == (path.size() > cadensav::max_path_length || !cadensav::directory_fits(path)));
    if (too_long) return;
    const path_parts parts = cadensav::split_path(path);
    const std::string_view whole = without_leading_blanks(path);
    FUZZ_REQUIRE(begins_with(whole, parts.drive + parts.directory));
    // Nothing of the directory is left behind the parts.
    FUZZ_REQUIRE(!contains_separator(whole.substr(parts.drive.size() + parts.directory.size())));
}

void check_upper_case(std::string_view text) {
    const std::string upper = cadensav::upper_case(text);
    FUZZ_REQUIRE(upper.size() == text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        FUZZ_REQUIRE(upper[i] == (c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c));
    }
    FUZZ_REQUIRE(cadensav::upper_case(upper) == upper);
}

void check_default_log_name(std::string_view directory, std::string_view scanner_path) {
    const std::string log = cadensav::default_log_name(directory, scanner_path);
    const std::string name = cadensav::split_path(scanner_path).name;
    const std::string separator = directory.empty() || directory.back() != '\\' ? "\\" : "";
    FUZZ_REQUIRE(log == std::string(directory) + separator + name + ".!LG");
    // The callers pass a directory with its drive (the start directory, or a
    // completed log path); then the name and extension read back.
    const bool has_drive = directory.size() >= 2 && directory[1] == ':';
    if (has_drive && !cadensav::path_too_long(log)) {
        const path_parts parts = cadensav::split_path(log);
        FUZZ_REQUIRE(parts.name == name);
        FUZZ_REQUIRE(parts.extension == ".!LG");
    }
}

// The whole table: three modes before, two probe outcomes each.
void check_probe_modes() {
    for (const probe_mode before : {probe_mode::first, probe_mode::file, probe_mode::folder}) {
        for (const bool directory_entered : {false, true}) {
            for (const bool whole_entered : {false, true}) {
                const cadensav::probe_outcome o = cadensav::next_probe_mode(before, directory_entered, whole_entered);
                if (before == probe_mode::first) {
                    FUZZ_REQUIRE(!o.directory_missing);
                    FUZZ_REQUIRE(o.mode == (whole_entered ? probe_mode::folder : probe_mode::file));
                } else if (!directory_entered) {
                    FUZZ_REQUIRE(o.directory_missing && o.mode == before);
                } else {
                    FUZZ_REQUIRE(!o.directory_missing && o.mode == probe_mode::folder);
                }
            }
        }
    }
}

}  // namespace
}  // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace fuzz;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t line_end = input.find('\n');
    const std::string_view path = input.substr(0, line_end);
    const std::string_view scanner_path =
        line_end == std::string_view::npos ? std::string_view("C:\\FPROT\\F-PROT") : input.substr(line_end + 1);

    check_split(path);
    check_split(scanner_path);
    check_length_rule(path);
    check_length_rule(scanner_path);
    check_upper_case(input);
    check_default_log_name(path, scanner_path);
    check_probe_modes();
    return 0;
}
