// Multi bad block scheme multi partition style: up to 16 partitions in device blocks, from
// the MBBS keys ("ALG_MBBS: Partition %d Start", "... Length", "... Size", numbered from 0;
// a partition is used when all three are given), each handled by one of three bad-block
// kinds chosen by its index against the boundaries B0 and B1 ("ALG_MBBS: BBS 0 partition",
// "ALG_MBBS: BBS 1 partition"):
//   kind 1 (partitions 0 to B0): every image block stays on its own block; a bad block loses
//          its image block on that socket (its page data is null there);
//   kind 2 (B0 + 1 to B1): the same in pairs of blocks; a pair with a bad block loses both;
//   kind 3 (B1 + 1 to 15): the skip map with a reserve of the QMP and SMP schemes.
// Only the data blocks [Start, Start + Length) of used partitions stay selected (the QMP
// gap deselection); the special-mark table has one entry per spare byte.
//
// Set-up refuses, with 552 and a message naming the key, boundaries that are not B0 < B1
// <= 15, an unused partition among 0 to B1 and a kind-2 partition of an odd size.
#pragma once

#include "BBQmpModel.h"

class BBMgr_MBBS_MPF : public BBQmpGapModel {
 public:
  BB_SCHEME_CLASS(BBMgr_MBBS_MPF, BBQmpGapModel);
  static constexpr BB_QMP_RULE kQmpRule{"BBMgr_MBBS_MPF", BB_QMP_KEYS, "Not enough blocks in partition %d on SKT %d \n",
                                        BB_QMP_MARK_PAGES::all, BB_QMP_TABLE::keys_spare_bytes};

  /* 0 */ void Initialize() override;
  // Common page data, but null on every socket that does not write the block.
  /* 6 */ void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override;
  /* 11 */ bool BadBlocksReadNotify() override;
  /* 19 */ bool HasSpecialBBmark() override;
  /* 25 */ bool BBMDisturbBlankCheck() override;

  bool MapBlocks();

  u32 m_dwBBSPartition[2] = {};                 // the kind boundaries B0 and B1 (partition indices)
  u8* m_BadBlkFlags_p[MAX_SOCKET_NUM] = {};     // host memory, one byte per device block: 1 = listed bad

 private:
  void KeysRead();
  void BoundariesRead();
  // Kinds 1 (unit 1) and 2 (unit 2) on socket s for partitions [first, last]: true when the
  // host answered that the job ends.
  bool MapInPlace(int s, u32 first, u32 last, u32 unit);
};
