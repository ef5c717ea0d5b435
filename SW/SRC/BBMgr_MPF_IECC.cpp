// MPF IECC (identifier 257).
#include "BBMgr_MPF_IECC.h"

// Registers the scheme and fills the rule record that gives the shared i.MX NFC code no table
// form.
BB_SCHEME_REGISTER(BBMgr_MPF_IECC, 257, "MPF IECC", "BBMgr_MPF_IECC");

BBMgr_MPF_IECC::~BBMgr_MPF_IECC() = default;

const IMX_NFC_RULE BBMgr_MPF_IECC::kImxRule{
    .file = _BBFileName,
    .built_line = "BBMgr_MPF_IECC was built on %s %s  Int. ECC Block# :%d dbg:%d",
    .search_line = "",
    .hello_line = "",
    .length_msg = "Partition length exceeds partition size.",
    .short_line = "Not enough blocks in partition %d on DUT%d \n",
    .too_many_line = "",
    .mapped_line = "",
    .form = IMX_TABLE_FORM::none,
    .bbt_key = false,
    .page_line_for_tables = false,
    .first_key_is_ecc_start = true,
};

// The start block itself counts: with a start of 10, block 9 gives 0 and block 10 gives 0x0F.
u8 BBMgr_MPF_IECC::QueryExpOnChipECCState(int blk) {
  return static_cast<u32>(blk) >= m_dwOnChipEccStart ? 0x0F : 0;
}
