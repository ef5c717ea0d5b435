// Qualcomm multiple partition scheme for OMAP (identifier 217; the display name is the
// Qualcomm scheme's).
#include "BBMgr_Skip_MPF_OMAP.h"

BB_SCHEME(BBMgr_Skip_MPF_OMAP, 217, "Qualcomm Multiple Partition style", "BBMgr_Skip_MPF_OMAP");
