// Pellucor multiple partition scheme (identifier 190).
#include "BBMgr_PellucorMPF.h"

BB_SCHEME(BBMgr_PellucorMPF, 190, "Pellucor Multiple Partition style", "BBMgr_PellucorMPF");
