// The GBBM v2.2 schemes for PIA files and their XSR variant with ADI boot blocks.
#include "GbbmPiaScheme.h"

#include <cstdio>

#include "GbbmLayouts.h"
#include "rtos.h"

using namespace Gbbm;

// Control blocks as in the v2.2 image format: 0 to 3 upward from the reserve's start, 4
// the device's last good block, 5 the next below it. The unlocked PCB page links to block
// 3, the locked one to its own block 4. Five pages per socket, no EPIA page; a map is one
// sector of the first 127 list entries. Large pages carry the four-byte sector code.
GBBM_RULE BBGbbmPiaCore::Rule(const char* file) {
  return {
      .file = file,
      .bottom_blocks = 4,
      .top_blocks = 2,
      .kinds = 5,
      .pages_in = BB_PAGES_FROM_HEAP,
      .map_sectors = 1,
      .map_scan = kMapEntriesPerSector,
      .link_unlocked = 3,
      .link_locked = 4,
      .link_second = 0,
      .spare_512_x16 = GBBM_SPARE_D,
      .map_limit_512 = kMapEntriesPerSector,
      .map_limit_large = kMapEntriesPerSector,
      .debug_control_line = true,
      .pages_512_x8 = GbbmPages(GbbmLayouts::kSmd512x8),
      .pages_512_x16 = GbbmPages(GbbmLayouts::kSmd512x16),
      .pages_1024 = GbbmPages(GbbmLayouts::kPiaLarge),
      .pages_2048 = GbbmPages(GbbmLayouts::kPiaLarge),
      .sector_code = GBBM_CODE_PIA4,
  };
}

u32 BBGbbmPiaCore::NumBlocksReadGet() { return m_user_blocks + ControlBlocks(); }

void BBGbbmPiaCore::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
  if (blk == 511 && blk >= m_user_blocks && blk < NumBlocksProgGet() && page < m_pages_per_blk)
    rtos::dbgprintf("block_num = 511, blk_num = %d\n", static_cast<int>(blk - m_user_blocks));
  BBGbbmCore::PageDataGet(blk, page, mode, data, info);
}

void BBGbbmPiaCore::InitializePartInfo() {
  GbbmPartitionsTake();
  u32 count = 0;
  for (u32 n = 1; n <= kXsrEntriesMax; ++n) {
    // The list has no count key: the host's error service raises for the first missing
    // key, and the list ends there. This is the one place that catches what it raises.
    try {
      GbbmPartitionRead(n);
    } catch (...) {
      break;
    }
    count = n;
  }
  const u32(&v)[4][kXsrEntriesMax] = m_parts_p->values;
  char line[160];
  if (count < kXsrEntriesMax) {
    std::snprintf(line, sizeof line, "Partition info number is %d \n", static_cast<int>(count));
    m_flashapi_p->EvtLogPost(line);
    // Without a partition there is no last one to show.
    if (count > 0) {
      const u32 i = count - 1;
      std::snprintf(line, sizeof line,
                    "Last partition info = %d, ID = %4X, Attribute = %4X, Start = %4X, m_Length = %4X, \n",
                    static_cast<int>(count), static_cast<unsigned>(v[0][i]), static_cast<unsigned>(v[1][i]),
                    static_cast<unsigned>(v[2][i]), static_cast<unsigned>(v[3][i]));
      m_flashapi_p->EvtLogPost(line);
    }
  } else {
    // The table holds 31 partitions: a 32nd would be left out without a word.
    static const char* const kFormats[4] = {kSFKeyPartIDFmt, kSFKeyPartAttributeFmt, kSFKeyPartStartFmt,
                                            kSFKeyPartLengthFmt};
    for (const char* format : kFormats) {
      char key[40];
      std::snprintf(key, sizeof key, format, static_cast<unsigned>(kXsrEntriesMax + 1));
      u32 unused = 0;
      if (!m_flashapi_p->SFValueGet(key, &unused)) continue;
      std::snprintf(line, sizeof line, "%s: the partition table holds %u partitions", key,
                    static_cast<unsigned>(kXsrEntriesMax));
      GbbmRaise(553, __LINE__, line);
    }
  }
  m_part_count = count;
  m_partition_num = static_cast<u8>(PartitionNum(count));
  rtos::dbgprintf("m_partition_num = %d\n", static_cast<int>(m_partition_num));
}

void BBGbbmPiaCore::GbbmBeforeReplacement() {
  u32 unit = 1;
  if (m_partition_num > 0) {
    u32 bytes = 0;
    SFValueGetPrivate(kSFKeyPartTableFormat, &bytes, __LINE__, GbbmRule().file);
    // Start and Length in bytes: whole blocks of main bytes.
    if (bytes != 0) unit = m_pages_per_blk * m_page_size * m_dev_word_size;
  }
  GbbmPartitionEntries(m_partition_num, unit);
}
