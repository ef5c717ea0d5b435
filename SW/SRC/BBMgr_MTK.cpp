// MTK File Trans format (identifier 99).
#include "BBMgr_MTK.h"

#include "rtos.h"

BB_SCHEME(BBMgr_MTK, 99, "MTK File Trans format", "BBMgr_MTK");

BBMgr_MTK::BBMgr_MTK(BB_SCHEME_CTOR_PARAMS) : BBMtkImage(BB_SCHEME_CTOR_ARGS) { rtos::dbgprintf("BBMgr_MTK: ctor\n"); }
