// Skip with Check image ECC: the skip scheme with image block 0 fixed on block 0, a bad
// block 0 that fails no socket, and an erase of only the blocks the image uses. The page
// data are the image's: the scheme writes no ECC of its own.
#pragma once

#include "BBMgr_Skip.h"

class BBMgr_Skip_with_Check_image_ECC : public BBMgr_Skip {
 public:
  BB_SCHEME_CLASS(BBMgr_Skip_with_Check_image_ECC, BBMgr_Skip);

  void BlockNumTranslate(u32 blk, u32* phys, u32 start) override;
  bool NeedBBMStyleErase() override;
  bool BadBlocksReadNotify() override;
};
