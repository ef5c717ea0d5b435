// Samsung GBBM2 (identifier 33).
#include "BBMgr_GBBM2.h"

#include "GbbmLayouts.h"

BB_SCHEME(BBMgr_GBBM2, 33, "Samsung GBBM2", "BBMgr_GBBM2");

const char* const BBMgr_GBBM2::m_OS_startblk_str = kSFKeyOSStart;
const char* const BBMgr_GBBM2::m_OS_numblks_str = kSFKeyOSBlocks;

// Control blocks: 0 and 1 the unlocked ones at the reserve's start, 2 the locked one at
// the device's top. The unlocked PCB page links to the second unlocked block, the locked
// one to its own block. A map is one sector of the first 127 list entries.
GBBM_RULE BBMgr_GBBM2::Rule(const char* file) {
  return {
      .file = file,
      .bottom_blocks = 2,
      .top_blocks = 1,
      .kinds = 5,
      .pages_in = BB_PAGES_FROM_HEAP,
      .map_sectors = 1,
      .map_scan = Gbbm::kMapEntriesPerSector,
      .link_unlocked = 1,
      .link_locked = 2,
      .link_second = 0,
      .spare_512_x16 = Gbbm::GBBM_SPARE_B,
      .map_limit_512 = Gbbm::kMapEntriesPerSector,
      .map_limit_large = Gbbm::kMapEntriesPerSector,
      .debug_control_line = false,
      .pages_512_x8 = GbbmPages(GbbmLayouts::kGbbm2Small),
      .pages_512_x16 = GbbmPages(GbbmLayouts::kGbbm2Small),
      .pages_1024 = GbbmPages(GbbmLayouts::kGbbm2Large),
      .pages_2048 = {},  // not served: refused at set-up with "Under development."
  };
}

const GBBM_RULE BBMgr_GBBM2::kRule = Rule(_BBFileName);

void BBMgr_GBBM2::Initialize() {
  GbbmReserveSizeRead();
  BadBlockMgr::Initialize();
  GbbmBuffersTake();
  GbbmAreasRead();
  u32 unused = 0;
  SFValueGetPrivate(m_OS_startblk_str, &unused, __LINE__, _BBFileName);
  SFValueGetPrivate(m_OS_numblks_str, &unused, __LINE__, _BBFileName);
  GbbmUnlockedPost();
  GbbmAreasCheck();
  GbbmBlocksSelect(m_user_blocks, ControlBlocks());
}
