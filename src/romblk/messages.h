// SPDX-License-Identifier: MIT
// Every word romblk says, and its exit statuses: the one place for both.
#pragma once

namespace romblk {

inline constexpr int status_done = 0;
inline constexpr int status_failed = 1;

inline constexpr char usage_text[] = "usage: romblk lvl2rom.hex\nCreates m1l2rom.3bn.\n";
// %s: the input's name exactly as given.
inline constexpr char cannot_read[] = "romblk: can't open %s for reading.\n";
inline constexpr char same_file[] = "romblk: %s and m1l2rom.3bn are the same file.\n";
inline constexpr char read_error[] = "romblk: read error on %s\n";
inline constexpr char cannot_write[] = "romblk: can't open m1l2rom.3bn for writing.\n";
inline constexpr char write_error[] = "romblk: write error on m1l2rom.3bn\n";
inline constexpr char same_stream_output[] = "romblk: standard output and m1l2rom.3bn are the same file.\n";
inline constexpr char out_of_memory[] = "romblk: out of memory.\n";
// %llu: the record number, which counts record lines only.
inline constexpr char checksum_warning[] = "warning: checksum error on line %llu\n";
inline constexpr char address_warning[] = "warning: extended address ignored on line %llu\n";

} // namespace romblk
