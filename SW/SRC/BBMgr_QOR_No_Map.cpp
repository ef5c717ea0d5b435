// QOR No Map style (identifier 127).
#include "BBMgr_QOR_No_Map.h"

BB_SCHEME(BBMgrQOR_No_Map, 127, "QOR No Map style", "BBMgr_QOR_No_Map");
