// Qualcomm MSM6100 style (identifier 6): behaves exactly as the skip scheme.
#include "BBMgr_Qualcomm.h"

#include "rtos.h"

namespace {

const char* const _BBSchemeName = "Qualcomm MSM6100 style";
constexpr u32 _BBUniqueID = 6;
const char* const _BBFileName = "BBMgr_Qualcomm";
const BadBlockMgr::BB_SCHEME_CTR _fpBBSchemeCtr = &BBMgr_Qualcomm::Construct;

BB_SCHEME_REGISTRATION();

}  // namespace

BBMgr_Qualcomm::~BBMgr_Qualcomm() { rtos::dbgprintf("BBMgr_Qualcomm: dtor\n"); }

BadBlockMgr* BBMgr_Qualcomm::Construct(BB_SCHEME_PARAMS* params) {
  return ConstructScheme<BBMgr_Qualcomm>(params);
}

void BBMgr_Qualcomm::NewImageDataNotify() {}
