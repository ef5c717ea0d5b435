// The region header and block table that head every file-system region of an MTK FDM 5
// image (the V310 IM file's file-system images and the QRV/KB7/JN4 scheme's FDM 5 area).
// Reading and checking them lives here; where a scheme puts a region's blocks, and how it
// replaces bad ones, stays the scheme's own.
//
// A region whose first image block starts at image byte R (block bytes count spare bytes):
//   R + 0 .. 47          header, twelve 32-bit words
//                          0 L                  leading blocks (header and block table)
//                          1 GroupNum           reserve groups, 1 .. 8
//                          2 PhysicalBlkNum     block-table entries
//                          3 DataBlknum         data blocks
//                          5 RvdBlkStartAddr    first reserve entry
//                          6 RvdBlkStartLogAddr (not used for placement)
//                          7 M                  mapping-table bytes
//                          4, 8 - 11            not used
//   R + 48 + 4k          block-table entry k: bits 8-31 a physical block, bits 0-7 a group
// Entries 0 .. DataBlknum - 1 belong to the data blocks; entries from RvdBlkStartAddr on are
// the reserve, taken in order within each group, the topmost of group 0 also for the
// region's own table blocks.
//
// Bytes are the image's contiguous bytes (spare bytes included where header or table run
// past a main area). Words are little-endian; on a 16-bit device the bytes of every pair are
// exchanged first.
//
// Mapping table (M bytes of main area): data block j's 16-bit little-endian slot at 2j,
// group g's next-slot counter at M - 16 + 2g.
#pragma once

#include "CodeCaller.h"
#include "nandtypes.h"

namespace MtkRegionTable {

constexpr u32 kHeaderBytes = 48;
constexpr u32 kMaxGroups = 8;
constexpr u32 kCounterBytes = 16;  // the group counters at the mapping table's end

struct Header {
  u32 leading = 0;                 // L
  u32 group_num = 0;               // GroupNum
  u32 physical_blk_num = 0;        // PhysicalBlkNum
  u32 data_blk_num = 0;            // DataBlknum
  u32 rvd_blk_start_addr = 0;      // RvdBlkStartAddr
  u32 rvd_blk_start_log_addr = 0;  // RvdBlkStartLogAddr
  u32 mapping_table_size = 0;      // M
};

constexpr u32 EntryBlock(u32 entry) { return entry >> 8; }
constexpr u32 EntryGroup(u32 entry) { return entry & 0xFFu; }

// Positions in the mapping table, main bytes from its start.
constexpr u32 SlotPos(u32 data_block) { return 2 * data_block; }
constexpr u32 NextSlotPos(u32 mapping_table_size, u32 group) {
  return mapping_table_size - kCounterBytes + 2 * group;
}

// One 32-bit word from four image bytes.
u32 WordDecode(const u8* bytes, bool swap_pairs);
// The header from its 48 image bytes.
Header HeaderDecode(const u8* bytes, bool swap_pairs);

// The header of the region at image byte region, read through the caller's host; a short
// read raises 553 "Size unmatch.".
Header HeaderRead(u64 region, bool swap_pairs, const CodeCaller& caller);

// Refuses, with 553 and a message naming the region's first image block and the value, a
// header that would index past its own tables: L more than the blocks_left image blocks
// from the region's first block, a block table not inside the L leading blocks, GroupNum
// 0 or above 8, DataBlknum or RvdBlkStartAddr above PhysicalBlkNum, a mapping table
// without room for every data block's slot or for the group counters.
void HeaderCheck(const Header& h, u32 region_block, u32 blocks_left, u64 block_bytes, const CodeCaller& caller);

// The PhysicalBlkNum entries of a region's block table into entries (after HeaderCheck);
// a short read raises 553 "Size unmatch.".
void TableRead(u64 region, const Header& h, bool swap_pairs, u32* entries, const CodeCaller& caller);

// Refuses, with 553 and a message, a data or reserve entry (entries below DataBlknum and
// from RvdBlkStartAddr on; the others are never taken) that names a block beyond the device
// or a group not below GroupNum.
void TableCheck(const Header& h, const u32* entries, u32 region_block, u32 dev_blocks, const CodeCaller& caller);

}  // namespace MtkRegionTable
