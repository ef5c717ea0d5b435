// Qualcomm MSM6100 style: the skip scheme under its own identifier and class.
#pragma once

#include "BBMgr_Skip.h"

class BBMgr_Qualcomm : public BBMgr_Skip {
 public:
  BB_SCHEME_CLASS(BBMgr_Qualcomm, BBMgr_Skip);

  void NewImageDataNotify() override;
};
