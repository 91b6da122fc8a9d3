// SPDX-License-Identifier: MIT
// The known ROM chips, as MAME lists them (mame -listxml trs80 trs80l2 sys80 ht1080z):
// made by scripts/known-chips, which CI runs to check it. Not to be edited by hand.
#pragma once

#include <cstdint>

namespace romblk::dump {

struct known_chip {
    std::uint16_t address;
    std::uint32_t crc32;
    const char* sha1;
    // MAME's file name, then the machines and BIOS sets that have it.
    const char* name;
};

// clang-format off
inline constexpr known_chip known_chips[] = {
    {0x0000, 0x37c59db2, "e8f8f6a4460a6f6755873580be6ff70cebe14969", "rom-a.z1, TRS-80 Model I (Level II Basic), Radio Shack Level II Basic"},
    {0x0000, 0x70d06dff, "20d75478fbf42214381e05b14f57072f3970f765", "level1.rom, TRS-80 Model I (Level I Basic)"},
    {0x0000, 0x8f5214de, "d8c052be5a2d0ec74433043684791d0554bf203b", "3001.z10, HT-1080Z Series I, System-80 (60 Hz)"},
    {0x0000, 0xbe46faf5, "0e63fc11e207bfd5288118be5d263e7428cc128b", "rom-a_alt.z1, TRS-80 Model I (Level II Basic), R/S L2 Basic"},
    {0x1000, 0x05818718, "43c538ca77623af6417474ca5b95fb94205500c1", "rom-b.z2, TRS-80 Model I (Level II Basic), Radio Shack Level II Basic"},
    {0x1000, 0x46e88fbf, "a3ca32757f269e09316e1e91ba1502774e2f5155", "3002.z11, HT-1080Z Series I, System-80 (60 Hz)"},
    {0x1000, 0x6c791c2d, "2a38e0a248f6619d38f1a108eea7b95761cf2aee", "rom-b_alt.z2, TRS-80 Model I (Level II Basic), R/S L2 Basic"},
    {0x2000, 0x306e5d66, "1e1abcfb5b02d4567cf6a81ffc35318723442369", "3003.z12, HT-1080Z Series I, System-80 (60 Hz); rom-c.z3, TRS-80 Model I (Level II Basic), Radio Shack Level II Basic"},
    {0x2000, 0x55b3ad13, "6279f6a68f927ea8628458b278616736f0b3c339", "rom-c_alt.z3, TRS-80 Model I (Level II Basic), R/S L2 Basic"},
};
// clang-format on

} // namespace romblk::dump
