// Skip bad blocks MLC2 (identifier 138).
#include "BBMgr_Skip_MLC2.h"

BB_SCHEME(BBMgr_Skip_MLC2, 138, "Skip bad blocks MLC2", "BBMgr_Skip_MLC2");
