// Monahans with InternalECC V2 (identifier 233).
#include "BBMgr_Monahans_InternalECC_V2.h"

#include "BBMgr_Monahans_InternalECC.h"
#include "Monahans6ByteEcc.h"

BB_SCHEME(BBMgr_Monahans_InternalECC_V2, 233, "Monahans with InternalECC V2", "BBMgr_Monahans_InternalECC_V2");

const char* BBMgr_Monahans_InternalECC_V2::FileName() const { return _BBFileName; }

void BBMgr_Monahans_InternalECC_V2::KeysFirstRead() {
  u32 v = 0;
  if (m_flashapi_p->SFValueGet("OMAP ECC Block Cnt", &v)) m_dwOmapEccBlockCnt = static_cast<s32>(v);
}

void BBMgr_Monahans_InternalECC_V2::TableCodePlace(u8* page) {
  if (m_bUpdateECC == 0) return;
  if (m_dwOmapEccBlockCnt > 0) {
    SectorCodesStore(page, MonahansEcc::ECC_Monahans_6BYTE, m_dev_word_size == 2);
  } else {
    NrOnChipEccRoomLeave(page, m_mainarea_sz_bytes);
  }
}
