// Vastrel NAND reserve-area scheme with marked table blocks (identifier 174).
#include "BBMgr_Vastrel_NAND.h"

#include <cstdio>
#include <cstring>

#include "BBPartitions.h"
#include "LineColumnEcc.h"
#include "rtos.h"

BB_SCHEME_REGISTER(BBMgr_Vastrel_NAND, 174, "Vastrel NAND", "BBMgr_Vastrel_NAND");

BBMgr_Vastrel_NAND::BBMgr_Vastrel_NAND(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {
  m_wMarkerLen = static_cast<u16>(std::strlen(BBM1_MARKER));
  m_dwLastUserBlock = dev_blocks - blk_bad_max - 1;
}

BBMgr_Vastrel_NAND::~BBMgr_Vastrel_NAND() {
  DtorTrace("BBMgr_Vastrel_NAND: dtor\n");
  rtos::heap_free(m_BlankPage_p);
  m_BlankPage_p = nullptr;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    rtos::heap_free(m_BBTBuffer_p[s]);
    rtos::heap_free(m_BBMBuffer_p[s]);
    m_BBTBuffer_p[s] = m_BBMBuffer_p[s] = nullptr;
  }
  SpecialBBmarkFree(m_SpecialBBmark_p);
}

u32 BBMgr_Vastrel_NAND::BBMPages() const {
  const u32 main = MainBytes();
  u32 pages = (m_dev_blocks * 2) / main;
  if (pages < 1024 && m_page_size > 512) ++pages;
  // Every block's entry lies on a table page, also where the count above falls short.
  const u32 needed = (m_dev_blocks * 2 + main - 1) / main;
  return pages < needed ? needed : pages;
}

void BBMgr_Vastrel_NAND::Initialize() {
  // The table pages are each socket's own, which a stream does not carry.
  m_bVLIncompatible = true;
  BadBlockMgr::Initialize();
  const u32 main = MainBytes();
  m_dwBBTPages = m_dev_blocks / (4 * main);
  if (m_dev_blocks % (4 * main) != 0) ++m_dwBBTPages;

  // The codes from spare byte 40 and the marker must fit the spare area, the 16-bit codes
  // come in pairs of pieces, and every table page must fit its block.
  char msg[160];
  const u32 pieces = main / 512;
  const u32 codes_end = kCodesAt + 3 * pieces;
  if (main % 512 != 0 || pieces == 0 || (m_dev_word_size == 2 && pieces % 2 != 0) ||
      codes_end + m_wMarkerLen > m_spare_sz_bytes || m_dwBBTPages > m_pages_per_blk || BBMPages() > m_pages_per_blk) {
    std::snprintf(msg, sizeof msg,
                  "Page of %u + %u bytes: the table codes (spare bytes %u to %u) and the marker do not fit",
                  static_cast<unsigned>(main), static_cast<unsigned>(m_spare_sz_bytes), static_cast<unsigned>(kCodesAt),
                  static_cast<unsigned>(codes_end - 1));
    Raise(552, __LINE__, _BBFileName, msg);
  }

  if (m_BlankPage_p == nullptr) m_BlankPage_p = static_cast<u8*>(rtos::heap_alloc(m_page_sz_bytes));
  if (m_BlankPage_p == nullptr) Raise(553, __LINE__, _BBFileName, "Unable to allocate Blank Page memory");
  std::memset(m_BlankPage_p, 0xFF, m_page_sz_bytes);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (m_BBMBuffer_p[s] == nullptr) m_BBMBuffer_p[s] = static_cast<u8*>(rtos::heap_alloc(BBMPages() * m_page_sz_bytes));
    if (m_BBMBuffer_p[s] == nullptr) Raise(553, __LINE__, _BBFileName, "Unable to allocate BBM table memory");
    if (m_BBTBuffer_p[s] == nullptr) m_BBTBuffer_p[s] = static_cast<u8*>(rtos::heap_alloc(m_dwBBTPages * m_page_sz_bytes));
    if (m_BBTBuffer_p[s] == nullptr) Raise(553, __LINE__, _BBFileName, "Unable to allocate BBT table memory");
  }
  if (m_dev_blocks < m_img_blocks) Raise(553, __LINE__, _BBFileName, "Image blks exceed device blks");
  // The table slots and the data area's translation are image blocks of a picture of the
  // whole device; a smaller image would address bad blocks and replacements directly.
  if (m_img_blocks < m_dev_blocks || m_dev_blocks <= m_blk_bad_max + 5) {
    std::snprintf(msg, sizeof msg, "Image blks (%u) must cover the device (%u blocks) and its reserve of %u blocks",
                  static_cast<unsigned>(m_img_blocks), static_cast<unsigned>(m_dev_blocks),
                  static_cast<unsigned>(m_blk_bad_max + 5));
    Raise(553, __LINE__, _BBFileName, msg);
  }
  ImageReachCheck(FirstSlot(), 5, "table slots", __LINE__, _BBFileName);

  if (m_SpecialBBmark_p == nullptr) {
    m_SpecialBBmark_p = SpecialBBmarkNew(kMarkEntries, kMarkEntries - 1, __LINE__, _BBFileName);
    SpecialBBmarkBuild(m_SpecialBBmark_p, kMarkEntries, BBPartitionMarkRule(_BBFileName), __LINE__);
  }
}

u32 BBMgr_Vastrel_NAND::NumBlocksProgGet() {
  const u32 top = m_dev_blocks - m_blk_bad_max;
  return m_img_blocks < top ? m_img_blocks : top;
}

u32 BBMgr_Vastrel_NAND::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_Vastrel_NAND::BlockNumTranslate(u32 blk, u32* phys) {
  const u32 first = FirstSlot();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (blk >= first && blk - first < 5) {
      phys[s] = m_dwSlotPhys[s][blk - first];
      continue;
    }
    phys[s] = blk;
    if (blk >= first) continue;
    for (u32 i = 0; i < m_bad_blk_listed[s]; ++i) {
      if (m_bad_blk_table_p[s][i].blk_num != blk) continue;
      phys[s] = m_bad_blk_table_p[s][i].repl_blk_num;
      break;
    }
  }
}

bool BBMgr_Vastrel_NAND::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  const u32 first = FirstSlot();
  if (m_img_blocks - m_blk_bad_max >= 5)
    for (u32 b = first; b < first + 5; ++b) m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, true);
  for (u32 b = m_dev_blocks - m_blk_bad_max; b < m_dev_blocks; ++b) {
    m_flashapi_p->BlockEnableSet(BLOCK_OP_ERASE, b, true);
    m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
  }
  MapTableGenerate();
  m_flashapi_p->BlockEnableCommit();
  return false;
}

void BBMgr_Vastrel_NAND::MapTableGenerate() {
  if (m_dev_blocks > 8192) Raise(553, __LINE__, _BBFileName, "BBM table is larger than one block");
  m_bSwaps = GeneratedPageSwaps();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    std::memset(m_BBTBuffer_p[s], 0xFF, m_dwBBTPages * m_page_sz_bytes);
    std::memset(m_BBMBuffer_p[s], 0xFF, BBMPages() * m_page_sz_bytes);
    // The tables take the five topmost good blocks; at most X listed blocks leave them
    // clear of the replacements counted up from the reserve's start.
    GoodBlocksPick(s, ReserveStart(), m_dev_blocks, 5, BB_PICK_LAST, m_dwSlotPhys[s]);
    BadBlkTable* list = m_bad_blk_table_p[s];
    for (u32 j = 0; j < m_bad_blk_listed[s]; ++j) {
      const u32 blk = list[j].blk_num;
      UPDATE_BBT(blk, m_BBTBuffer_p[s]);
      if (blk > m_dwLastUserBlock - 5) continue;
      const u32 repl = FindReplacement(blk, static_cast<u16>(j), s);
      list[j].repl_blk_num = repl;
      if (repl != BB_NO_BLOCK) UPDATE_BBM(blk, m_BBMBuffer_p[s], repl);
    }
  }
}

u32 BBMgr_Vastrel_NAND::FindReplacement(u32 blk, u16 index, int socket) {
  (void)blk;
  // The (index + 1)-th candidate from the reserve's start that the socket does not list.
  u32 n = 0;
  for (u32 b = ReserveStart(); b < m_dev_blocks; ++b) {
    if (BBListedIn(m_bad_blk_table_p[socket], m_bad_blk_listed[socket], b, b + 1) != 0) continue;
    if (n++ == index) return b;
  }
  return BB_NO_BLOCK;
}

void BBMgr_Vastrel_NAND::UPDATE_BBT(u32 blk, u8* table) {
  const u32 main = MainBytes();
  const u32 byte = blk / 4;
  const u32 page = byte / main;
  if (page >= m_dwBBTPages) Raise(553, __LINE__, _BBFileName, "Bad BBT table");
  u8& pair = table[page * m_page_sz_bytes + At(byte % main)];
  pair = static_cast<u8>(pair & ~(3u << ((blk % 4) * 2)));
}

u32 BBMgr_Vastrel_NAND::UPDATE_BBM(u32 blk, u8* table, u32 repl) {
  const u32 main = MainBytes();
  const u32 value = repl - ReserveStart();
  const u32 byte = blk * 2;
  const u32 page = byte / main;
  if (page >= BBMPages()) return value;
  u8* p = table + page * m_page_sz_bytes;
  p[At(byte % main)] = static_cast<u8>(value);
  p[At(byte % main + 1)] = static_cast<u8>(value >> 8);
  return value;
}

void BBMgr_Vastrel_NAND::InsertTableMarker(u32 blk, u8* page) {
  const u32 top = m_img_blocks - m_blk_bad_max;
  const char* marker = NFI_MARKER;
  if (blk == top - 1) marker = BBM1_MARKER;
  if (blk == top - 2) marker = BBM0_MARKER;
  if (blk == top - 3) marker = BBT1_MARKER;
  if (blk == top - 4) marker = BBT0_MARKER;
  page[At(MainBytes() + 1)] = 0;
  for (u32 k = 0; k < m_wMarkerLen; ++k) page[At(m_page_sz_bytes - m_wMarkerLen + k)] = static_cast<u8>(marker[k]);
}

void BBMgr_Vastrel_NAND::ECC_Hamming_3BYTE(const u8* data, u8* code, u8 width) {
  LineColumnEcc::Parities p = LineColumnEcc::Compute(data, 512);
  // 16-bit words with the first byte most significant: the bytes of each pair change places.
  if (width == 2) p = p.ByteIndexXor(1);
  const auto lp = [&](unsigned n) { return static_cast<u32>(p.LP(n)); };
  const auto cp = [&](unsigned n) { return static_cast<u32>(p.CP(n)); };
  code[0] = static_cast<u8>(lp(8) << 7 | lp(6) << 6 | lp(4) << 5 | lp(2) << 4 | lp(0) << 3 | cp(4) << 2 | cp(2) << 1 | cp(0));
  code[1] = static_cast<u8>(lp(9) << 7 | lp(7) << 6 | lp(5) << 5 | lp(3) << 4 | lp(1) << 3 | cp(5) << 2 | cp(3) << 1 | cp(1));
  code[2] = static_cast<u8>(lp(17) << 7 | lp(15) << 6 | lp(13) << 5 | lp(11) << 4 | lp(16) << 3 | lp(14) << 2 |
                            lp(12) << 1 | lp(10));
}

u8* BBMgr_Vastrel_NAND::TablePage(int s, u32 slot, u32 page) {
  const bool status = slot < 3;
  const u32 pages = status ? m_dwBBTPages : BBMPages();
  if (page >= pages) return m_BlankPage_p;
  u8* buf = (status ? m_BBTBuffer_p[s] : m_BBMBuffer_p[s]) + page * m_page_sz_bytes;
  const u32 main = MainBytes();
  // The buffer holds the structure with each pair exchanged when the rule swaps: its
  // 16-bit code is then the code of the bytes as they stand.
  const u8 width = static_cast<u8>(m_dev_word_size == 2 && !m_bSwaps ? 2 : 1);
  const u32 spare = main + kCodesAt;
  if (m_dev_word_size == 1) {
    for (u32 i = 0; i < main / 512; ++i) ECC_Hamming_3BYTE(buf + 512 * i, buf + spare + 3 * i, width);
  } else {
    for (u32 i = 0; i + 1 < main / 512; i += 2) {
      u8 a[3], b[3];
      ECC_Hamming_3BYTE(buf + 512 * i, a, width);
      ECC_Hamming_3BYTE(buf + 512 * (i + 1), b, width);
      const u8 laid[6] = {a[1], a[0], b[0], a[2], b[2], b[1]};
      for (u32 k = 0; k < 6; ++k) buf[At(spare + 3 * i + k)] = laid[k];
    }
  }
  if (page == 0) InsertTableMarker(FirstSlot() + slot, buf);
  return buf;
}

void BBMgr_Vastrel_NAND::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
  BadBlockMgr::PageDataGet(blk, page, mode, data, info);
  const u32 first = FirstSlot();
  if (blk < first || blk - first >= 5) return;
  mode = DATA_MODE_PER_DUT;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = TablePage(s, blk - first, page);
}
