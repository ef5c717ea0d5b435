// Skip with mixed ECC: three partitions with fixed last blocks and data lengths whose first
// blocks the job gives (in blocks): the X-Loader partition (End 0, 1 data block), the
// boot-loader partition (End 99, 30 data blocks) and the OS-image partition (End 900, 640
// data blocks). Each is skip-mapped from its first block: data block i on the socket's i-th
// good block from Start, the blocks behind the data its reserve. Blocks outside the data
// leave the program selection. The device's on-chip ECC is off for the blocks below the
// boot loader and on for every later block.
//
// Set-up refuses, with 552 and a message naming the key, a Start that leaves a partition's
// data no room before its last block (its map would run past the partition and, below
// Start, wrap).
#pragma once

#include "BBPartitions.h"

class BBMgr_Skip_MixedECC : public BBPartitionMaps<BadBlockMgr> {
 public:
  BB_SCHEME_CLASS(BBMgr_Skip_MixedECC, BBPartitionMaps<BadBlockMgr>);
  BBMgr_Skip_MixedECC(BB_SCHEME_CTOR_PARAMS);

  static constexpr u32 kPartitions = 3;
  static constexpr const char* kShortLine = "Not enough blocks in partition %d on DUT%d \n";

  /* 0 */ void Initialize() override;
  // min(device blocks, image blocks).
  /* 2 */ u32 NumBlocksProgGet() override;
  /* 3 */ u32 NumBlocksReadGet() override;
  /* 11 */ bool BadBlocksReadNotify() override;
  // 0 below the boot loader's Start, 0x0F from there on.
  /* 37 */ u8 QueryExpOnChipECCState(int blk) override;

  bool MapBlocks();

  u32 m_dwPartitionNum = 0;
  u32* m_dwBadBlksInPartition_p[MAX_SOCKET_NUM] = {};  // general heap, three counts each
  u32* m_dwPartitionStart_p = nullptr;                 // general heap, three entries each
  u32* m_dwPartitionEnd_p = nullptr;
  u32* m_dwPartitionLength_p = nullptr;

 private:
  u32 m_size[kPartitions] = {};  // End - Start + 1 of each partition, for the skip map
};
