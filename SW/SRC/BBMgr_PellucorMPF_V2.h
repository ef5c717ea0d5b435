// Pellucor multiple partition scheme V2: the Pellucor scheme, and from partition 5 on a
// partition's data may end inside its last data block: "QMP Partition %d validpagecnt"
// counts the partition's valid pages, and the pages of the last data block behind them are
// not programmed.
#pragma once

#include "BBQmpModel.h"

class BBMgr_PellucorMPF_V2 : public BBQmpRule<BBMgr_PellucorMPF_V2, BBQmpGapModel> {
 public:
  BB_SCHEME_CLASS(BBMgr_PellucorMPF_V2, BBQmpRule<BBMgr_PellucorMPF_V2, BBQmpGapModel>);
  static constexpr BB_QMP_RULE kQmpRule{"BBMgr_PellucorMPF_V2", BB_QMP_KEYS, "Not enough blocks in partition %d on DUT%d \n",
                                        BB_QMP_MARK_PAGES::all, BB_QMP_TABLE::keys_64};
  // Partitions whose data may end inside a block: index 4 (partition 5) on.
  static constexpr u32 kFirstPartial = 4;

  // The gap schemes' set-up, with the leading used partitions counted and their
  // valid-page counts read after the partition keys.
  /* 0 */ void Initialize() override;
  // The image page, or no page at all for a page behind the valid pages of a partition's
  // last data block (verify takes its data here too and passes such pages over).
  /* 6 */ void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override;

  u32 m_dwValidPageCnt[kPartitions] = {};  // entries 4 to N - 1
  u32 m_dwPartitionNum = 0;                // N: used partitions from partition 1 to the first unused
};
