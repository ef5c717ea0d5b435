// Generic multiple partition scheme (identifier 116).
#include "BBMgr_GenericMPF.h"

BB_SCHEME(BBMgr_GenericMPF, 116, "Generic Multiple Partition", "BBMgr_GenericMPF");
