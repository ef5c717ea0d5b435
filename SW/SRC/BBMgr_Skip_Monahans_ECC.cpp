// Skip With Monahans ECC (identifier 192).
#include "BBMgr_Skip_Monahans_ECC.h"

#include "rtos.h"

namespace {

const char* const _BBSchemeName = "Skip With Monahans ECC";
constexpr u32 _BBUniqueID = 192;
const char* const _BBFileName = "BBMgr_Skip_Monahans_ECC";
const BadBlockMgr::BB_SCHEME_CTR _fpBBSchemeCtr = &BBMgr_Skip_Monahans_ECC::Construct;

BB_SCHEME_REGISTRATION();

}  // namespace

BBMgr_Skip_Monahans_ECC::~BBMgr_Skip_Monahans_ECC() { rtos::dbgprintf("BBMgr_Skip_Monahans_ECC: dtor\n"); }

BadBlockMgr* BBMgr_Skip_Monahans_ECC::Construct(BB_SCHEME_PARAMS* params) {
  return ConstructScheme<BBMgr_Skip_Monahans_ECC>(params);
}

void BBMgr_Skip_Monahans_ECC::BlockNumTranslate(u32 blk, u32* phys) { BlockNumTranslate(blk, phys, 0); }

u32 BBMgr_Skip_Monahans_ECC::NumBlocksProgGet() { return SkipNumBlocks(); }

u32 BBMgr_Skip_Monahans_ECC::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_Skip_Monahans_ECC::BlockNumTranslate(u32 blk, u32* phys, u32 start) {
  SkipTranslate(blk, phys, start, true, __LINE__, _BBFileName);
}
