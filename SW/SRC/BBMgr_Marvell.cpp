// Marvell file system (identifier 105).
#include "BBMgr_Marvell.h"

BB_SCHEME(BBMgr_Marvell, 105, "Marvell File System", "BBMgr_Marvell");
