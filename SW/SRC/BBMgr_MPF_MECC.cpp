// MPF MECC (identifier 234).
#include "BBMgr_MPF_MECC.h"

// Registers the scheme, describes it to the shared i.MX NFC code through one rule record of table
// form mecc, and wraps that family's check-code routine.
BB_SCHEME_REGISTER(BBMgr_MPF_MECC, 234, "MPF MECC", "BBMgr_MPF_MECC");

BBMgr_MPF_MECC::~BBMgr_MPF_MECC() = default;

const IMX_NFC_RULE BBMgr_MPF_MECC::kImxRule{
    .file = _BBFileName,
    .built_line = "BBMgr_MPF_MECC was built on %s %s    Bbt-P?:%d dbg:%d",
    .search_line = "BBMgr_MPF_MECC- Searching BB-tbl pageindex:#%d Blk#:%x Psize:%X",
    .hello_line = "BBMgr_MPF_MECC- Hello=>Dut:%d Page:%x indx:%d p_size:%x A_dut:%x dut:%x,%X %x",
    .length_msg = "Partition length exceeds partition size.",
    .short_line = "Not enough blocks in partition %d on DUT%d \n",
    .too_many_line = "Too many bad (%d) blocks in partition %d on DUT%d",
    .mapped_line = "Mapped socket: %d  BB/PP-table blocks to: %d ",
    .form = IMX_TABLE_FORM::mecc,
    .bbt_key = true,
    .page_line_for_tables = true,
    .first_key_is_ecc_start = false,
};

// offset counts bytes from page, not sectors; nothing is bounds-checked here, so the caller
// supplies the whole sector and room for four check bytes.
void BBMgr_MPF_MECC::ComputeECC_V1(unsigned char* page, unsigned char* check, int offset) {
  ImxMeccCheck(page + offset, check);
}
