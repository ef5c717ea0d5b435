// MTK MTD multiple partitions: a packed image of up to 32 partitions one behind the other,
// without gaps. The job gives each partition's nominal physical start and its data size in
// bytes of main area ("Partition %d Physical Start", "Partition %d Data Size", numbered
// from 0; a partition is used when its start is given). Data sizes stack in key order,
// unused partitions included: partition i's data are image blocks [DataStart, DataStart +
// DataBlocks). Image block b of partition i sits at its nominal block n = b - DataStart +
// PhyStart, which is then skip-mapped over the whole device from block 0, so that bad
// blocks anywhere below it shift it up. Nothing is stored but the three arrays: every
// translation is computed on request.
//
// Set-up refuses, with 552, used partitions whose nominal ranges overlap (two image blocks
// would share a block) or reach beyond the device. A socket whose bad blocks push the data
// past the device fails at power-up with kShortLine.
#pragma once

#include "BadBlockMgr.h"

class BBMgr_MTK_MTD_MP : public BadBlockMgr {
 public:
  BB_SCHEME_CLASS(BBMgr_MTK_MTD_MP, BadBlockMgr);
  BBMgr_MTK_MTD_MP(BB_SCHEME_CTOR_PARAMS);

  static constexpr u32 kPartitions = 32;
  static constexpr const char* kShortLine = "Partition #%d data runs past the device's end on DUT%d \n";

  /* 0 */ void Initialize() override;
  /* 1 */ void BlockNumTranslate(u32 blk, u32* phys) override;
  // min(image blocks, device blocks).
  /* 2 */ u32 NumBlocksProgGet() override;
  // The programmed blocks up to the end of the last used partition's data: a block behind
  // every partition's data has no place.
  /* 3 */ u32 NumBlocksReadGet() override;
  /* 11 */ bool BadBlocksReadNotify() override;

  bool IsPartitionUsed(u32 i) const { return m_dwPhyStartBlock[i] != 0xFFFFFFFFu; }

  u32 m_dwPhyStartBlock[kPartitions] = {};   // nominal first block; 0xFFFFFFFF = unused
  u32 m_dwDataStartBlock[kPartitions] = {};  // first image block of the partition's data
  u32 m_dwDataBlocks[kPartitions] = {};      // data blocks

 private:
  // The first used partition whose data holds image block blk; kPartitions when none.
  u32 PartitionOf(u32 blk) const;
  void LayoutCheck();
};
