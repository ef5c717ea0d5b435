// Skip with Check image ECC (identifier 254).
#include "BBMgr_Skip_with_Check_image_ECC.h"

BB_SCHEME(BBMgr_Skip_with_Check_image_ECC, 254, "Skip with Check image ECC", "BBMgr_Skip_with_Check_image_ECC");

// Image block 0 lies on block 0 of every socket, bad or not; every other block follows the
// skip rule, in which a listed block 0 counts like any other bad block.
void BBMgr_Skip_with_Check_image_ECC::BlockNumTranslate(u32 blk, u32* phys, u32 start) {
  if (blk == 0) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = 0;
    return;
  }
  BBMgr_Skip::BlockNumTranslate(blk, phys, start);
}

bool BBMgr_Skip_with_Check_image_ECC::NeedBBMStyleErase() { return true; }

// The framework's rules without the one on block 0.
bool BBMgr_Skip_with_Check_image_ECC::BadBlocksReadNotify() { return FailingRulesRun(false, nullptr); }
