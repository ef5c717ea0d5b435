// Skip with partition style: the SMP partition model with up to 28 partitions, every block
// outside the partitions' data out of the program selection, and a special-mark table of 64
// entries built from the bad-block mark keys.
#pragma once

#include "BBSmpModel.h"

class BBMgr_SkipMPF : public BBSmpRule<BBMgr_SkipMPF, 28> {
 public:
  BB_SCHEME_CLASS(BBMgr_SkipMPF, BBSmpRule<BBMgr_SkipMPF, 28>);
  static constexpr BB_SMP_RULE kSmpRule{"BBMgr_Skip_Partition", /*mark_table=*/true, BB_SMP_FIRST::reserve};
};
