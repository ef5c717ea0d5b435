// Skip with partition style (identifier 66).
#include "BBMgr_Skip_Partition.h"

BB_SCHEME(BBMgr_SkipMPF, 66, "Skip with Partition style", "BBMgr_Skip_Partition");
