// The two-copy "BBT" table of the QJ skip schemes.
#include "QjBbtTables.h"

#include <cstdio>
#include <cstring>

#include "LineColumnEcc.h"
#include "TwoBitPairs.h"
#include "byteorder.h"

namespace {

constexpr u32 kKinds = 4;          // per copy a header page and a table page
constexpr u32 kHeaderZeroes = 31;  // header bytes 0-30 before the fields are written
constexpr u32 kCodes = 8;
constexpr u32 kCodeBytes = 256;

// The length argument goes unused, since NAND_m_Ecc1Calculate covers 256 bytes whatever it is
// given; an entry with another data length would still get a 256-byte code.
void Code16(const u8* data, u32, u8* out) { put_le16(out, BBQjBbtCore::NAND_m_Ecc1Calculate(data)); }

}  // namespace

BBQjBbtCore::BBQjBbtCore(BB_SCHEME_CTOR_PARAMS, const Rule& rule)
    : BBMgr_Skip(BB_SCHEME_CTOR_ARGS),
      m_dwMainBytes(m_dev_word_size * m_page_size),
      m_dwSpareBytes(m_dev_word_size * m_spare_sz_words),
      m_dwPageBytes(m_dwMainBytes + m_dwSpareBytes),
      m_dwBlockBytes(m_dwPageBytes * m_pages_per_blk),
      m_file(rule.file) {
  // The size counts words, so a 16-bit device passes with 4,096 main bytes.
  if (m_page_size != 2048) Raise(553, __LINE__, m_file, "Not supported NAND GEOMETRY ");
  m_bb_mark_offset = 48;
}

BBQjBbtCore::~BBQjBbtCore() {
  for (u32*& map : m_BlockMap_p) {
    if (map != nullptr) m_flashapi_p->MemFree(map);
    map = nullptr;
  }
}

u16 BBQjBbtCore::NAND_m_Ecc1Calculate(const u8* data) {
  const LineColumnEcc::Parities p = LineColumnEcc::Compute(data, kCodeBytes);
  u32 code = p.CP(1) | p.CP(3) << 1 | p.CP(5) << 2;
  for (unsigned k = 0; k < 8; ++k) code |= static_cast<u32>(p.LP(2 * k + 1)) << (3 + k);
  code |= static_cast<u32>(p.CP(0)) << 12 | static_cast<u32>(p.CP(2)) << 13;
  // Code bits 1-10 move to 0-9 and bit 13 to bit 10, which leaves bits 0 and 12 outside the
  // parity. Data of all 00 or all FF has even parity everywhere, so both give the code 0x0000.
  const u32 covered = (code >> 1 & 0x3FF) | (code >> 13 & 1) << 10;
  code |= static_cast<u32>(__builtin_parity(covered)) << 15;
  return static_cast<u16>(code);
}

void BBQjBbtCore::CoreSetUp(u16 line) {
  // The two-bit table holds 4 x main bytes blocks, and its copies are the device's last
  // image blocks, which the image must reach.
  if (m_dev_blocks > 4 * m_dwMainBytes || m_dev_blocks < 2) {
    char msg[120];
    std::snprintf(msg, sizeof msg, "Bad block table page of %u main bytes does not hold %u blocks",
                  static_cast<unsigned>(m_dwMainBytes), static_cast<unsigned>(m_dev_blocks));
    Raise(552, line, m_file, msg);
  }
  ImageReachCheck(m_dev_blocks - 2, 2, "bad block table copies", line, m_file);
  for (u32*& map : m_BlockMap_p) {
    // A map kept from an earlier call is reused; the fill below drops its old entries either way.
    if (map == nullptr) map = static_cast<u32*>(m_flashapi_p->MemAlloc(m_dev_blocks * static_cast<u32>(sizeof(u32))));
    if (map == nullptr) Raise(553, line, m_file, "Out of memory");
    std::fill(map, map + m_dev_blocks, BB_NO_BLOCK);
  }
  m_Tables.Allocate(*this, kKinds, BB_PAGES_IN_WORK_SPACE, m_file, line);
}

void BBQjBbtCore::TableBlocksSelect() {
  m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, m_dev_blocks - 1, true);
  m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, m_dev_blocks - 2, true);
  m_flashapi_p->BlockEnableCommit();
}

// The count spans the whole device because the table copies sit in its last two image blocks.
u32 BBQjBbtCore::NumBlocksProgGet() { return m_dev_blocks; }

u32 BBQjBbtCore::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBQjBbtCore::BlockNumTranslate(u32 blk, u32* phys) {
  // A block past the device answers BB_NO_BLOCK for each socket instead of reading beyond the map.
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = blk < m_dev_blocks ? m_BlockMap_p[s][blk] : BB_NO_BLOCK;
}

// The pages must be refilled for new devices: marking a block only clears bits and TablesBuild
// does not reset the page, so the previous device's bad blocks would otherwise stay in the table.
void BBQjBbtCore::NewDevicesNotify() {
  BadBlockMgr::NewDevicesNotify();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    for (u32 k = 0; k < kKinds; ++k) m_Tables.Fill(k, s, 0xFF);
    std::memset(m_Tables.Page(0, s), 0, kHeaderZeroes);
    std::memset(m_Tables.Page(2, s), 0, kHeaderZeroes);
  }
}

// Each socket's map is rebuilt from nothing, then checked, then its pages are built. A stop answer
// is collected rather than acted on at once, so the remaining sockets still get their maps and
// pages.
bool BBQjBbtCore::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  bool stop = false;
  const u32 d = m_dev_blocks;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    std::fill(m_BlockMap_p[s], m_BlockMap_p[s] + d, BB_NO_BLOCK);
    if (MapData(s)) stop = true;
    u32 top[2];
    GoodBlocksPick(s, 0, d, 2, BB_PICK_LAST, top);
    // Set after MapData, so these two entries replace whatever it stored for the last two image
    // blocks.
    m_BlockMap_p[s][d - 1] = top[0];
    m_BlockMap_p[s][d - 2] = top[1];
    // A data block on a table copy would be overwritten by it: the socket cannot be served.
    if (SocketActive(s)) {
      for (u32 b = 0; b + 2 < d; ++b) {
        const u32 p = m_BlockMap_p[s][b];
        // Unmapped blocks and blocks outside the program selection do not count as a clash. The
        // break below ends the search at the first clash, so a socket reports at most one.
        if (p == BB_NO_BLOCK || (p != top[0] && p != top[1]) || !m_flashapi_p->BlockEnableGet(BLOCK_OP_PROGRAM, b)) continue;
        if (SocketFailPost(s, "Data block %d lands on the bad block table at block %d on DUT%d \n", static_cast<int>(b),
                           static_cast<int>(p), static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1))))
          stop = true;
        break;
      }
    }
    TablesBuild(s);
  }
  return stop;
}

void BBQjBbtCore::TablesBuild(int s) {
  BB_PAGE_CODE codes[kCodes];
  // With 2,048 main bytes the stride is 256: code 3 covers bytes 768-1023 and lands at 2054-2055,
  // the spare bytes 6-7.
  for (u32 m = 0; m < kCodes; ++m) codes[m] = {m * (m_dwMainBytes / kCodes), kCodeBytes, m_dwMainBytes + 2 * m, 2, &Code16};
  for (u32 copy = 0; copy < 2; ++copy) {
    u8* header = m_Tables.Page(2 * copy, s);
    // Four bytes take in the string's terminating zero.
    std::memcpy(header, "BBT", 4);
    put_le32(header + 8, copy);
    const u8 version[4] = {0x00, 0x02, 0x00, 0x00};
    std::memcpy(header + 12, version, sizeof version);
    put_le32(header + 16, m_bad_blk_listed[s]);
    u8* table = m_Tables.Page(2 * copy + 1, s);
    for (u32 i = 0; i < m_bad_blk_listed[s]; ++i) {
      const u32 b = m_bad_blk_table_p[s][i].blk_num;
      if (b < m_dev_blocks) TwoBitPairs::MarkBad(table, TwoBitPairs::Flat(), b);
    }
    // The codes come last, as they are computed over the finished main bytes; a field written
    // afterwards would no longer match them.
    m_Tables.Finish(2 * copy, s, codes, kCodes);
    m_Tables.Finish(2 * copy + 1, s, codes, kCodes);
  }
}

void BBQjBbtCore::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
  const u32 d = m_dev_blocks;
  // Only pages 0 and 1 of the two table blocks are generated here; their later pages go to the
  // base class like any data block. Page 1 of block D - 2 is kind 2 + 1 = 3, the second copy's
  // table.
  if (page > 1 || (blk != d - 1 && blk != d - 2)) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    return;
  }
  // Block D - 1 carries copy 1, block D - 2 copy 2.
  m_Tables.DataGet((blk == d - 1 ? 0 : 2) + page, mode, data);
}
