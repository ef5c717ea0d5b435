// Skip scheme: image block i goes to the i-th good block of each socket. Base class of the
// many schemes that skip bad blocks inside regions of their own (slot 42's start block).
#pragma once

#include "BBSkipRule.h"

class BBMgr_Skip : public BBSkipRule<BBMgr_Skip> {
 public:
  BB_SCHEME_CLASS(BBMgr_Skip, BBSkipRule<BBMgr_Skip>);
  // Beyond the device raises on every socket, active or not.
  static constexpr BB_SKIP_RULE kSkipRule{"BBMgr_Skip", /*every_socket=*/true};
};
