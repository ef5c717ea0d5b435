// Qualcomm multiple partition scheme (identifier 26).
#include "BBMgr_QualcommMPF.h"

BB_SCHEME(BBMgr_QualcommMPF, 26, "Qualcomm Multiple Partition style", "BBMgr_QualcommMPF");
