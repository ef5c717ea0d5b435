// Infinion multiple partition scheme: the gap schemes' placement from the "IMP Partition %d"
// keys, with a fixed 55-entry special-mark table handed out on large pages only.
#pragma once

#include "BBQmpModel.h"

class BBMgr_InfinionMPF : public BBQmpRule<BBMgr_InfinionMPF, BBQmpGapModel> {
 public:
  BB_SCHEME_CLASS(BBMgr_InfinionMPF, BBQmpRule<BBMgr_InfinionMPF, BBQmpGapModel>);
  static constexpr BB_PARTITION_KEYS kImpKeys{"IMP Partition %u Start", "IMP Partition %u End", "IMP Partition %u Length", 1};
  static constexpr BB_QMP_RULE kQmpRule{"BBMgr_InfinionMPF", kImpKeys, "Not enough blocks in partition %d on DUT%d \n",
                                        BB_QMP_MARK_PAGES::large, BB_QMP_TABLE::infineon_55};
};
