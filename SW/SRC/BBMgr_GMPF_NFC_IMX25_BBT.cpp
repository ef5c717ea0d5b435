// Generic MPF NFC IMX25 BBT (identifier 252).
#include "BBMgr_GMPF_NFC_IMX25_BBT.h"

#include "NfcReedSolomon.h"

BB_SCHEME_REGISTER(BBMgr_GMPF_NFC_IMX25_BBT, 252, "Generic MPF NFC IMX25 BBT", "BBMgr_GMPF_NFC_IMX25_BBT");

BBMgr_GMPF_NFC_IMX25_BBT::~BBMgr_GMPF_NFC_IMX25_BBT() = default;

const IMX_NFC_RULE BBMgr_GMPF_NFC_IMX25_BBT::kImxRule{
    .file = _BBFileName,
    .built_line = nullptr,
    .search_line = "",
    .hello_line = "GMPF_NFC_BBT_ECC- Hello=>Dut:%d Page:%x indx:%d p_size:%x A_dut:%x dut:%x,%X %x\n",
    .length_msg = "Partition length exceeds part size.",
    .short_line = "Not enough blocks in part %d on DUT%d \n",
    .too_many_line = "Too many bad (%d) blocks in part %d on DUT%d",
    .mapped_line = "",
    .form = IMX_TABLE_FORM::reed_solomon,
    .bbt_key = false,
    .page_line_for_tables = false,
    .first_key_is_ecc_start = false,
    .member = IMX_MEMBER::imx25,
    .end_assert = "assert failed: endPart < m_dev_blocks",
};

void BBMgr_GMPF_NFC_IMX25_BBT::ComputeNFC_ECC_IMX25(unsigned char* page, unsigned char* check, int offset) {
  NfcReedSolomon::ComputeNFC_ECC_IMX25(page, check, offset);
}
