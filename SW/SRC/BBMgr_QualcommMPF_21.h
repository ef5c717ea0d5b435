// Qualcomm multiple partition scheme v2.1: the QMP v2.1 partition model (a set number of
// partitions numbered from 0, an image header of whole blocks, "BB Mark position" counted in
// spare bytes).
#pragma once

#include "BBQmpV21Model.h"

class BBMgr_QualcommMPF_21 : public BBQmpV21Rule<BBMgr_QualcommMPF_21> {
 public:
  BB_SCHEME_CLASS(BBMgr_QualcommMPF_21, BBQmpV21Rule<BBMgr_QualcommMPF_21>);
  static constexpr BB_QMP_V21_RULE kV21Rule{"BBMgr_QualcommMPF_21", /*signed_reserve=*/true,
                                            /*first_block_for_block=*/false, /*whole_list=*/false,
                                            /*required_good=*/BB_NO_BLOCK, /*x16_mark_unit=*/2};
};
