// Skip bad blocks for MLC: the skip rule; pages 2 to 5, 126 and 127 of image block 0 carry no
// data.
#pragma once

#include "BBMlcSkip.h"

class BBMgr_Skip_MLC : public BBMlcSkip<BBMgr_Skip_MLC> {
 public:
  BB_SCHEME_CLASS(BBMgr_Skip_MLC, BBMlcSkip<BBMgr_Skip_MLC>);
  // Beyond the device raises on every socket, active or not.
  static constexpr BB_SKIP_RULE kSkipRule{"BBMgr_Skip_MLC", /*every_socket=*/true};
  static constexpr u32 kPagesLeftOut[] = {2, 3, 4, 5, 126, 127};
};
