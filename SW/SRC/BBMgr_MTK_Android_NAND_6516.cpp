// MTK Android Nand Writer 6516 (identifier 238).
#include "BBMgr_MTK_Android_NAND_6516.h"

BB_SCHEME(BBMgr_MTK6516, 238, "MTK Android Nand Writer 6516", "BBMgr_MTK_Android_NAND_6516");
