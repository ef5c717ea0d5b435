// EMP File System for SDKR2A: the skip rule in a class of its own, derived from the
// framework, with a fixed special-mark table; a socket whose block 0 (the file system's
// MBBS block) or block 1 (its IFBS block) is bad fails.
#pragma once

#include "BBSkipRule.h"

class BBMgr_EMP_SDKR2A : public BBSkipRule<BBMgr_EMP_SDKR2A> {
 public:
  BB_SCHEME_CLASS(BBMgr_EMP_SDKR2A, BBSkipRule<BBMgr_EMP_SDKR2A>);
  // Beyond the device raises on every socket, active or not.
  static constexpr BB_SKIP_RULE kSkipRule{"BBMgr_EMP_SDKR2A", /*every_socket=*/true};

  // 18 bytes of host memory; the codes end at entry 6.
  static constexpr u32 kSpecialBBmarkEntries = 9;
  static constexpr u32 kSpecialBBmarkEnd = 6;

  void Initialize() override;
  bool BadBlocksReadNotify() override;
  bool HasSpecialBBmark() override;
  u16* GetSpecialBBmark() override;

  // The special-mark table (host memory); null until Initialize builds it.
  u16* m_SpecialBBmark_p = nullptr;
};
