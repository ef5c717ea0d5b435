// Brisco Navigation Skip: the skip rule in a class of its own, derived from the framework
// (not from BBMgr_Skip); the engine's own bad-block mark scan.
#pragma once

#include "BBSkipRule.h"

class BBMgr_Brisco_Nav_Skip : public BBSkipRule<BBMgr_Brisco_Nav_Skip> {
 public:
  BB_SCHEME_CLASS(BBMgr_Brisco_Nav_Skip, BBSkipRule<BBMgr_Brisco_Nav_Skip>);
  // Beyond the device raises on every socket, active or not.
  static constexpr BB_SKIP_RULE kSkipRule{"BBMgr_Brisco_Nav_Skip", /*every_socket=*/true};
};
