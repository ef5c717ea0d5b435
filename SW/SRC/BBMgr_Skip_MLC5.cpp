// Skip bad blocks MLC5 (identifier 186).
#include "BBMgr_Skip_MLC5.h"

BB_SCHEME(BBMgr_Skip_MLC5, 186, "Skip bad blocks MLC5", "BBMgr_Skip_MLC5");
