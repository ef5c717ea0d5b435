// The FlashFX volume of the FlashFX block-map schemes: areas, translation, page data, the
// block-map page and its two walks.
#include "FfxVolume.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include "byteorder.h"
#include "rtos.h"

namespace {

constexpr u8 kSignature[8] = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C};

}  // namespace

BBFfxVolume::~BBFfxVolume() {
  rtos::heap_free(m_BlankPage_p);
  m_BlankPage_p = nullptr;
  SpecialBBmarkFree(m_SpecialBBmark_p);
}

void BBFfxVolume::InsertParityBit(u32& value, int type, int position) const {
  if (position < 0 || position > 31) Raise(553, __LINE__, m_file, "parity bit location invalid");
  value &= ~(1u << position);
  const bool odd = (__builtin_popcount(value) & 1) != 0;
  // Odd parity (type 1): the bit is set when the other bits hold an even count.
  if (odd != (type == 1)) value |= 1u << position;
}

void BBFfxVolume::InsertParityBit(u16& value, int type, int position) const {
  if (position < 0 || position > 15) Raise(553, __LINE__, m_file, "parity bit location invalid");
  u32 v = value;
  InsertParityBit(v, type, position);
  value = static_cast<u16>(v);
}

void BBFfxVolume::VolumeSetUp(u32 reserve, const char* file) {
  m_file = file;
  for (u32& n : m_bad_blk_listed) n = 0;
  m_dwLastBlock = m_dev_blocks - 1;
  m_dwPageBytes = (m_page_size + m_spare_sz_words) * m_dev_word_size;
  // The map table describes the RBA from the device's last block down: a reserve it cannot
  // hold would be written past the page's main area, and one of fewer than three blocks has
  // no block to replace with beside the pair.
  char msg[160];
  if (reserve < kMinReserve || reserve > MapEntries()) {
    if (reserve < kMinReserve) {
      std::snprintf(msg, sizeof msg, "Reserved block area of %u blocks is too small for the block map (3 at least)",
                    static_cast<unsigned>(reserve));
    } else {
      std::snprintf(msg, sizeof msg, "Reserved block area of %u blocks exceeds the block map's %u entries",
                    static_cast<unsigned>(reserve), static_cast<unsigned>(MapEntries()));
    }
    Raise(552, __LINE__, file, msg);
  }
  // The map pages are each socket's own, which a stream does not carry.
  m_bVLIncompatible = true;
  m_bmp_pages.Allocate(*this, 2, BB_PAGES_FROM_HEAP, file, __LINE__);
  if (m_BlankPage_p == nullptr) m_BlankPage_p = static_cast<u8*>(rtos::heap_alloc(m_dwPageBytes));
  if (m_BlankPage_p == nullptr) Raise(553, __LINE__, file, "Malloc is not successful.");
  std::memset(m_BlankPage_p, 0xFF, m_dwPageBytes);

  m_dwRBAStartNo = m_dev_blocks - reserve;
  m_dwRBABlkAmount = reserve;
  m_dwUBAStartNo = 0;
  if (m_img_blocks > m_dev_blocks) Raise(553, __LINE__, file, "Image blks exceed device blks");
  if (m_dwUBAStartNo >= m_dev_blocks) Raise(553, __LINE__, file, "UBA area exceeds device size.");
  if (static_cast<u64>(m_dwRBAStartNo) + reserve > m_dev_blocks) Raise(553, __LINE__, file, "RBA area exceeds device size.");
  if (m_dwUBAStartNo >= m_dwRBAStartNo && m_dwRBAStartNo + reserve >= m_dwUBAStartNo)
    Raise(553, __LINE__, file, "UBA start block is in RBA area.");
  m_dwDataBlocks = m_dwUBAStartNo >= m_dwRBAStartNo ? m_img_blocks - m_dwUBAStartNo
                                                    : m_img_blocks - m_dwUBAStartNo - m_dwRBABlkAmount;
  if (m_img_blocks < m_dwUBAStartNo + m_dwRBABlkAmount) {
    std::snprintf(msg, sizeof msg, "Image blks (%u) do not cover the reserved block area of %u blocks",
                  static_cast<unsigned>(m_img_blocks), static_cast<unsigned>(reserve));
    Raise(552, __LINE__, file, msg);
  }
  m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, m_dwDataBlocks, true);
  m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, m_dwDataBlocks + 1, true);
  m_flashapi_p->BlockEnableCommit();
}

void BBFfxVolume::UserSizePost() {
  const u64 words = m_page_size + (m_use_spare_area == 1 ? m_spare_sz_words : 0);
  const u64 bytes = words * m_dev_word_size * m_dwDataBlocks * m_pages_per_blk;
  char line[96];
  std::snprintf(line, sizeof line, "Max user data size = %" PRIu64 " bytes", bytes);
  m_flashapi_p->EvtLogPost(line);
}

void BBFfxVolume::SpecialMarkSetUp() {
  if (m_SpecialBBmark_p != nullptr || m_dev_word_size != 2) return;
  m_SpecialBBmark_p = SpecialBBmarkNew(9, 6, __LINE__, m_file);
  m_SpecialBBmark_p[0] = BB_SPMARK_LOW_GOOD;
  m_SpecialBBmark_p[2] = BB_SPMARK_LOW_GOOD;
}

bool BBFfxVolume::HasSpecialBBmark() { return m_SpecialBBmark_p != nullptr && m_dev_word_size == 2; }

u16* BBFfxVolume::GetSpecialBBmark() { return m_SpecialBBmark_p; }

u32 BBFfxVolume::NumBlocksProgGet() { return m_dwDataBlocks + 2; }

u32 BBFfxVolume::NumBlocksReadGet() { return m_dwDataBlocks; }

u32 BBFfxVolume::NumWordsProgPerPageGet(u32 blk, u32) {
  // The BMP blocks always carry their spare area.
  return m_page_size + (m_use_spare_area != 0 || blk >= m_dwDataBlocks ? m_spare_sz_words : 0);
}

u32 BBFfxVolume::NumWordsReadPerPageGet(u32, u32) { return m_page_size + (m_use_spare_area != 0 ? m_spare_sz_words : 0); }

void BBFfxVolume::NewImageDataNotify() {}

void BBFfxVolume::BlockNumTranslate(u32 blk, u32* phys) {
  if (blk == m_dwDataBlocks || blk == m_dwDataBlocks + 1) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = m_dwBMPPhyBlock[s] + (blk - m_dwDataBlocks);
    return;
  }
  u32 p = blk + m_dwUBAStartNo;
  if (m_dwUBAStartNo <= m_dwRBAStartNo && m_dwRBAStartNo <= p) p += m_dwRBABlkAmount;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    phys[s] = p;
    for (u32 i = 0; i < m_bad_blk_listed[s]; ++i) {
      if (m_bad_blk_table_p[s][i].blk_num != p) continue;
      phys[s] = m_bad_blk_table_p[s][i].repl_blk_num;
      break;
    }
  }
}

void BBFfxVolume::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
  if (blk < m_dwDataBlocks || blk > m_dwDataBlocks + 1) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    return;
  }
  if (page == 0) {
    m_bmp_pages.DataGet(blk - m_dwDataBlocks, mode, data);
    return;
  }
  mode = DATA_MODE_COMMON;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_BlankPage_p;
}

bool BBFfxVolume::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  return BMPBufferGenerate();
}

FFX_BMP_FIELDS BBFfxVolume::BmpFields() const {
  // The erase-block code: log2 of the block's main bytes from 32 KiB to 2 MiB, else the
  // byte count itself; the parity goes into bit 15 of the 32-bit value.
  const u32 bytes = m_page_size * m_pages_per_blk * m_dev_word_size;
  u32 code = bytes;
  for (u32 n = 15; n <= 21; ++n)
    if (bytes == 1u << n) code = n;
  InsertParityBit(code, 1, 15);
  return {m_dev_blocks - m_dwRBABlkAmount, static_cast<u16>(code), static_cast<u16>(m_dwRBABlkAmount)};
}

u32 BBFfxVolume::HomeOf(int, u32 blk) const { return blk < m_dwDataBlocks ? blk : BB_NO_BLOCK; }

bool BBFfxVolume::PlacementCheck(int s, s64 blk, u32 entry, u32 for_block, bool& stop) {
  const bool inside = blk >= 0 && blk < static_cast<s64>(m_dev_blocks) && entry < MapEntries();
  u32 home = BB_NO_BLOCK;
  if (inside && static_cast<u32>(blk) < m_dwRBAStartNo) {
    home = HomeOf(s, static_cast<u32>(blk));
    if (home != BB_NO_BLOCK && (home >= JobImageBlocks() || !m_flashapi_p->BlockEnableGet(BLOCK_OP_PROGRAM, home)))
      home = BB_NO_BLOCK;
  }
  if (inside && home == BB_NO_BLOCK) return true;
  if (!SocketActive(s)) return false;
  const int k = static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1));
  const long long b = blk;
  if (for_block == BB_NO_BLOCK) {
    stop |= inside ? SocketFailPost(s, "Block map block %lld lands on image block %u on DUT%d \n", b, home, k)
                   : SocketFailPost(s, "Block map block %lld lies outside the device or the block map on DUT%d \n", b, k);
  } else {
    stop |= inside ? SocketFailPost(s, "Replacement block %lld of bad block %u lands on image block %u on DUT%d \n", b,
                                    for_block, home, k)
                   : SocketFailPost(s, "Replacement block %lld of bad block %u lies outside the device or the block map on DUT%d \n",
                                    b, for_block, k);
  }
  return false;
}

bool BBFfxVolume::BMPBufferGenerate() {
  bool stop = false;
  const u32 entries = MapEntries();
  std::vector<u32> table(entries);
  // The map table's capacity for replacements: the pair and the table's own two entries
  // are counted as the format defines the limit per main-area size.
  const u32 table_limit = entries - 2;
  const FFX_BMP_FIELDS f = BmpFields();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    const u32 listed = m_bad_blk_listed[s];
    const int k = static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1));
    // A socket out of the job already is not reported again; its map is built all the same.
    if (listed > m_blk_bad_max || listed > m_dwRBABlkAmount - 2) {
      if (SocketActive(s)) stop |= SocketFailPost(s, "Reserved block array too small, need:%d blocks on DUT%d \n", static_cast<int>(listed), k);
    } else if (listed > table_limit) {
      if (SocketActive(s)) stop |= SocketFailPost(s, "Map table is too small for %d blocks on DUT%d \n", static_cast<int>(listed), k);
    }
    std::fill(table.begin(), table.end(), FFX_MAP_FREE);
    stop |= MapWalk(s, table.data());

    for (u32 c = 0; c < 2; ++c) {
      u8* p = m_bmp_pages.Page(c, s);
      std::memset(p, 0xFF, m_dwPageBytes);
      std::memcpy(p, kSignature, sizeof kSignature);
      u32 uba = f.uba_blocks;
      InsertParityBit(uba, 1, 31);
      u16 reserve = f.reserve;
      InsertParityBit(reserve, 1, 15);
      for (u32 at : {8u, 16u}) {
        put_le32(p + at, uba);
        put_le16(p + at + 4, f.erase_code);
      }
      put_le16(p + 14, c == 0 ? 0x0000 : 0xFFFF);
      put_le16(p + 22, m_mainarea_sz_bytes <= 512 ? 512 : 2048);
      put_le16(p + 26, reserve);
      put_le16(p + 28, reserve);
      for (u32 e = 0; e < entries; ++e) put_le32(p + kHeadBytes + 4 * e, table[e]);
    }
    BmpCodes(s);
    for (u32 c = 0; c < 2; ++c) GeneratedPageOrder(m_bmp_pages.Page(c, s), m_dwPageBytes);
  }
  return stop;
}

bool BBFfxVolume::FfxRbaWalk(int s, u32* table, bool from_top, u32& upper) {
  const u32 d = m_dev_blocks;
  const u32 r = m_dwRBABlkAmount;
  const u32 rba = d - r;
  BadBlkTable* list = m_bad_blk_table_p[s];
  const u32 listed = m_bad_blk_listed[s];
  bool stop = false;
  for (u32 i = listed; i-- > 0 && list[i].blk_num >= rba;) {
    const u32 b = list[i].blk_num;
    list[i].repl_blk_num = b;
    if (b >= d) continue;
    table[d - 1 - b] = FFX_MAP_BAD;
    char line[64];
    std::snprintf(line, sizeof line, "RBA area bad blocks - Skt:%X Index:%X", static_cast<unsigned>(SocketNumChange(s + 1)),
                  static_cast<unsigned>(d - 1 - b));
    m_flashapi_p->EvtLogPost(line);
  }
  upper = d - 1;
  bool paired = false;
  for (u32 k = 0; k + 3 <= r; ++k) {
    if (table[k] != FFX_MAP_FREE || table[k + 1] != FFX_MAP_FREE) continue;
    table[k] = table[k + 1] = FFX_MAP_BMP;
    upper = d - 1 - k;
    paired = true;
    break;
  }
  // Without a free pair both copies would go to the last two blocks whatever they hold.
  if (!paired && SocketActive(s))
    stop |= SocketFailPost(s, "No two adjacent free blocks for the block map in the reserved area on DUT%d \n",
                           static_cast<int>(SocketNumChange(s + 1)));
  u32 candidate = from_top ? d - 1 : upper - 2;
  bool exhausted = false;
  for (u32 i = 0; i < listed; ++i) {
    const u32 b = list[i].blk_num;
    if (b >= rba) continue;
    while (!exhausted && table[d - 1 - candidate] != FFX_MAP_FREE) {
      if (candidate == rba) exhausted = true;
      else --candidate;
    }
    // A socket whose reserve cannot take its bad blocks has failed its size check: the walk
    // stops at the reserve's end; its remaining blocks stand for themselves.
    if (exhausted) {
      list[i].repl_blk_num = b;
      continue;
    }
    list[i].repl_blk_num = candidate;
    table[d - 1 - candidate] = FFX_MAP_REPLACES | b;
    if (candidate == rba) exhausted = true;
    else --candidate;
  }
  return stop;
}

bool BBFfxVolume::FfxRunWalk(int s, u32* table, const FFX_RUN_WALK& walk) {
  const s64 d = m_dev_blocks;
  const u32 entries = MapEntries();
  BadBlkTable* list = m_bad_blk_table_p[s];
  const u32 listed = m_bad_blk_listed[s];
  bool stop = false;
  bool holds = true;
  const auto set = [&](u32 i, u32 v) {
    if (i < entries) table[i] = v;
  };
  // The top run: a bad block on c gives up c, one on c - 1 gives up c and c - 1.
  s64 c = d - 1;
  s64 used = 2;
  u32 i = 0;
  u32 next = listed;
  while (next > 0) {
    const s64 b = list[next - 1].blk_num;
    if (b == c) {
      set(i, FFX_MAP_BAD);
      i += 1, c -= 1, used += 1;
    } else if (b == c - 1) {
      set(i, FFX_MAP_BAD);
      set(i + 1, FFX_MAP_BAD);
      i += 2, c -= 2, used += 2;
    } else {
      break;
    }
    list[next - 1].repl_blk_num = static_cast<u32>(b);
    --next;
  }
  set(i, FFX_MAP_BMP);
  set(i + 1, FFX_MAP_BMP);
  holds = PlacementCheck(s, c, i, BB_NO_BLOCK, stop) && PlacementCheck(s, c - 1, i + 1, BB_NO_BLOCK, stop);
  if (next > 0 || listed == 0) i += 2;
  m_dwBMPPhyBlock[s] = c >= 1 && c <= d ? static_cast<u32>(c - 1) : 0;

  // The replacements, from right below the pair down, passing over listed blocks.
  if (listed > 0 && list[0].blk_num <= m_dwRBAStartNo) {
    s64 skipped = 0;
    s64 counted = 0;
    for (u32 j = 0; j < listed && list[j].blk_num <= m_dwRBAStartNo; ++j) {
      const u32 b = list[j].blk_num;
      if (b < walk.fs_start) {
        ++counted;
        continue;
      }
      const auto candidate = [&] { return d - 1 - used - (static_cast<s64>(j) - counted) - skipped; };
      for (u32 t = listed; t-- > 0;) {
        if (list[t].blk_num != candidate()) continue;
        ++skipped;
        set(i++, FFX_MAP_BAD);
      }
      const s64 r = candidate();
      const bool placed = holds && PlacementCheck(s, r, static_cast<u32>(d - 1 - r), b, stop);
      holds = holds && placed;
      list[j].repl_blk_num = placed ? static_cast<u32>(r) : b;
      if (b >= m_dwRBAStartNo) continue;
      u32 v = FFX_MAP_REPLACES | b;
      if (walk.fs_relative) {
        v = b - walk.fs_start;
        InsertParityBit(v, 1, 31);
      }
      set(i++, v);
    }
  }
  // Every bad RBA block reads bad in the map, also one the walks did not reach.
  for (u32 t = 0; t < listed; ++t) {
    const u32 b = list[t].blk_num;
    if (b >= m_dwRBAStartNo && b < m_dev_blocks) set(static_cast<u32>(d - 1 - b), FFX_MAP_BAD);
  }
  return stop;
}
