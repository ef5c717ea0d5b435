#include "MtkRegionTable.h"

namespace MtkRegionTable {

u32 WordDecode(const u8* bytes, bool swap_pairs) {
  const unsigned x = swap_pairs ? 1u : 0u;
  return static_cast<u32>(bytes[0 ^ x]) | static_cast<u32>(bytes[1 ^ x]) << 8 | static_cast<u32>(bytes[2 ^ x]) << 16 |
         static_cast<u32>(bytes[3 ^ x]) << 24;
}

Header HeaderDecode(const u8* bytes, bool swap_pairs) {
  const auto word = [&](u32 i) { return WordDecode(bytes + 4 * i, swap_pairs); };
  Header h;
  h.leading = word(0);
  h.group_num = word(1);
  h.physical_blk_num = word(2);
  h.data_blk_num = word(3);
  h.rvd_blk_start_addr = word(5);
  h.rvd_blk_start_log_addr = word(6);
  h.mapping_table_size = word(7);
  return h;
}

namespace {

void ImageRead(u64 offset, u8* buf, u32 length, const CodeCaller& caller) {
  u8* at = buf;
  if (caller.api->ImageBufGet(offset, &at, length) != length) caller.Raise(553, "Size unmatch.");
  if (at != buf) {
    for (u32 i = 0; i < length; ++i) buf[i] = at[i];
  }
}

}  // namespace

Header HeaderRead(u64 region, bool swap_pairs, const CodeCaller& caller) {
  u8 bytes[kHeaderBytes];
  ImageRead(region, bytes, kHeaderBytes, caller);
  return HeaderDecode(bytes, swap_pairs);
}

void HeaderCheck(const Header& h, u32 region_block, u32 blocks_left, u64 block_bytes, const CodeCaller& caller) {
  const unsigned at = region_block;
  if (h.leading > blocks_left)
    caller.RaiseF(553, "Region at block %u: %u leading blocks run past the image's end.", at, h.leading);
  if (kHeaderBytes + 4ull * h.physical_blk_num > h.leading * block_bytes)
    caller.RaiseF(553, "Region at block %u: block table of %u entries is not inside its %u leading blocks.", at,
                  h.physical_blk_num, h.leading);
  if (h.group_num == 0 || h.group_num > kMaxGroups)
    caller.RaiseF(553, "Region at block %u: GroupNum %u is not 1 to %u.", at, h.group_num, kMaxGroups);
  if (h.data_blk_num > h.physical_blk_num)
    caller.RaiseF(553, "Region at block %u: DataBlknum %u exceeds PhysicalBlkNum %u.", at, h.data_blk_num,
                  h.physical_blk_num);
  if (h.rvd_blk_start_addr > h.physical_blk_num)
    caller.RaiseF(553, "Region at block %u: RvdBlkStartAddr %u exceeds PhysicalBlkNum %u.", at, h.rvd_blk_start_addr,
                  h.physical_blk_num);
  if (h.mapping_table_size < kCounterBytes || 2ull * h.data_blk_num > h.mapping_table_size)
    caller.RaiseF(553, "Region at block %u: mapping table of %u bytes has no room for %u slots and the group counters.",
                  at, h.mapping_table_size, h.data_blk_num);
}

void TableRead(u64 region, const Header& h, bool swap_pairs, u32* entries, const CodeCaller& caller) {
  constexpr u32 kChunk = 64;  // entries a read
  u8 bytes[4 * kChunk];
  for (u32 k = 0; k < h.physical_blk_num; k += kChunk) {
    const u32 n = h.physical_blk_num - k < kChunk ? h.physical_blk_num - k : kChunk;
    ImageRead(region + kHeaderBytes + 4ull * k, bytes, 4 * n, caller);
    for (u32 i = 0; i < n; ++i) entries[k + i] = WordDecode(bytes + 4 * i, swap_pairs);
  }
}

void TableCheck(const Header& h, const u32* entries, u32 region_block, u32 dev_blocks, const CodeCaller& caller) {
  for (u32 k = 0; k < h.physical_blk_num; ++k) {
    if (k >= h.data_blk_num && k < h.rvd_blk_start_addr) continue;
    if (EntryBlock(entries[k]) >= dev_blocks)
      caller.RaiseF(553, "Region at block %u: block-table entry %u names block %u beyond the device.", region_block, k,
                    EntryBlock(entries[k]));
    if (EntryGroup(entries[k]) >= h.group_num)
      caller.RaiseF(553, "Region at block %u: block-table entry %u has group %u, not below GroupNum %u.", region_block,
                    k, EntryGroup(entries[k]), h.group_num);
  }
}

}  // namespace MtkRegionTable
