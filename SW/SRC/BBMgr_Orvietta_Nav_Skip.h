// Orvietta Navigation large blocks: the skip rule in a class of its own, derived from the
// framework, with a fixed special-mark table that puts the bad-block mark of its 8-bit
// devices in spare byte 5.
#pragma once

#include "BBSkipRule.h"

class BBMgr_Orvietta_Nav_Skip : public BBSkipRule<BBMgr_Orvietta_Nav_Skip> {
 public:
  BB_SCHEME_CLASS(BBMgr_Orvietta_Nav_Skip, BBSkipRule<BBMgr_Orvietta_Nav_Skip>);
  // Beyond the device raises on every socket, active or not.
  static constexpr BB_SKIP_RULE kSkipRule{"BBMgr_Orvietta_Nav_Skip", /*every_socket=*/true};

  // One code per spare byte of a large-page device; the last is the end code.
  static constexpr u32 kSpecialBBmarkEntries = 64;
  static constexpr u32 kMarkByte = 5;

  void Initialize() override;
  bool HasSpecialBBmark() override;
  u16* GetSpecialBBmark() override;

  // The special-mark table (host memory); null until Initialize builds it.
  u16* m_SpecialBBmark_p = nullptr;
};
