// MTK QRV/KB7/JN4 Style (identifier 178).
#include "BBMgr_MTK_QRV.h"

#include "rtos.h"

// Binds the scheme to its identifier; placement and page work come from BBMtkQrv.
BB_SCHEME(BBMgr_MTK_QRV, 178, "MTK QRV/KB7/JN4 Style", "BBMgr_MTK_QRV");

BBMgr_MTK_QRV::BBMgr_MTK_QRV(BB_SCHEME_CTOR_PARAMS) : BBMtkQrv(BB_SCHEME_CTOR_ARGS) {
  rtos::dbgprintf("BBMgr_MTK_QRV: ctor\n");
}
