// Broadcom XOR remapping: the QMP partition model in the block numbering that the target's
// processor sees through an address XOR. The image and the partition keys count blocks of
// that remapped view; bad blocks are found, and data written, in the device's numbering.
// Each socket's bad blocks are turned into remapped numbers, each partition is skip-mapped
// there, and every mapped position is turned back into a device block:
//   S = main-area bytes per block, M = S x device blocks (32 bits), offset
//   0x18000000 (M <= 0x8000000), 0x10000000 (M <= 0x10000000) or 0;
//   device block d -> remapped ((d x S) XOR 0x1FC00000 - offset) / S;
//   remapped x     -> device ((x x S + offset) XOR 0x1FC00000) / S.
#pragma once

#include "BBQmpModel.h"

class BBMgr_VQ318_Broadcom : public BBQmpGapModel {
 public:
  BB_SCHEME_CLASS(BBMgr_VQ318_Broadcom, BBQmpGapModel);
  static constexpr BB_QMP_RULE kQmpRule{"BBMgr_VQ318_Broadcom", BB_QMP_KEYS, "Not enough blocks in partition %d on DUT%d \n",
                                        BB_QMP_MARK_PAGES::all, BB_QMP_TABLE::fixed_seven};

  /* 0 */ void Initialize() override;
  /* 11 */ bool BadBlocksReadNotify() override;

  bool MapBlocks();

  u32* m_dwRemappedBadBlks[MAX_SOCKET_NUM] = {};  // host memory, m_blk_bad_max entries: the
                                                  // listed bad blocks in remapped numbers, ascending
  u32 m_dwStartOffset = 0;

 private:
  u32 BlockBytes() const;
  void StartOffsetCompute();
  u32 RemappedNumber(u32 device_block) const;
  // The device block of remapped position x; BB_NO_BLOCK when it lies off the device.
  u32 DeviceBlock(u64 x) const;
};
