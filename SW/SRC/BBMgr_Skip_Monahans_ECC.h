// Skip With Monahans ECC: the skip rule in a class of its own, derived from the framework
// (not from BBMgr_Skip), with its own slot 42 and file; it writes no ECC of its own.
#pragma once

#include "BBSkipRule.h"

class BBMgr_Skip_Monahans_ECC : public BBSkipRule<BBMgr_Skip_Monahans_ECC> {
 public:
  BB_SCHEME_CLASS(BBMgr_Skip_Monahans_ECC, BBSkipRule<BBMgr_Skip_Monahans_ECC>);
  // Beyond the device raises on every socket, active or not.
  static constexpr BB_SKIP_RULE kSkipRule{"BBMgr_Skip_Monahans_ECC", /*every_socket=*/true};
};
