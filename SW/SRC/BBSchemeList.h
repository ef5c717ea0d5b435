// The registry table: every scheme source file in registration order. Registration runs
// from the files' static initialisers in link order, so this order is also the order of
// the registry listing and of the searches by identifier.
//
// One row per scheme file: BB_SCHEME_ROW(position, identifier, "source file"), where the
// position is the scheme's place among all registered schemes of the system (schemes not
// yet in this build leave gaps). The build takes its list of scheme sources from these
// rows (CMakeLists.txt), and the registry and conformance tests take the order from them;
// a scheme is added by adding its row here at its position.
//
// Include this file after defining BB_SCHEME_ROW; it has no include guard on purpose.
// clang-format off
BB_SCHEME_ROW(1,   0,   "BBMgr_None")
BB_SCHEME_ROW(2,   1,   "BBMgr_Skip")
BB_SCHEME_ROW(6,   33,  "BBMgr_GBBM2")
BB_SCHEME_ROW(7,   28,  "BBMgr_GBBM2_UPCB")
BB_SCHEME_ROW(10,  60,  "BBMgr_Skip_BBMark")
BB_SCHEME_ROW(16,  6,   "BBMgr_Qualcomm")
BB_SCHEME_ROW(27,  95,  "BBMgr_GBBM22_SMDImageFormat")
BB_SCHEME_ROW(30,  112, "BBMgr_GBBM22_FENWIX")
BB_SCHEME_ROW(62,  181, "BBMgr_Skip_Atmel_Largepage")
BB_SCHEME_ROW(69,  192, "BBMgr_Skip_Monahans_ECC")
BB_SCHEME_ROW(108, 251, "BBMgr_Skip_BCH24EC")
// clang-format on
