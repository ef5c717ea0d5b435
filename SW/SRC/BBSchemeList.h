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
BB_SCHEME_ROW(3,   53,  "BBMgr_MODE4")
BB_SCHEME_ROW(4,   72,  "BBMgr_MODE5")
BB_SCHEME_ROW(6,   33,  "BBMgr_GBBM2")
BB_SCHEME_ROW(7,   28,  "BBMgr_GBBM2_UPCB")
BB_SCHEME_ROW(10,  60,  "BBMgr_Skip_BBMark")
BB_SCHEME_ROW(12,  21,  "BBMgr_1000_Logical_Block_Skip")
BB_SCHEME_ROW(13,  54,  "BBMgr_1000_Logical_Block_Skip_2")
BB_SCHEME_ROW(16,  6,   "BBMgr_Qualcomm")
BB_SCHEME_ROW(17,  26,  "BBMgr_QualcommMPF")
BB_SCHEME_ROW(19,  88,  "BBMgr_Skip_Ruvelle")
BB_SCHEME_ROW(22,  94,  "BBMgr_Skip_RGB")
BB_SCHEME_ROW(23,  116, "BBMgr_GenericMPF")
BB_SCHEME_ROW(24,  114, "BBMgr_X-Loader_Skip")
BB_SCHEME_ROW(25,  115, "BBMgr_QualcommMPF_21")
BB_SCHEME_ROW(26,  98,  "BBMgr_Skip_MLC")
BB_SCHEME_ROW(27,  95,  "BBMgr_GBBM22_SMDImageFormat")
BB_SCHEME_ROW(28,  107, "BBMgr_Skip_PrivateArea")
BB_SCHEME_ROW(30,  112, "BBMgr_GBBM22_FENWIX")
BB_SCHEME_ROW(34,  105, "BBMgr_Marvell")
BB_SCHEME_ROW(36,  127, "BBMgr_QOR_No_Map")
BB_SCHEME_ROW(37,  129, "BBMgr_NFC_ECC_Multiple_Partition")
BB_SCHEME_ROW(39,  23,  "BBMgr_Brisco_Nav_Skip")
BB_SCHEME_ROW(41,  138, "BBMgr_Skip_MLC2")
BB_SCHEME_ROW(42,  176, "BBMgr_Skip_MLC4")
BB_SCHEME_ROW(43,  186, "BBMgr_Skip_MLC5")
BB_SCHEME_ROW(44,  140, "BBMgr_ReadBack")
BB_SCHEME_ROW(48,  150, "BBMgr_Orvietta_Nav_Skip")
BB_SCHEME_ROW(51,  136, "BBMgr_InfinionMPF")
BB_SCHEME_ROW(52,  153, "BBMgr_SkipMPF_MLC")
BB_SCHEME_ROW(53,  139, "BBMgr_Skip_MLC3")
BB_SCHEME_ROW(57,  77,  "BBMgr_GBBM2_PIA_RFS121")
BB_SCHEME_ROW(61,  146, "BBMgr_EMP_SDKR2A")
BB_SCHEME_ROW(62,  181, "BBMgr_Skip_Atmel_Largepage")
BB_SCHEME_ROW(63,  86,  "BBMgr_VQ318_Broadcom")
BB_SCHEME_ROW(68,  190, "BBMgr_PellucorMPF")
BB_SCHEME_ROW(69,  192, "BBMgr_Skip_Monahans_ECC")
BB_SCHEME_ROW(74,  209, "BBMgr_Block0Only")
BB_SCHEME_ROW(75,  172, "BBMgr_ADI_XSR")
BB_SCHEME_ROW(77,  148, "BBMgr_MTK_YXD")
BB_SCHEME_ROW(83,  217, "BBMgr_Skip_MPF_OMAP")
BB_SCHEME_ROW(84,  169, "BBMgr_QOR_No_Map_Config")
BB_SCHEME_ROW(86,  219, "BBMgr_QMPwithSpecialBBM")
BB_SCHEME_ROW(87,  182, "BBMgr_ZT_V735_04")
BB_SCHEME_ROW(89,  221, "BBMgr_PellucorMPF_V2")
BB_SCHEME_ROW(98,  231, "BBMgr_QMPBRCMECC")
BB_SCHEME_ROW(105, 218, "BBMgr_KopperalTelecom")
BB_SCHEME_ROW(108, 251, "BBMgr_Skip_BCH24EC")
BB_SCHEME_ROW(111, 254, "BBMgr_Skip_with_Check_image_ECC")
// clang-format on
