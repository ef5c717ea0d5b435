// Qualcomm multiple partition scheme: the QMP partition model with the program selection
// cut gap by gap, and a special-mark table over the spare area's bytes built from the
// bad-block mark keys, handed out on every page size.
#pragma once

#include "BBQmpModel.h"

class BBMgr_QualcommMPF : public BBQmpRule<BBMgr_QualcommMPF, BBQmpGapModel> {
 public:
  BB_SCHEME_CLASS(BBMgr_QualcommMPF, BBQmpRule<BBMgr_QualcommMPF, BBQmpGapModel>);
  static constexpr BB_QMP_RULE kQmpRule{"BBMgr_QualcommMPF", BB_QMP_KEYS, "Not enough blocks in partition %d on SKT %d \n",
                                        BB_QMP_MARK_PAGES::all, BB_QMP_TABLE::keys_spare_bytes};
};
