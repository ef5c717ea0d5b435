// Skip With Monahans ECC: the skip rule in a class of its own, derived directly from the
// framework; it writes no ECC of its own.
#pragma once

#include "BadBlockMgr.h"

class BBMgr_Skip_Monahans_ECC : public BadBlockMgr {
 public:
  using BadBlockMgr::BadBlockMgr;
  ~BBMgr_Skip_Monahans_ECC() override;

  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

  void BlockNumTranslate(u32 blk, u32* phys) override;
  u32 NumBlocksProgGet() override;
  u32 NumBlocksReadGet() override;
  /* 42 */ virtual void BlockNumTranslate(u32 blk, u32* phys, u32 start);
};
