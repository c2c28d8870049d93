/*
 * Makes, changes and checks FAT disk images by running mkfs.fat, mtools and fsck.fat on the image
 * file, which holds all the state between calls. make_fat_image has to come first. A tool that
 * fails is mostly recorded as a test failure, but read_from_image and damage_on_image hand the
 * outcome back to the caller.
 */
#include "fat_image.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "harness/harness.hpp"

namespace e2e {
namespace {

run_result tool(const std::string& program, const std::vector<std::string>& args) {
    command cmd;
    cmd.program = program;
    cmd.args = args;
    return run_piped(cmd);
}

void expect_done(const run_result& r, const std::string& what) {
    EXPECT_EQ(r.status, exited(0)) << what << ": " << r.out << r.err;
}

// mtools' form of a name: "::FPROT/F-PROT.EXE".
std::string on_image(const std::string& name) {
    std::string path = "::";
    for (char c : name) path += c == '\\' ? '/' : c;
    return path;
}

}  // namespace

fat_image make_fat_image(char drive, const std::string& path) {
    expect_done(tool("/usr/sbin/mkfs.fat", {"-C", path, "1440"}), "mkfs.fat " + path);
    return {drive, path};
}

void put_on_image(const fat_image& image, const std::string& name, const std::string& bytes) {
    // Makes the parents outermost first: A\B\F.TXT gives A, then A\B. The results are ignored, as
    // a parent that is still missing makes the mcopy below fail.
    for (std::size_t cut = name.find('\\'); cut != std::string::npos; cut = name.find('\\', cut + 1))
        tool("/usr/bin/mmd", {"-D", "s", "-i", image.path, on_image(name.substr(0, cut))});
    scratch_dir staging;
    const std::string file = staging.write("file", bytes);
    expect_done(tool("/usr/bin/mcopy", {"-o", "-i", image.path, file, on_image(name)}), "mcopy " + name);
}

std::optional<std::string> read_from_image(const fat_image& image, const std::string& name) {
    // The target "-" sends the bytes to standard output. Any failure of mcopy, not just an absent
    // file, gives nullopt.
    const run_result r = tool("/usr/bin/mcopy", {"-i", image.path, on_image(name), "-"});
    if (r.status != exited(0)) return std::nullopt;
    return r.out;
}

void mark_on_image(const fat_image& image, const std::string& name, const std::string& changes) {
    std::vector<std::string> args{"-i", image.path};
    std::istringstream words(changes);
    for (std::string w; words >> w;) args.push_back(w);
    args.push_back(on_image(name));
    expect_done(tool("/usr/bin/mattrib", args), "mattrib " + changes + " " + name);
}

std::string marks_on_image(const fat_image& image, const std::string& name) {
    const run_result r = tool("/usr/bin/mattrib", {"-i", image.path, on_image(name)});
    expect_done(r, "mattrib " + name);
    std::string letters;
    // The letters stand in blank-padded columns before the "::" of the path; a file with no marks
    // gives "".
    for (char c : r.out.substr(0, r.out.find("::")))
        if (c != ' ') letters += c;
    return letters;
}

void fill_image(const fat_image& image) {
    const run_result listing = tool("/usr/bin/mdir", {"-i", image.path, "::"});
    const std::size_t line_end = listing.out.find("bytes free");
    ASSERT_NE(line_end, std::string::npos) << listing.out;
    // On the first line rfind gives npos, and adding 1 wraps it to 0.
    const std::size_t line_start = listing.out.rfind('\n', line_end) + 1;
    std::string digits;
    // Keeps digits only, since mdir groups them with blanks: "1 457 664" becomes 1457664.
    for (char c : listing.out.substr(line_start, line_end - line_start))
        if (c >= '0' && c <= '9') digits += c;
    put_on_image(image, "FILL.BIN", std::string(std::stoul(digits), '\0'));
}

std::string damage_on_image(const fat_image& image) {
    // With -n fsck.fat only reports and leaves the image unchanged.
    const run_result r = tool("/usr/sbin/fsck.fat", {"-n", image.path});
    return r.status == exited(0) ? "" : r.out + r.err;
}

}  // namespace e2e
