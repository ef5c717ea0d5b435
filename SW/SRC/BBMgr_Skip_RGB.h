// Skip with Required Good Blocks: the skip rule on large-page devices; a bad block inside the
// area that the two required-good keys give fails its socket when the engine reports it.
#pragma once

#include "BBReqGoodSkip.h"

class BBMgr_Skip_RGB : public BBReqGoodSkip<BBMgr_Skip_RGB> {
 public:
  BB_SCHEME_CLASS(BBMgr_Skip_RGB, BBReqGoodSkip<BBMgr_Skip_RGB>);
  // Beyond the device raises on every socket, active or not.
  static constexpr BB_SKIP_RULE kSkipRule{"BBMgr_Skip_RGB", /*every_socket=*/true};
  static constexpr BB_REQ_GOOD_RULE kReqGoodRule{"BBMgr_Skip_RGB", "BBMgr_Skip_RGB", /*fixed_area=*/false,
                                                 BB_SPMARK_LOW_GOOD, {5}, 1};
};
