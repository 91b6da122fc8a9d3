// SPDX-License-Identifier: MIT
// The known ROM chips and machines, as MAME lists them, made by
// scripts/known-chips, which CI runs to check it. Not to be edited by hand.
// Machines: eg3003, ht108064, ht1080z, ht1080z2, radionic, sys80, sys80p, trs80, trs80l2.
#pragma once

#include "digests.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace romblk::dump {

struct known_chip {
    std::uint16_t address;
    std::uint32_t crc32;
    sha1_sum sha1;
    // MAME's file name, then the machines and BIOS sets that have it.
    const char* name;
};

// A chip file of a machine: where its bytes are in the ROM area.
struct machine_chip {
    const char* file;
    std::uint16_t address;
    std::uint16_t size;
};

inline constexpr std::size_t most_machine_chips = 3;
inline constexpr std::size_t most_needed_files = 4;

// A machine's chip files of the ROM area, of its default BIOS set, and
// the files of its set that an image cannot give.
struct known_machine {
    const char* name;
    const char* description;
    std::size_t chip_count;
    std::array<machine_chip, most_machine_chips> chips;
    std::size_t needed_count;
    std::array<const char*, most_needed_files> needed;
};

// A BIOS set whose three chips fill the ROM area: its machine and set,
// and the chips, as indexes of known_chips.
struct known_set {
    const char* name;
    std::array<std::size_t, 3> chips;
};

// clang-format off
inline constexpr known_chip known_chips[] = {
    {0x0000, 0x37c59db2, sha1_from_text("e8f8f6a4460a6f6755873580be6ff70cebe14969"), "rom-a.z1, TRS-80 Model I (Level II Basic), Radio Shack Level II Basic"},
    {0x0000, 0x59ec132e, sha1_from_text("232c04827e494ea49931d7ab9a5b87b76c81aef1"), "3001_64.z10, HT-1080Z/64"},
    {0x0000, 0x70d06dff, sha1_from_text("20d75478fbf42214381e05b14f57072f3970f765"), "level1.rom, TRS-80 Model I (Level I Basic)"},
    {0x0000, 0x8f5214de, sha1_from_text("d8c052be5a2d0ec74433043684791d0554bf203b"), "3001.z10, Video Genie EG3003, HT-1080Z Series I, HT-1080Z Series II, System-80 (60 Hz), System-80 (50 Hz)"},
    {0x0000, 0xbe46faf5, sha1_from_text("0e63fc11e207bfd5288118be5d263e7428cc128b"), "rom-a_alt.z1, TRS-80 Model I (Level II Basic), R/S L2 Basic"},
    {0x0000, 0xe8908f44, sha1_from_text("7a5a60c3afbeb6b8434737dd302332179a7fca59"), "ep1.z37, Radionic R1001/Komtek 1"},
    {0x1000, 0x05818718, sha1_from_text("43c538ca77623af6417474ca5b95fb94205500c1"), "rom-b.z2, TRS-80 Model I (Level II Basic), Radio Shack Level II Basic"},
    {0x1000, 0x46e88fbf, sha1_from_text("a3ca32757f269e09316e1e91ba1502774e2f5155"), "3002.z11, Video Genie EG3003, HT-1080Z Series I, HT-1080Z Series II, System-80 (60 Hz), System-80 (50 Hz); ep2.z36, Radionic R1001/Komtek 1"},
    {0x1000, 0x6c791c2d, sha1_from_text("2a38e0a248f6619d38f1a108eea7b95761cf2aee"), "rom-b_alt.z2, TRS-80 Model I (Level II Basic), R/S L2 Basic"},
    {0x1000, 0xa7a73e8c, sha1_from_text("6e0f232b8666744328853cef6bb72b8e44b4c184"), "3002_64.z11, HT-1080Z/64"},
    {0x2000, 0x306e5d66, sha1_from_text("1e1abcfb5b02d4567cf6a81ffc35318723442369"), "3003.z12, Video Genie EG3003, HT-1080Z/64, HT-1080Z Series I, HT-1080Z Series II, System-80 (60 Hz), System-80 (50 Hz); ep3.z35, Radionic R1001/Komtek 1; rom-c.z3, TRS-80 Model I (Level II Basic), Radio Shack Level II Basic"},
    {0x2000, 0x55b3ad13, sha1_from_text("6279f6a68f927ea8628458b278616736f0b3c339"), "rom-c_alt.z3, TRS-80 Model I (Level II Basic), R/S L2 Basic"},
};

inline constexpr known_machine known_machines[] = {
    {"eg3003", "Video Genie EG3003", 3, {{{"3001.z10", 0x0000, 0x1000}, {"3002.z11", 0x1000, 0x1000}, {"3003.z12", 0x2000, 0x1000}}}, 2, {{"tcs-ext.z13", "tcs-ext.z25"}}},
    {"ht108064", "HT-1080Z/64", 3, {{{"3001_64.z10", 0x0000, 0x1000}, {"3002_64.z11", 0x1000, 0x1000}, {"3003.z12", 0x2000, 0x1000}}}, 2, {{"ht108064.z13", "ht108064.z25"}}},
    {"ht1080z", "HT-1080Z Series I", 3, {{{"3001.z10", 0x0000, 0x1000}, {"3002.z11", 0x1000, 0x1000}, {"3003.z12", 0x2000, 0x1000}}}, 2, {{"sys80.z13", "ht1080z.z25"}}},
    {"ht1080z2", "HT-1080Z Series II", 3, {{{"3001.z10", 0x0000, 0x1000}, {"3002.z11", 0x1000, 0x1000}, {"3003.z12", 0x2000, 0x1000}}}, 2, {{"ht1080z2.z13", "ht1080z2.z25"}}},
    {"radionic", "Radionic R1001/Komtek 1", 3, {{{"ep1.z37", 0x0000, 0x1000}, {"ep2.z36", 0x1000, 0x1000}, {"ep3.z35", 0x2000, 0x1000}}}, 2, {{"ep4.z34", "trschar.z58"}}},
    {"sys80", "System-80 (60 Hz)", 3, {{{"3001.z10", 0x0000, 0x1000}, {"3002.z11", 0x1000, 0x1000}, {"3003.z12", 0x2000, 0x1000}}}, 2, {{"sys80.z13", "2513.z25"}}},
    {"sys80p", "System-80 (50 Hz)", 3, {{{"3001.z10", 0x0000, 0x1000}, {"3002.z11", 0x1000, 0x1000}, {"3003.z12", 0x2000, 0x1000}}}, 2, {{"sys80.z13", "2513.z25"}}},
    {"trs80", "TRS-80 Model I (Level I Basic)", 1, {{{"level1.rom", 0x0000, 0x1000}}}, 1, {{"mcm6670p.z29"}}},
    {"trs80l2", "TRS-80 Model I (Level II Basic)", 3, {{{"rom-a.z1", 0x0000, 0x1000}, {"rom-b.z2", 0x1000, 0x1000}, {"rom-c.z3", 0x2000, 0x1000}}}, 1, {{"mcm6670p.z29"}}},
};

inline constexpr known_set known_sets[] = {
    {"eg3003, Video Genie EG3003", {3, 7, 10}},
    {"ht108064, HT-1080Z/64", {1, 9, 10}},
    {"ht1080z, HT-1080Z Series I", {3, 7, 10}},
    {"ht1080z2, HT-1080Z Series II", {3, 7, 10}},
    {"radionic, Radionic R1001/Komtek 1", {5, 7, 10}},
    {"sys80, System-80 (60 Hz)", {3, 7, 10}},
    {"sys80p, System-80 (50 Hz)", {3, 7, 10}},
    {"trs80l2, Radio Shack Level II Basic", {0, 6, 10}},
    {"trs80l2, R/S L2 Basic", {4, 8, 11}},
};
// clang-format on

} // namespace romblk::dump
