// Monahans BBM (identifier 108).
#include "BBMgr_Monahans.h"

#include "Monahans6ByteEcc.h"

// Stores the family's sector codes on the table page when m_bUpdateECC is set, pair-swapped for
// two-byte words.
BB_SCHEME(BBMgr_Monahans, 108, "Monahans BBM", "BBMgr_Monahans");

const char* BBMgr_Monahans::FileName() const { return _BBFileName; }

void BBMgr_Monahans::TableCodePlace(u8* page) {
  if (m_bUpdateECC != 0) SectorCodesStore(page, MonahansEcc::ECC_Monahans_6BYTE, m_dev_word_size == 2);
}
