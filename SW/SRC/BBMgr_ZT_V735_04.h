// Zinterra V735 0.4: the QMP v2.1 partition model with partition 0 written block for block
// (a bad block's data is left out), a block 7 that must be good, a walk that skips every
// listed block from the header's blocks on, and "BB Mark position" counted in spare words
// on 16-bit devices.
#pragma once

#include "BBQmpV21Model.h"

class BBMgr_ZT_V735_04 : public BBQmpV21Rule<BBMgr_ZT_V735_04> {
 public:
  BB_SCHEME_CLASS(BBMgr_ZT_V735_04, BBQmpV21Rule<BBMgr_ZT_V735_04>);
  static constexpr BB_QMP_V21_RULE kV21Rule{"BBMgr_ZT_V735_04", /*signed_reserve=*/false,
                                            /*first_block_for_block=*/true, /*whole_list=*/true,
                                            /*required_good=*/7, /*x16_mark_unit=*/1};
};
