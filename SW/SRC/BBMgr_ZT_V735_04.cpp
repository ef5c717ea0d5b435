// Zinterra V735 0.4 (identifier 182).
#include "BBMgr_ZT_V735_04.h"

BB_SCHEME(BBMgr_ZT_V735_04, 182, "Zinterra V735 0.4", "BBMgr_ZT_V735_04");
