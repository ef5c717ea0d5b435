// Skip BCH24-EC (identifier 251).
#include "BBMgr_Skip_BCH24EC.h"

BB_SCHEME(BBMgr_Skip_BCH24EC, 251, "Skip BCH24-EC", "BBMgr_Skip_BCH24EC");
