// Skip scheme (identifier 1).
#include "BBMgr_Skip.h"

BB_SCHEME(BBMgr_Skip, 1, "Skip Bad Blocks", "BBMgr_Skip");
