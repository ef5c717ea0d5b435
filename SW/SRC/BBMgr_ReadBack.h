// BBM_ReadBack: reads a window of chip blocks back into the image, either into the same
// image blocks or moved down so that the window starts at image block 0. Bad blocks are
// left out unless the job asks to read them, no socket fails for its bad blocks, and the
// job may name one bad-block mark position and code for the engine's scan. Pages left out
// are answered with a null pointer, which the engine skips; programming and verifying see
// exactly the pages a read stores.
#pragma once

#include "BadBlockMgr.h"

class BBMgr_ReadBack : public BadBlockMgr {
 public:
  BB_SCHEME_CLASS(BBMgr_ReadBack, BadBlockMgr);

  void Initialize() override;
  void BlockNumTranslate(u32 blk, u32* phys) override;
  u32 NumBlocksProgGet() override;
  u32 NumBlocksReadGet() override;
  void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override;
  void PageDataGetRead(u32 blk, u32 page, u8*& out, ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;
  bool HasSpecialBBmark() override;
  u16* GetSpecialBBmark() override;

  u8 m_bReadBadBlocks = 0;   // non-zero: bad blocks are read like good ones
  u8 m_bMoveReadBlocks = 0;  // non-zero: chip block From + i goes to image block i
  u32 m_dwReadFromBlock = 0; // From, the window's first chip block
  u32 m_dwReadBlocks = 0;    // blocks in the window
  u8 m_bDefaultBBMark = 1;   // non-zero: no mark code given, the engine's own scan applies
  u16* m_SpecialBBmark_p = nullptr;  // the special-mark table (host memory) of a given code

 private:
  // The chip block that image block blk reads.
  u32 ChipBlock(u32 blk) const;
  // Whether socket s lists chip block `chip` as bad.
  bool Listed(int s, u32 chip) const;
};
