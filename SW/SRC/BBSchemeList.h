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
BB_SCHEME_ROW(10,  60,  "BBMgr_Skip_BBMark")
BB_SCHEME_ROW(16,  6,   "BBMgr_Qualcomm")
BB_SCHEME_ROW(17,  26,  "BBMgr_QualcommMPF")
BB_SCHEME_ROW(23,  116, "BBMgr_GenericMPF")
BB_SCHEME_ROW(24,  114, "BBMgr_X-Loader_Skip")
BB_SCHEME_ROW(25,  115, "BBMgr_QualcommMPF_21")
BB_SCHEME_ROW(34,  105, "BBMgr_Marvell")
BB_SCHEME_ROW(37,  129, "BBMgr_NFC_ECC_Multiple_Partition")
BB_SCHEME_ROW(51,  136, "BBMgr_InfinionMPF")
BB_SCHEME_ROW(52,  153, "BBMgr_SkipMPF_MLC")
BB_SCHEME_ROW(62,  181, "BBMgr_Skip_Atmel_Largepage")
BB_SCHEME_ROW(63,  86,  "BBMgr_VQ318_Broadcom")
BB_SCHEME_ROW(68,  190, "BBMgr_PellucorMPF")
BB_SCHEME_ROW(69,  192, "BBMgr_Skip_Monahans_ECC")
BB_SCHEME_ROW(83,  217, "BBMgr_Skip_MPF_OMAP")
BB_SCHEME_ROW(86,  219, "BBMgr_QMPwithSpecialBBM")
BB_SCHEME_ROW(87,  182, "BBMgr_ZT_V735_04")
BB_SCHEME_ROW(89,  221, "BBMgr_PellucorMPF_V2")
BB_SCHEME_ROW(98,  231, "BBMgr_QMPBRCMECC")
BB_SCHEME_ROW(108, 251, "BBMgr_Skip_BCH24EC")
// clang-format on
