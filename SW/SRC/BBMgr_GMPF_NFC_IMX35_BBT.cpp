// Generic MPF NFC BBT ECC (identifier 220).
#include "BBMgr_GMPF_NFC_IMX35_BBT.h"

#include "NfcReedSolomon.h"

BB_SCHEME_REGISTER(BBMgr_GMPF_NFC_IMX35_BBT, 220, "Generic MPF NFC BBT ECC", "BBMgr_GMPF_NFC_IMX35_BBT");

BBMgr_GMPF_NFC_IMX35_BBT::~BBMgr_GMPF_NFC_IMX35_BBT() = default;

const IMX_NFC_RULE BBMgr_GMPF_NFC_IMX35_BBT::kImxRule{
    .file = _BBFileName,
    .built_line = "BBMgr_GMPF_NFC_BBT_ECC was built on %s %s    Bbt-P?:%d dbg:%d",
    .search_line = "GMPF_NFC_BBT_ECC- Searching BB-tbl pageindex:#%d Blk#:%x Psize:%X",
    .hello_line = "GMPF_NFC_BBT_ECC- Hello=>Dut:%d Page:%x indx:%d p_size:%x A_dut:%x dut:%x,%X %x",
    .length_msg = "Partition length exceeds partition size.",
    .short_line = "Not enough blocks in partition %d on DUT%d \n",
    .too_many_line = "Too many bad (%d) blocks in partition %d on DUT%d",
    .mapped_line = "Mapped socket: %d  BB/PP-table blocks to: %d ",
    .form = IMX_TABLE_FORM::reed_solomon,
    .bbt_key = true,
    .page_line_for_tables = false,
    .first_key_is_ecc_start = false,
};

void BBMgr_GMPF_NFC_IMX35_BBT::ComputeNFC_ECC_IMX35(unsigned char* page, unsigned char* check, int offset) {
  NfcReedSolomon::ComputeNFC_ECC_IMX35(page, check, offset);
}
