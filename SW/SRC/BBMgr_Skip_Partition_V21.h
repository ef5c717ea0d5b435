// Skip with partition V21 style: the SMP partition model of scheme 66 (28 partitions, the
// program selection, the special-mark table) with a special range of image blocks, the SWP
// range, laid in pairs of neighbouring good blocks inside the partition that holds all of
// it: a pair of image blocks takes the next two physical blocks that are both good, and the
// good block of a rejected pair gets no data. A socket fails when the partition's bad
// blocks exceed its reserve, or when the blocks lost to rejected pairs push its data
// behind End.
#pragma once

#include "BBSmpModel.h"

class BBMgr_SkipMPF_V21 : public BBSmpRule<BBMgr_SkipMPF_V21, 28> {
 public:
  BB_SCHEME_CLASS(BBMgr_SkipMPF_V21, BBSmpRule<BBMgr_SkipMPF_V21, 28>);
  static constexpr BB_SMP_RULE kSmpRule{"BBMgr_Skip_Partition_V21", /*mark_table=*/true, BB_SMP_FIRST::reserve};

  // The framework's set-up, the range keys and their even count, then the SMP set-up.
  /* 0 */ void Initialize() override;

  u32 m_dwSWPStart = 0;  // first image block of the range
  u32 m_dwSWPEnd = 0;    // last image block of the range

 protected:
  BB_PARTITION_MAP SmpPartitionMap(int s, u32 p, const BB_PARTITION_TABLE& t, const BB_SMP_RULE& r) override;
};
