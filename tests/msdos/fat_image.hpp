// FAT disk images for the MS-DOS tests: a 1.44 MB floppy image, made with
// mkfs.fat, its files put, read and marked with mtools, that DOSBox mounts as
// a drive (imgmount). Unlike a host folder that DOSBox mounts, it keeps its
// files' attributes, as a PC's disk does, and it fills up as a disk does.
#pragma once

#include <optional>
#include <string>

namespace e2e {

struct fat_image {
    char drive;        // the letter DOSBox mounts it as
    std::string path;  // the image file on the host
};

// A blank image at path.
fat_image make_fat_image(char drive, const std::string& path);

// Names are DOS paths from the image's root ("FPROT\F-PROT.EXE"). A file put
// replaces one of that name; its folders are made.
void put_on_image(const fat_image& image, const std::string& name, const std::string& bytes);
std::optional<std::string> read_from_image(const fat_image& image, const std::string& name);

// Attribute changes as mattrib takes them ("+r -a"), and the attributes a
// file has, as the letters mattrib shows in its order: A, S, H, R ("AR", "").
void mark_on_image(const fat_image& image, const std::string& name, const std::string& changes);
std::string marks_on_image(const fat_image& image, const std::string& name);

// A file that takes every byte still free.
void fill_image(const fat_image& image);

// What fsck.fat finds wrong with the image's file system; empty when whole.
std::string damage_on_image(const fat_image& image);

}  // namespace e2e
