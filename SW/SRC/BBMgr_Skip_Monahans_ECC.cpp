// Skip With Monahans ECC (identifier 192).
#include "BBMgr_Skip_Monahans_ECC.h"

BB_SCHEME(BBMgr_Skip_Monahans_ECC, 192, "Skip With Monahans ECC", "BBMgr_Skip_Monahans_ECC");
