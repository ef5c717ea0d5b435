// Monahans with BCH ECC (identifier 248).
#include "BBMgr_Monahans_with_BCH_ECC.h"

BB_SCHEME_REGISTER(BBMgr_Monahans_with_BCH_ECC, 248, "Monahans with BCH ECC", "BBMgr_Monahans_with_BCH_ECC");

BBMgr_Monahans_with_BCH_ECC::~BBMgr_Monahans_with_BCH_ECC() { DtorTrace("BBMgr_Monahans: dtor\n"); }

const char* BBMgr_Monahans_with_BCH_ECC::FileName() const { return _BBFileName; }

void BBMgr_Monahans_with_BCH_ECC::TableCodePlace(u8* page) {
  if (m_bUpdateECC != 0) NrBootRomCodePlace(page, m_mainarea_sz_bytes, m_dev_word_size == 2, m_dev_word_size == 2);
}
