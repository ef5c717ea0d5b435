// QOR No Map Config style (identifier 169).
#include "BBMgr_QOR_No_Map_Config.h"

BB_SCHEME(BBMgrQOR_No_Map_Config, 169, "QOR No Map Config style", "BBMgr_QOR_No_Map_Config");
