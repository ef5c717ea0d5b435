// Quaddle Mode4 style (identifier 53).
#include "BBMgr_MODE4.h"

BB_SCHEME(BBMgr_MODE4, 53, "Quaddle Mode4 style", "BBMgr_MODE4");
