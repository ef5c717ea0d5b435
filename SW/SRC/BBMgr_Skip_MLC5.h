// Skip bad blocks MLC5: the skip rule; pages 4 to 9, 126 and 127 of image block 0 carry no
// data (the page set of schemes 138, 176 and 186, which differ only in their names).
#pragma once

#include "BBMlcSkip.h"

class BBMgr_Skip_MLC5 : public BBMlcSkip<BBMgr_Skip_MLC5> {
 public:
  BB_SCHEME_CLASS(BBMgr_Skip_MLC5, BBMlcSkip<BBMgr_Skip_MLC5>);
  // Beyond the device raises on every socket, active or not.
  static constexpr BB_SKIP_RULE kSkipRule{"BBMgr_Skip_MLC5", /*every_socket=*/true};
  static constexpr const auto& kPagesLeftOut = kMLC2PagesLeftOut;
};
