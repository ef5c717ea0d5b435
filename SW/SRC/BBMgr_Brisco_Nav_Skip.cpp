// Brisco Navigation Skip (identifier 23).
#include "BBMgr_Brisco_Nav_Skip.h"

BB_SCHEME(BBMgr_Brisco_Nav_Skip, 23, "Brisco Navigation Skip", "BBMgr_Brisco_Nav_Skip");
