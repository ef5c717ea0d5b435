// QMP with BRCM ECC (identifier 231). Errors name the Qualcomm scheme's file.
#include "BBMgr_QMPBRCMECC.h"

#include "rtos.h"

BB_SCHEME_REGISTER(BBMgr_QMP_BRCM_ECC, 231, "QMP with BRCM ECC", "BBMgr_QMPBRCMECC");

BBMgr_QMP_BRCM_ECC::BBMgr_QMP_BRCM_ECC(BB_SCHEME_CTOR_PARAMS) : BBMgr_QualcommMPF(BB_SCHEME_CTOR_ARGS) {
  rtos::dbgprintf("BBMgr_QMP_BRCM_ECC construct\n");
}

BBMgr_QMP_BRCM_ECC::~BBMgr_QMP_BRCM_ECC() { rtos::dbgprintf("BBMgr_QMP_BRCM_ECC Destruct()\n"); }

void BBMgr_QMP_BRCM_ECC::Initialize() {
  rtos::dbgprintf("BBMgr_QMP_BRCM_ECC Initialize()\n");
  BBMgr_QualcommMPF::Initialize();
}
