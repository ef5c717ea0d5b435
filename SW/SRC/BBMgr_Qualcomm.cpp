// Qualcomm MSM6100 style (identifier 6): behaves exactly as the skip scheme.
#include "BBMgr_Qualcomm.h"

BB_SCHEME(BBMgr_Qualcomm, 6, "Qualcomm MSM6100 style", "BBMgr_Qualcomm");

void BBMgr_Qualcomm::NewImageDataNotify() {}
