// QMP with BRCM ECC: the Qualcomm multiple partition scheme under its own identifier and
// class, with trace lines of its own.
#pragma once

#include "BBMgr_QualcommMPF.h"

class BBMgr_QMP_BRCM_ECC : public BBMgr_QualcommMPF {
 public:
  BB_SCHEME_CLASS(BBMgr_QMP_BRCM_ECC, BBMgr_QualcommMPF);
  BBMgr_QMP_BRCM_ECC(BB_SCHEME_CTOR_PARAMS);

  /* 0 */ void Initialize() override;
};
