// Monahans with AtmelECC (identifier 201).
#include "BBMgr_Monahans_AtmelECC.h"

#include "SmartMediaEcc256.h"

// KeysAfterSpareAreaRead records the byte-swap key, and TableCodePlace uses it to choose the order
// in which the codes are stored.
BB_SCHEME(BBMgr_Monahans_AtmelECC, 201, "Monahans with AtmelECC", "BBMgr_Monahans_AtmelECC");

namespace {

void SmartMediaHalves(const u8* sector, u8* ecc, u8) { SmartMediaEcc::ECC_Monahans_2_3BByte(sector, ecc); }

}  // namespace

const char* BBMgr_Monahans_AtmelECC::FileName() const { return _BBFileName; }

void BBMgr_Monahans_AtmelECC::KeysAfterSpareAreaRead() {
  u32 v = 0;
  // A missing or zero key leaves the flag alone; at its initial 0, two-byte words get swapped
  // codes.
  if (m_flashapi_p->SFValueGet("ECC Byte Swap Enable", &v) && v != 0) m_bEccByteSwap = 1;
}

void BBMgr_Monahans_AtmelECC::TableCodePlace(u8* page) {
  if (m_bUpdateECC != 0) SectorCodesStore(page, SmartMediaHalves, m_dev_word_size == 2 && m_bEccByteSwap == 0);
}
