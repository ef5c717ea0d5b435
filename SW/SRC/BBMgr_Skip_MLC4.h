// Skip bad blocks MLC4: the skip rule; pages 4 to 9, 126 and 127 of image block 0 carry no
// data (the page set of schemes 138, 176 and 186, which differ only in their names).
#pragma once

#include "BBMlcSkip.h"

class BBMgr_Skip_MLC4 : public BBMlcSkip<BBMgr_Skip_MLC4> {
 public:
  BB_SCHEME_CLASS(BBMgr_Skip_MLC4, BBMlcSkip<BBMgr_Skip_MLC4>);
  // Beyond the device raises on every socket, active or not.
  static constexpr BB_SKIP_RULE kSkipRule{"BBMgr_Skip_MLC4", /*every_socket=*/true};
  static constexpr const auto& kPagesLeftOut = kMLC2PagesLeftOut;
};
