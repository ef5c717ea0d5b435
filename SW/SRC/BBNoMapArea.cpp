// The no-map replacement of the boot storage area: the area from the geometry, the maps,
// the program selection and the failing rules.
#include "BBNoMapArea.h"

#include <cstdio>

#include "rtos.h"

namespace {

// The boot area of each geometry, searched in this order: main-area bus words per page,
// pages per block, area blocks N, reserve blocks R.
struct BootAreaRow {
  u32 page_words;
  u32 pages_per_blk;
  u32 area_blocks;
  u32 reserve_blocks;
};

constexpr BootAreaRow findNumBootBlocks[] = {
    {512, 32, 1024, 32},
    {2048, 64, 512, 32},
    {4096, 64, 256, 16},
};

}  // namespace

BBNoMapArea::BBNoMapArea(const BB_NO_MAP_RULE& rule, u32 dev_blocks, u32 img_blocks, u32 pages_per_blk,
                         u32 blk_bad_max, u32 page_size, u32 spare_sz_words, FlashProgAPI* api, u8 data_width,
                         u32 die_avail_start, u32 die_image_start, u32 die_avail_end, u32 die_image_end,
                         u32 dev_avail_size, u32 bb_mark_offset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz_words, api, data_width,
                  die_avail_start, die_image_start, die_avail_end, die_image_end, dev_avail_size, bb_mark_offset),
      m_dwBootAreaBlocks(0),
      m_dwReserveBlocks(0),
      m_dwAllowedBadBlocks(0),
      m_dwBlockMap{},
      m_rule(&rule) {
  const BootAreaRow* row = nullptr;
  for (const BootAreaRow& r : findNumBootBlocks) {
    if (r.page_words == m_page_size && r.pages_per_blk == m_pages_per_blk) {
      row = &r;
      break;
    }
  }
  if (row == nullptr) Raise(40, __LINE__, rule.file, "Device with these parameters is not found in table");
  m_dwBootAreaBlocks = row->area_blocks;
  m_dwReserveBlocks = row->reserve_blocks;
  m_dwAllowedBadBlocks = row->reserve_blocks;
  // The reserve lies at the area's top: on a smaller device the replacements would lie
  // beyond its last block.
  if (m_dwBootAreaBlocks > m_dev_blocks) {
    char msg[96];
    std::snprintf(msg, sizeof msg, "The boot area of %u blocks does not fit a device of %u blocks",
                  static_cast<unsigned>(m_dwBootAreaBlocks), static_cast<unsigned>(m_dev_blocks));
    Raise(552, __LINE__, rule.file, msg);
  }
  u32* maps = static_cast<u32*>(rtos::heap_alloc(static_cast<std::size_t>(MAX_SOCKET_NUM) * m_dwBootAreaBlocks * sizeof(u32)));
  if (maps == nullptr) Raise(553, __LINE__, rule.file, "Out of memory");
  // Until the first power-up builds them, the maps keep every image block on its own
  // number, so that no translation reads an unset entry.
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    m_dwBlockMap[s] = maps + static_cast<std::size_t>(s) * m_dwBootAreaBlocks;
    for (u32 j = 0; j < m_dwBootAreaBlocks; ++j) m_dwBlockMap[s][j] = j;
  }
}

BBNoMapArea::~BBNoMapArea() {
  rtos::heap_free(m_dwBlockMap[0]);
  for (u32*& map : m_dwBlockMap) map = nullptr;
}

void BBNoMapArea::Initialize() {
  BadBlockMgr::Initialize();
  if (m_rule->allowance_key != nullptr) m_flashapi_p->SFValueGet(m_rule->allowance_key, &m_dwAllowedBadBlocks);
  // The reserve and every block above the area hold no image block of their own; no
  // commit follows.
  for (u32 b = m_dwBootAreaBlocks - m_dwReserveBlocks; b < m_dev_blocks; ++b) {
    m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
  }
}

void BBNoMapArea::BlockNumTranslate(u32 blk, u32* phys) {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = m_dwBlockMap[s][blk];
}

u32 BBNoMapArea::NumBlocksProgGet() {
  const u32 user = m_dwBootAreaBlocks - m_dwReserveBlocks;
  return m_img_blocks < user ? m_img_blocks : user;
}

u32 BBNoMapArea::NumBlocksReadGet() { return NumBlocksProgGet(); }

// Every socket, active or not, after the framework's rules: the limit of the rule, then
// the map. A socket is failed once: one the framework failed is not reported again. A
// socket whose reserve holds too few good blocks for its user part's bad blocks fails
// alone with the limit's line (it can pass the limit only when the allowance exceeds the
// reserve); its unplaced image blocks name no block, and the other sockets go on.
bool BBNoMapArea::BadBlocksReadNotify() {
  u8 failed = 0;
  bool result = FailingRulesRun(true, &failed);
  const u32 n = m_dwBootAreaBlocks;
  const u32 user = n - m_dwReserveBlocks;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    const BadBlkTable* list = m_bad_blk_table_p[s];
    const u32 listed = m_bad_blk_listed[s];
    const u32 count = m_rule->area_count ? BBListedIn(list, listed, 0, n) : listed;
    const u32 limit = m_rule->area_count ? m_dwAllowedBadBlocks : m_dwReserveBlocks;
    const auto fail = [&] {
      if ((failed & (1u << s)) != 0) return;
      failed = static_cast<u8>(failed | (1u << s));
      if (SocketFailPost(s, m_rule->limit_line, static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)),
                         static_cast<int>(count))) {
        result = true;
      }
    };
    if (count > limit) fail();
    // The bad block with list index k is replaced by the (k + 1)-th block, counting down
    // from block N - 1, that is not listed bad.
    u32* map = m_dwBlockMap[s];
    for (u32 j = 0; j < n; ++j) map[j] = j;
    for (u32 k = 0; k < listed; ++k) {
      const u32 j = list[k].blk_num;
      if (j >= user) continue;
      s64 f = static_cast<s64>(n) - k - 1;
      for (u32 i = listed; i-- > 0;) {
        const u32 g = list[i].blk_num;
        if (g < n && static_cast<s64>(g) >= f) --f;
      }
      if (f < static_cast<s64>(user)) {
        fail();
        map[j] = BB_NO_BLOCK;
        continue;
      }
      map[j] = static_cast<u32>(f);
    }
  }
  return result;
}
