// MTK NAND FDM 4.5 (identifier 157).
#include "BBMgr_MTK_FDM45.h"

#include "rtos.h"

// Registers the scheme; its constructor only leaves a trace, the work being in BBMtkImage.
BB_SCHEME(BBMgr_MTK_FDM45, 157, "MTK NAND FDM 4.5", "BBMgr_MTK_FDM45");

BBMgr_MTK_FDM45::BBMgr_MTK_FDM45(BB_SCHEME_CTOR_PARAMS) : BBMtkImage(BB_SCHEME_CTOR_ARGS) {
  rtos::dbgprintf("BBMgr_MTK_FDM45: ctor\n");
}
