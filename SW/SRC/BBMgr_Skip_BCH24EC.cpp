// Skip BCH24-EC (identifier 251).
#include "BBMgr_Skip_BCH24EC.h"

#include "rtos.h"

namespace {

const char* const _BBSchemeName = "Skip BCH24-EC";
constexpr u32 _BBUniqueID = 251;
const char* const _BBFileName = "BBMgr_Skip_BCH24EC";
const BadBlockMgr::BB_SCHEME_CTR _fpBBSchemeCtr = &BBMgr_Skip_BCH24EC::Construct;

BB_SCHEME_REGISTRATION();

}  // namespace

BBMgr_Skip_BCH24EC::~BBMgr_Skip_BCH24EC() { rtos::dbgprintf("BBMgr_Skip_BCH24EC: dtor\n"); }

BadBlockMgr* BBMgr_Skip_BCH24EC::Construct(BB_SCHEME_PARAMS* params) {
  return ConstructScheme<BBMgr_Skip_BCH24EC>(params);
}
