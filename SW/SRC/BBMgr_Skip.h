// Skip scheme: image block i goes to the i-th good block of each socket. Base class of the
// many schemes that skip bad blocks inside regions of their own (slot 42's start block).
#pragma once

#include "BadBlockMgr.h"

class BBMgr_Skip : public BadBlockMgr {
 public:
  using BadBlockMgr::BadBlockMgr;
  ~BBMgr_Skip() override;

  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

  void BlockNumTranslate(u32 blk, u32* phys) override;
  u32 NumBlocksProgGet() override;
  u32 NumBlocksReadGet() override;
  /* 42 */ virtual void BlockNumTranslate(u32 blk, u32* phys, u32 start);
};
