// Skip Bad Blocks for MLC (identifier 98).
#include "BBMgr_Skip_MLC.h"

BB_SCHEME(BBMgr_Skip_MLC, 98, "Skip Bad Blocks for MLC", "BBMgr_Skip_MLC");
