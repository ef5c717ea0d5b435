// Generic MPF NFC_IMX_ECC & BBT (identifier 173).
#include "BBMgr_GMPF_NFC_IMX_ECC_BBT.h"

BB_SCHEME_REGISTER(BBMgr_GMPF_NFC_IMX_ECC_BBT, 173, "Generic MPF NFC_IMX_ECC & BBT", "BBMgr_GMPF_NFC_IMX_ECC_BBT");

namespace {

// "Debug Messages in Eventlog", shared by every object of the scheme: 0 until first read.
u32 g_dwDebugLevel = 0;

}  // namespace

BBMgr_GMPF_NFC_IMX_ECC_BBT::~BBMgr_GMPF_NFC_IMX_ECC_BBT() = default;

const IMX_NFC_RULE BBMgr_GMPF_NFC_IMX_ECC_BBT::kImxRule{
    .file = _BBFileName,
    .built_line = "BBMgr_GMPF_NFC_IMX_ECC_BBT was built on %s %s",
    .search_line = "",
    .hello_line = "",
    .length_msg = "Partition length exceeds partition size.",
    .short_line = "Not enough blocks in partition %d on DUT%d \n",
    .too_many_line = "Too many bad (%d) blocks in partition %d on DUT%d",
    .mapped_line = "Mapped socket: %d  BB/PP-table blocks to: %d ",
    .form = IMX_TABLE_FORM::imx31,
    .bbt_key = false,
    .page_line_for_tables = false,
    .first_key_is_ecc_start = false,
    .member = IMX_MEMBER::imx31,
    .shared_level = &g_dwDebugLevel,
};
