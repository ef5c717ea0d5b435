// Skip_Ruvelle (identifier 88).
#include "BBMgr_Skip_Ruvelle.h"

BB_SCHEME(BBMgr_Skip_Ruvelle, 88, "Skip_Ruvelle", "BBMgr_Skip_Ruvelle");
