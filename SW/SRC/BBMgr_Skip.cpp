// Skip scheme (identifier 1).
#include "BBMgr_Skip.h"

#include "rtos.h"

namespace {

const char* const _BBSchemeName = "Skip Bad Blocks";
constexpr u32 _BBUniqueID = 1;
const char* const _BBFileName = "BBMgr_Skip";
const BadBlockMgr::BB_SCHEME_CTR _fpBBSchemeCtr = &BBMgr_Skip::Construct;

BB_SCHEME_REGISTRATION();

}  // namespace

BBMgr_Skip::~BBMgr_Skip() { rtos::dbgprintf("BBMgr_Skip: dtor\n"); }

BadBlockMgr* BBMgr_Skip::Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Skip>(params); }

void BBMgr_Skip::BlockNumTranslate(u32 blk, u32* phys) { BlockNumTranslate(blk, phys, 0); }

u32 BBMgr_Skip::NumBlocksProgGet() { return SkipNumBlocks(); }

u32 BBMgr_Skip::NumBlocksReadGet() { return NumBlocksProgGet(); }

// Beyond the device raises on every socket, active or not.
void BBMgr_Skip::BlockNumTranslate(u32 blk, u32* phys, u32 start) {
  SkipTranslate(blk, phys, start, true, __LINE__, _BBFileName);
}
