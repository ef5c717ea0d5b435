// Infinion multiple partition scheme (identifier 136).
#include "BBMgr_InfinionMPF.h"

BB_SCHEME(BBMgr_InfinionMPF, 136, "Infinion Multiple Partitions style", "BBMgr_InfinionMPF");
