// Two-bit bad-block pairs, as the two-bit table pages hold them: block b's pair in table
// byte (b - first) / 4, bits 2 ((b - first) % 4) and 2 ((b - first) % 4) + 1, the lowest
// block in the lowest bits; the tables written here hold only 11 (good) and 00 (bad).
//
// Where the table bytes stand in a page is given as data (TwoBitLayout): table byte i at
// page byte at + i for a flat table, or, for a table cut into runs (the data bytes of the
// 528-byte sectors of the interleaved layout), at + stride (i / run) + i % run.
//
// Used by the two-bit table page of the i.MX NAND controller and the mixed-style,
// Linux-table and U-Boot partition schemes; every scheme that writes or reads two-bit
// pairs uses it.
#pragma once

#include "nandtypes.h"

struct TwoBitLayout {
  u32 at = 0;      // page byte of table byte 0
  u32 run = 0;     // table bytes per run; 0: one flat run
  u32 stride = 0;  // page bytes from one run's start to the next
  u32 first = 0;   // the block whose pair opens table byte 0
};

// How a reader judges a pair.
enum class TwoBitRule : u32 {
  bad_if_00,      // 00 bad; 01, 10 and 11 good
  bad_unless_11,  // anything but 11 bad
};

namespace TwoBitPairs {

// A flat table from page byte `at` on.
constexpr TwoBitLayout Flat(u32 at = 0, u32 first = 0) { return {at, 0, 0, first}; }
// The interleaved layout's data bytes: runs of 512 bytes, one per 528-byte sector.
constexpr TwoBitLayout Sectors(u32 first = 0) { return {0, 512, 528, first}; }

// Page byte of table byte i.
constexpr u32 TableByteAt(const TwoBitLayout& l, u32 i) {
  return l.run == 0 ? l.at + i : l.at + l.stride * (i / l.run) + i % l.run;
}
// Page byte that holds block b's pair (b at or above l.first).
constexpr u32 PairByteAt(const TwoBitLayout& l, u32 b) { return TableByteAt(l, (b - l.first) / 4); }

// Clears block b's pair (00: bad); the caller has checked that its byte lies in the page.
inline void MarkBad(u8* page, const TwoBitLayout& l, u32 b) {
  page[PairByteAt(l, b)] &= static_cast<u8>(~(3u << (2 * ((b - l.first) % 4))));
}

// Block b's pair.
constexpr u32 Pair(const u8* page, const TwoBitLayout& l, u32 b) {
  return (page[PairByteAt(l, b)] >> (2 * ((b - l.first) % 4))) & 3u;
}

// Calls on_bad(b) for each block of [l.first, end) whose pair the rule takes for bad, in
// ascending order; the caller has checked that the bytes of those blocks lie in the page.
template <class OnBad>
void ForEachBad(const u8* page, const TwoBitLayout& l, u32 end, TwoBitRule rule, OnBad&& on_bad) {
  for (u32 b = l.first; b < end; ++b) {
    const u32 pair = Pair(page, l, b);
    if (rule == TwoBitRule::bad_if_00 ? pair == 0 : pair != 3) on_bad(b);
  }
}

}  // namespace TwoBitPairs
