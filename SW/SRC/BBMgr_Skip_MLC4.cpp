// Skip bad blocks MLC4 (identifier 176).
#include "BBMgr_Skip_MLC4.h"

BB_SCHEME(BBMgr_Skip_MLC4, 176, "Skip bad blocks MLC4", "BBMgr_Skip_MLC4");
