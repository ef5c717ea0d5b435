// Qualcomm multiple partition scheme for OMAP: placement and selection as the Qualcomm
// scheme's, with a special-mark table of 16, 64 or 224 entries by the main area's size.
#pragma once

#include "BBQmpModel.h"

class BBMgr_Skip_MPF_OMAP : public BBQmpRule<BBMgr_Skip_MPF_OMAP, BBQmpGapModel> {
 public:
  BB_SCHEME_CLASS(BBMgr_Skip_MPF_OMAP, BBQmpRule<BBMgr_Skip_MPF_OMAP, BBQmpGapModel>);
  static constexpr BB_QMP_RULE kQmpRule{"BBMgr_Skip_MPF_OMAP", BB_QMP_KEYS, "Not enough blocks in partition %d on SKT %d \n",
                                        BB_QMP_MARK_PAGES::all, BB_QMP_TABLE::keys_by_main};
};
