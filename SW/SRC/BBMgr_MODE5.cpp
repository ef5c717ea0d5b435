// Quaddle Mode5 style (identifier 72).
#include "BBMgr_MODE5.h"

BB_SCHEME(BBMgr_MODE5, 72, "Quaddle Mode5 style", "BBMgr_MODE5");
