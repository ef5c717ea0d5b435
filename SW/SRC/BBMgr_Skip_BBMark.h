// Skip with special bad-block marks: the skip rule in a class of its own, derived directly
// from the framework, with a special-mark table built from the bad-block mark keys that
// tells the engine where the devices carry their marks.
#pragma once

#include "BadBlockMgr.h"

class BBMgr_Skip_BBMark : public BadBlockMgr {
 public:
  using BadBlockMgr::BadBlockMgr;
  ~BBMgr_Skip_BBMark() override;

  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

  // Codes in the table: one per spare bus word; the last holds the end code.
  static constexpr u32 kSpecialBBmarkEntries = 32;

  void Initialize() override;
  void BlockNumTranslate(u32 blk, u32* phys) override;
  u32 NumBlocksProgGet() override;
  u32 NumBlocksReadGet() override;
  bool HasSpecialBBmark() override;
  u16* GetSpecialBBmark() override;
  /* 42 */ virtual void BlockNumTranslate(u32 blk, u32* phys, u32 start);

  // The special-mark table (host memory); null until the first Initialize builds it.
  u16* m_SpecialBBmark_p = nullptr;
};
