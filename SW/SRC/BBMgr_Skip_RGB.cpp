// Skip with Required Good Blocks (identifier 94).
#include "BBMgr_Skip_RGB.h"

BB_SCHEME(BBMgr_Skip_RGB, 94, "Skip with Required Good Blocks", "BBMgr_Skip_RGB");
