// Pellucor multiple partition scheme: the Qualcomm multiple partition scheme's placement and
// selection with a 64-entry special-mark table from the bad-block mark keys.
#pragma once

#include "BBQmpModel.h"

class BBMgr_PellucorMPF : public BBQmpRule<BBMgr_PellucorMPF, BBQmpGapModel> {
 public:
  BB_SCHEME_CLASS(BBMgr_PellucorMPF, BBQmpRule<BBMgr_PellucorMPF, BBQmpGapModel>);
  static constexpr BB_QMP_RULE kQmpRule{"BBMgr_PellucorMPF", BB_QMP_KEYS, "Not enough blocks in partition %d on DUT%d \n",
                                        BB_QMP_MARK_PAGES::all, BB_QMP_TABLE::keys_64};
};
