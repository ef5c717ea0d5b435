// FlashFX Pro 3.0 with MarvelECC block-map scheme (identifier 142).
#include "BBMgr_Datalight_v3_MVECC.h"

#include <cstdio>

#include "Monahans6ByteEcc.h"

BB_SCHEME(BBMgrDatalight_v3MVECC, 142, "FlashFX Pro 3.0 with MarvelECC", "BBMgr_Datalight_v3_MVECC");

void BBMgrDatalight_v3MVECC::ECC_Monahans_6BYTE(const u8* data, u8* ecc, u8 type) {
  MonahansEcc::ECC_Monahans_6BYTE(data, ecc, type);
}

void BBMgrDatalight_v3MVECC::Initialize() {
  m_blk_bad_max = m_dev_blocks * 24 / 1024;
  BadBlockMgr::Initialize();
  // The sectors' codes follow each other from spare byte 40.
  const u32 sectors = m_mainarea_sz_bytes / 512;
  if (m_spare_sz_bytes < kEccAt + 6 * sectors) {
    char msg[120];
    std::snprintf(msg, sizeof msg, "The six-byte ECC of %u sectors needs %u spare bytes, the page has %u",
                  static_cast<unsigned>(sectors), static_cast<unsigned>(kEccAt + 6 * sectors),
                  static_cast<unsigned>(m_spare_sz_bytes));
    Raise(552, __LINE__, _BBFileName, msg);
  }
  VolumeSetUp(m_blk_bad_max, _BBFileName);
  SpecialMarkSetUp();
  UserSizePost();
}

bool BBMgrDatalight_v3MVECC::MapWalk(int s, u32* table) { return FfxRunWalk(s, table, {0, false}); }

void BBMgrDatalight_v3MVECC::BmpCodes(int s) {
  // Over the byte string, whose words are those the device receives: type 1.
  for (u32 c = 0; c < 2; ++c) {
    u8* page = m_bmp_pages.Page(c, s);
    for (u32 n = 0; n < m_mainarea_sz_bytes / 512; ++n)
      ECC_Monahans_6BYTE(page + 512 * n, page + m_mainarea_sz_bytes + kEccAt + 6 * n, 1);
  }
}
