// Skip Bad Blocks within PrivateArea: the skip rule in a class of its own, derived from the
// framework, for large-page devices, limited to the private area: the first P image blocks
// ("Blocks of Private Area") are programmed, verified and read. The placement is not
// bounded by P: bad blocks among the first blocks push the area's last image blocks past
// block P - 1.
#pragma once

#include "BBSkipRule.h"

class BBMgr_Skip_PRA : public BBSkipRule<BBMgr_Skip_PRA> {
 public:
  BB_SCHEME_CLASS(BBMgr_Skip_PRA, BBSkipRule<BBMgr_Skip_PRA>);
  // Beyond the device raises on every socket, active or not.
  static constexpr BB_SKIP_RULE kSkipRule{"BBMgr_Skip_PrivateArea", /*every_socket=*/true};

  void Initialize() override;
  u32 NumBlocksProgGet() override;

  // P, the image blocks of the private area.
  u32 m_dwPrivateAreaBlocks = 33;
};
