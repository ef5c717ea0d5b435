// Skip With ReedSolomonECC (identifier 242).
#include "BBMgr_Skip_With_ReedSolomonECC.h"

BB_SCHEME_REGISTER(BBMgr_Skip_With_ReedSolomonECC, 242, "Skip With ReedSolomonECC", "BBMgr_Skip_With_ReedSolomonECC");

// The destructor line is the writer's.
BBMgr_Skip_With_ReedSolomonECC::~BBMgr_Skip_With_ReedSolomonECC() { DtorTrace("BBMgr_MTK6516: dtor\n"); }
