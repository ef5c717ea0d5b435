// Marvell file system: the gap schemes' placement with the generic scheme's seven-code
// special-mark table; the selection is never committed.
#pragma once

#include "BBQmpModel.h"

class BBMgr_Marvell : public BBQmpRule<BBMgr_Marvell, BBQmpGapModel> {
 public:
  BB_SCHEME_CLASS(BBMgr_Marvell, BBQmpRule<BBMgr_Marvell, BBQmpGapModel>);
  static constexpr BB_QMP_RULE kQmpRule{"BBMgr_Marvell",
                                        BB_QMP_KEYS,
                                        "Not enough blocks in partition %d on DUT%d \n",
                                        BB_QMP_MARK_PAGES::all,
                                        BB_QMP_TABLE::fixed_seven,
                                        {/*commit_each=*/false}};
};
