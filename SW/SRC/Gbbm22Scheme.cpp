// The GBBM v2.2 image-format schemes' shared part.
#include "Gbbm22Scheme.h"

#include <cstdio>
#include <cstring>

#include "GbbmLayouts.h"
#include "rtos.h"

using namespace Gbbm;

BBGbbm22Core::~BBGbbm22Core() {
  rtos::heap_free(m_epia_text_p);
  m_epia_text_p = nullptr;
}

void BBGbbm22Core::InitializePartInfo() {
  GbbmPartitionsTake();
  SFValueGetPrivate(kSFKeyNumOfPartEntry, &m_part_count, __LINE__, GbbmRule().file);
  // The table, the keys and the values hold 31 partitions.
  if (m_part_count > kXsrEntriesMax) {
    char msg[96];
    std::snprintf(msg, sizeof msg, "NumOfPartEntry = %u is larger than %u", static_cast<unsigned>(m_part_count),
                  static_cast<unsigned>(kXsrEntriesMax));
    GbbmRaise(553, __LINE__, msg);
  }
  for (u32 n = 1; n <= m_part_count; ++n) GbbmPartitionRead(n);
}

void BBGbbm22Core::Initialize() {
  const char* file = GbbmRule().file;
  InitializePartInfo();
  GbbmReserveSizeRead();
  BadBlockMgr::Initialize();
  GbbmBuffersTake();
  GbbmAreasRead();
  GbbmUnlockedPost();

  SFValueGetPrivate(kSFKeyEPIAID, &m_epia_id, __LINE__, file);
  SFValueGetPrivate(kSFKeyEPIASize, &m_epia_size, __LINE__, file);
  if (m_epia_text_p == nullptr) {
    m_epia_text_p = static_cast<EpiaTexts*>(rtos::heap_alloc(sizeof(EpiaTexts)));
    if (m_epia_text_p == nullptr) GbbmRaise(553, __LINE__, "No enough memory allocated\n");
  }
  std::memset(m_epia_text_p, 0xFF, sizeof(EpiaTexts));
  const char* keys[2] = {kSFKeyEPIAInf1, kSFKeyEPIAInf2};
  for (u32 t = 0; t < 2; ++t) {
    char* text = nullptr;
    // An absent text leaves its field erased.
    if (m_flashapi_p->SFStringGet(keys[t], &text)) EpiaTextSet(m_epia_text_p->text[t], text);
  }

  GbbmAreasCheck();
  // The six control blocks, the image blocks after the user blocks.
  GbbmBlocksSelect(m_user_blocks, ControlBlocks());
}

void BBGbbm22Core::GbbmBeforeReplacement() { GbbmPartitionEntries(m_part_count, 1); }

bool BBGbbm22Core::GbbmKindBuild(u32 kind, int s, u8* page) {
  if (kind == GBBM_EPIA_PAGE) {
    EpiaPageBuild(page, m_epia_id, m_epia_size, m_epia_text_p->text[0], m_epia_text_p->text[1]);
    return true;
  }
  return BBGbbmCore::GbbmKindBuild(kind, s, page);
}

void BBGbbm22Core::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
  if (blk == 511 && blk < NumBlocksProgGet() && page < m_pages_per_blk)
    rtos::dbgprintf("block_num = 511, blk_num = %d\n", static_cast<int>(blk - m_user_blocks));
  BBGbbmCore::PageDataGet(blk, page, mode, data, info);
}

// Control blocks: 0 to 3 upward from the reserve's start, 4 the device's last good block,
// 5 the next below it. The unlocked PCB page links to block 3, the locked one to block 5,
// the second unlocked one to block 2. A map holds all of its area's listed blocks, 127 to
// a sector; the sectors programmed hold 127 entries on 512-word pages and 254 on larger.
GBBM_RULE BBGbbm22Core::Rule(const char* file) {
  return {
      .file = file,
      .bottom_blocks = 4,
      .top_blocks = 2,
      .kinds = 7,
      .pages_in = BB_PAGES_IN_WORK_SPACE,
      .map_sectors = 4,
      .map_scan = 0,
      .link_unlocked = 3,
      .link_locked = 5,
      .link_second = 2,
      .spare_512_x16 = GBBM_SPARE_D,
      .map_limit_512 = kMapEntriesPerSector,
      .map_limit_large = 2 * kMapEntriesPerSector,
      .debug_control_line = true,
      .pages_512_x8 = GbbmPages(GbbmLayouts::kSmd512x8),
      .pages_512_x16 = GbbmPages(GbbmLayouts::kSmd512x16),
      .pages_1024 = GbbmPages(GbbmLayouts::kSmd1024),
      .pages_2048 = GbbmPages(GbbmLayouts::kSmd2048),
  };
}
