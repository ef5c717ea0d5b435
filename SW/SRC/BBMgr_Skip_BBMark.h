// Skip with special bad-block marks: the skip rule in a class of its own, derived from the
// framework (not from BBMgr_Skip), with a special-mark table built from the bad-block mark
// keys that tells the engine where the devices carry their marks.
#pragma once

#include "BBSkipRule.h"

class BBMgr_Skip_BBMark : public BBSkipRule<BBMgr_Skip_BBMark> {
 public:
  BB_SCHEME_CLASS(BBMgr_Skip_BBMark, BBSkipRule<BBMgr_Skip_BBMark>);
  // Beyond the device raises on every socket, active or not.
  static constexpr BB_SKIP_RULE kSkipRule{"BBMgr_Skip_BBMark", /*every_socket=*/true};

  // Codes in the table: one per spare bus word; the last holds the end code.
  static constexpr u32 kSpecialBBmarkEntries = 32;

  void Initialize() override;
  bool HasSpecialBBmark() override;
  u16* GetSpecialBBmark() override;

  // The special-mark table (host memory); null until the first Initialize builds it.
  u16* m_SpecialBBmark_p = nullptr;
};
