// Generic multiple partition scheme: the QMP partition model as it stands. Set-up takes
// every block out of the program selection and puts the used partitions' data blocks back;
// the special-mark table (spare words 0 and 5) is handed out on small pages only. Other
// schemes derive from this class and use its members.
#pragma once

#include "BBQmpModel.h"

class BBMgr_GenericMPF : public BBQmpRule<BBMgr_GenericMPF, BBQmpModel> {
 public:
  BB_SCHEME_CLASS(BBMgr_GenericMPF, BBQmpRule<BBMgr_GenericMPF, BBQmpModel>);
  static constexpr BB_QMP_RULE kQmpRule{"BBMgr_GenericMPF", BB_QMP_KEYS, "Not enough blocks in partition %d on DUT%d \n",
                                        BB_QMP_MARK_PAGES::small, BB_QMP_TABLE::fixed_seven};
};
