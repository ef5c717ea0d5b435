// Qualcomm multiple partition scheme v2.1 (identifier 115).
#include "BBMgr_QualcommMPF_21.h"

BB_SCHEME(BBMgr_QualcommMPF_21, 115, "Qualcomm Multiple Partition v2.1", "BBMgr_QualcommMPF_21");
