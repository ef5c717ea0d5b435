// Tolvena RBA style reserved-area remap table scheme with read-back (identifier 222).
#include "BBMgr_Tolvena_RBA.h"

#include <cstdio>
#include <cstring>

#include "LM_Phapi.h"
#include "LineColumnEcc.h"
#include "byteorder.h"
#include "rtos.h"

BB_SCHEME_REGISTER(BBMgrTolvenaRBA, 222, "Tolvena RBA style", "BBMgr_Tolvena_RBA");

namespace {

constexpr const char* kKeyManufactory = "Tol: Manufactory ID";
constexpr const char* kKeyDevice = "Tol: Device ID";
constexpr const char* kKeyReserved = "Tol: Number of Reserved blocks";
constexpr const char* kKeyNext = "Tol: Next Block of Reserved Area";
constexpr const char* kKeySwap = "Tol: Data Swap Mode";
constexpr const char* kKeyMaxErrorBits = "Max Error Bits Per Block";
constexpr const char* kKeyNoErrStart = "No Error Bits Area: Start Block";
constexpr const char* kKeyNoErrNum = "No Error Bits Area: Num Blocks";
constexpr const char* kNoMemory = "No Enough memory allocated\n";

// Header bytes of page 0 that come from the table page.
constexpr u32 kHeaderRuns[3][2] = {{68, 12}, {104, 8}, {132, 4}};

}  // namespace

const std::array<u16, 256> BBMgrTolvenaRBA::crctbl = [] {
  std::array<u16, 256> t{};
  for (u32 v = 0; v < 256; ++v) {
    u32 c = v;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? (c >> 1) ^ 0x8408u : c >> 1;
    t[v] = static_cast<u16>(c);
  }
  return t;
}();

BBMgrTolvenaRBA::BBMgrTolvenaRBA(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {
  rtos::dbgprintf("BBMgrTolvenaRBA: ctor\n");
  m_dwReservedBlocks = blk_bad_max;
  m_dwNextReservedBlock = dev_blocks;
}

BBMgrTolvenaRBA::~BBMgrTolvenaRBA() {
  DtorTrace("BBMgrTolvenaRBA: dtor\n");
  const auto give_back = [&](auto*& p) {
    if (p != nullptr) m_flashapi_p->MemFree(p);
    p = nullptr;
  };
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    give_back(m_TablePage_p[s]);
    give_back(m_ReplaceBlock_p[s]);
    give_back(m_PageBuf_p[s]);
  }
  give_back(m_BadBlockInfo_p);
}

u32 BBMgrTolvenaRBA::ListPage() const {
  if (m_mainarea_sz_bytes == 512) return 30;
  if (m_mainarea_sz_bytes == 2048) return 63;
  return 0;
}

void BBMgrTolvenaRBA::Initialize() {
  // Block 0's patched pages are each socket's own, which a stream does not carry.
  m_bVLIncompatible = true;
  BadBlockMgr::Initialize();
  FlashProgAPI& api = *m_flashapi_p;
  m_dwManufactoryID = 255;
  m_dwDeviceID = 255;
  m_dwReservedBlocks = m_blk_bad_max;
  if (!api.SFValueGet(kKeyManufactory, &m_dwManufactoryID))
    Raise(553, __LINE__, _BBFileName, "Missed Special Feature 'Tol: Manufactory ID'");
  if (!api.SFValueGet(kKeyDevice, &m_dwDeviceID)) Raise(553, __LINE__, _BBFileName, "Missed Special Feature 'Tol: Device ID'");
  if (!api.SFValueGet(kKeyReserved, &m_dwReservedBlocks))
    Raise(553, __LINE__, _BBFileName, "Missed Special Feature 'Tol: Number of Reserved blocks'");
  // The read-back takes 64 list entries: a longer list could not be learnt back.
  if (m_dwReservedBlocks > m_dev_blocks || m_dwReservedBlocks > kReadBackEntries)
    Raise(553, __LINE__, _BBFileName, "the value of 'Tol: Number of Reserved blocks' is over range!");

  m_dwNextReservedBlock = m_dev_blocks;
  m_dwDataSwapMode = 2;
  api.SFValueGet(kKeyNext, &m_dwNextReservedBlock);
  // Replacements N - 1 down to N - R must lie in the reserve D - R .. D - 1, which is left
  // out of programming: above the device they do not exist, below it they would take
  // programmed data blocks.
  if (m_dwNextReservedBlock != m_dev_blocks)
    Raise(553, __LINE__, _BBFileName, "the value of 'Tol: Next Block of Reserved Area' is over range!");
  api.SFValueGet(kKeySwap, &m_dwDataSwapMode);
  u32 value = 0xFFFFFFFFu;
  api.SFValueGet(kKeyMaxErrorBits, &value);
  m_iMaxErrorBits = static_cast<int>(value);
  char line[120];
  std::snprintf(line, sizeof line, "Only #%d error-bits allowed at maximum per block\n", m_iMaxErrorBits);
  MgrLogMsg(line, static_cast<int>(sizeof line));
  m_dwNoErrStartBlock = 0;
  m_dwNoErrNumBlocks = 0;
  api.SFValueGet(kKeyNoErrStart, &m_dwNoErrStartBlock);
  api.SFValueGet(kKeyNoErrNum, &m_dwNoErrNumBlocks);
  std::snprintf(line, sizeof line, "#%d Block(s) from #%d DO NOT allow error-bits\n", static_cast<int>(m_dwNoErrNumBlocks),
                static_cast<int>(m_dwNoErrStartBlock));
  MgrLogMsg(line, static_cast<int>(sizeof line));

  m_dwTableOffset = m_mainarea_sz_bytes == 512 ? 15360 : m_mainarea_sz_bytes == 2048 ? 130048 : 0;
  // The list page must lie in block 0, its check block in the spare area, and every block
  // number in an entry's 16 bits.
  const u32 list_page = ListPage();
  const u32 check_end = (m_mainarea_sz_bytes == 2048 ? 32 : 0) + kCheckBytes;
  if (list_page != 0 && (list_page >= m_pages_per_blk || check_end > m_spare_sz_bytes || m_dev_blocks > 0x10000)) {
    std::snprintf(line, sizeof line, "Block 0 of %u pages of %u + %u bytes (%u blocks) cannot hold the list page %u",
                  static_cast<unsigned>(m_pages_per_blk), static_cast<unsigned>(m_mainarea_sz_bytes),
                  static_cast<unsigned>(m_spare_sz_bytes), static_cast<unsigned>(m_dev_blocks),
                  static_cast<unsigned>(list_page));
    Raise(552, __LINE__, _BBFileName, line);
  }

  for (u32 b = m_dev_blocks - m_dwReservedBlocks; b < m_dev_blocks; ++b) api.BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
  api.BlockEnableCommit();

  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (m_ReplaceBlock_p[s] == nullptr)
      m_ReplaceBlock_p[s] = static_cast<u32*>(api.MemAlloc(kReadBackEntries * static_cast<u32>(sizeof(u32))));
    if (m_TablePage_p[s] == nullptr) m_TablePage_p[s] = static_cast<u8*>(api.MemAlloc(m_page_sz_bytes));
    if (m_ReplaceBlock_p[s] == nullptr || m_TablePage_p[s] == nullptr) Raise(553, __LINE__, _BBFileName, kNoMemory);
    if (m_PageBuf_p[s] == nullptr) m_PageBuf_p[s] = static_cast<u8*>(api.MemAlloc(m_page_sz_bytes));
    std::memset(m_TablePage_p[s], 0xFF, m_page_sz_bytes);
    m_dwReplaced[s] = 0;
  }
  if (m_BadBlockInfo_p == nullptr) m_BadBlockInfo_p = static_cast<u8*>(api.MemAlloc(m_dev_blocks));
  if (m_BadBlockInfo_p == nullptr) Raise(32, __LINE__, _BBFileName, "assert failed: m_BadBlockInfo_p");
}

u32 BBMgrTolvenaRBA::NumBlocksProgGet() {
  const u32 top = m_dev_blocks - m_dwReservedBlocks;
  return m_img_blocks < top ? m_img_blocks : top;
}

u32 BBMgrTolvenaRBA::NumBlocksReadGet() { return NumBlocksProgGet(); }

u32 BBMgrTolvenaRBA::ChainEnd(int s, u32 block) const {
  const BadBlkTable* list = m_bad_blk_table_p[s];
  const u32 n = m_dwReplaced[s];
  u32 b = block;
  // A chain takes at most one step per entry: replacements that point back at each other
  // end there (a socket whose data would meet one fails at power-up).
  for (u32 step = 0; step < n; ++step) {
    u32 i = 0;
    while (i < n && list[i].blk_num != b) ++i;
    if (i == n) break;
    b = m_ReplaceBlock_p[s][i];
  }
  return b;
}

void BBMgrTolvenaRBA::BlockNumTranslate(u32 block, u32* phys, u32) {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    phys[s] = ChainEnd(s, block);
    if (phys[s] >= m_dev_blocks) Raise(40, __LINE__, _BBFileName, nullptr);
  }
}

void BBMgrTolvenaRBA::FieldPut(u8* at, u32 value) const {
  if (m_dwDataSwapMode == 2) {
    put_le32(at, value);
  } else if (m_dwDataSwapMode == 1) {
    put_le16(at, static_cast<u16>(value >> 16));
    put_le16(at + 2, static_cast<u16>(value));
  } else {
    put_be32(at, value);
  }
}

u32 BBMgrTolvenaRBA::FieldGet(const u8* at) const {
  if (m_dwDataSwapMode == 2) return get_le32(at);
  if (m_dwDataSwapMode == 1) return static_cast<u32>(get_le16(at)) << 16 | get_le16(at + 2);
  return get_be32(at);
}

bool BBMgrTolvenaRBA::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  m_bSwaps = GeneratedPageSwaps();
  const u32 r = m_dwReservedBlocks;
  const u32 n = m_dwNextReservedBlock;
  const char* const too_many = "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n";
  bool stop = false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    m_dwReplaced[s] = 0;
    std::memset(m_TablePage_p[s], 0xFF, m_page_sz_bytes);
    if (!SocketActive(s)) continue;
    BadBlkTable* list = m_bad_blk_table_p[s];
    const u32 listed = m_bad_blk_listed[s];
    if (listed > r) {
      stop = SocketFailPost(s, too_many, static_cast<int>(listed), 4 - s, static_cast<int>(r)) || stop;
      continue;
    }
    // The first bad block gets N - 1, the second N - 2, ..., a bad replacement included.
    for (u32 i = 0; i < listed; ++i) {
      const u32 repl = n - BBListedIn(list, listed, 0, list[i].blk_num + 1);
      m_ReplaceBlock_p[s][i] = repl;
      list[i].repl_blk_num = repl;
    }
    m_dwReplaced[s] = listed;
    // Every programmed bad block's chain must end on a good block of the reserve.
    bool ends = true;
    for (u32 i = 0; i < listed && ends; ++i) {
      if (list[i].blk_num >= NumBlocksProgGet()) continue;
      const u32 end = ChainEnd(s, list[i].blk_num);
      ends = end >= m_dev_blocks - r && end < n && BBListedIn(list, listed, end, end + 1) == 0;
    }
    if (!ends) {
      m_dwReplaced[s] = 0;
      stop = SocketFailPost(s, too_many, static_cast<int>(listed), 4 - s, static_cast<int>(r)) || stop;
      continue;
    }
    u8* t = m_TablePage_p[s];
    const u32 block_size = m_mainarea_sz_words * m_pages_per_blk;
    FieldPut(t + 68, (m_dwManufactoryID & 0xFF) + 256 * (m_dwDeviceID & 0xFF));
    FieldPut(t + 72, block_size);
    FieldPut(t + 76, m_dev_blocks * block_size);
    FieldPut(t + 104, m_blk_bad_max);
    FieldPut(t + 108, m_dwTableOffset);
    FieldPut(t + 132, m_mainarea_sz_bytes);
    for (u32 i = 0; i < listed; ++i) FieldPut(t + kListAt + 4 * i, list[i].blk_num * 65536 + m_ReplaceBlock_p[s][i]);
  }
  return stop;
}

void BBMgrTolvenaRBA::GenerateECCandCRC_512(const u8* data, u32* ecc, u8* crc) {
  const LineColumnEcc::Parities p = LineColumnEcc::Compute(data, 512);
  *ecc = p.EvenWord() << 16 | p.OddWord();
  u32 c = 0xFFFF;
  for (u32 k = 0; k < 512; ++k) c = (c >> 8) ^ crctbl[(c ^ data[k]) & 0xFF];
  *crc = static_cast<u8>(c);
}

void BBMgrTolvenaRBA::CheckBlockPut(u8* page, u32 piece, u32 at) const {
  // The piece as the target's bytes, in groups of four with each group's order reversed.
  u8 taken[512];
  for (u32 k = 0; k < 512; ++k) taken[k] = page[At(piece + (k ^ 3u))];
  u32 ecc = 0;
  u8 crc = 0;
  GenerateECCandCRC_512(taken, &ecc, &crc);
  u8 block[kCheckBytes] = {0x00, crc, crc, crc};
  for (u32 k = 0; k < 3; ++k) put_le32(block + 4 + 4 * k, ecc);
  for (u32 k = 0; k < kCheckBytes; ++k) page[At(at + k)] = block[k];
}

void BBMgrTolvenaRBA::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
  if (blk >= NumBlocksProgGet() || page >= m_pages_per_blk) Raise(40, __LINE__, _BBFileName, nullptr);
  mode = DATA_MODE_COMMON;
  BadBlockMgr::PageDataGet(blk, page, mode, data, info);
  const u32 list_page = ListPage();
  if (blk != 0 || list_page == 0 || (page != 0 && page != list_page)) return;
  const u8* image = data[0];
  mode = DATA_MODE_PER_DUT;
  const u32 main = m_mainarea_sz_bytes;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (m_PageBuf_p[s] == nullptr) m_PageBuf_p[s] = static_cast<u8*>(m_flashapi_p->MemAlloc(m_page_sz_bytes));
    if (m_PageBuf_p[s] == nullptr) Raise(553, __LINE__, _BBFileName, kNoMemory);
    u8* out = m_PageBuf_p[s];
    if (image != nullptr) {
      std::memcpy(out, image, m_page_sz_bytes);
    } else {
      std::memset(out, 0xFF, m_page_sz_bytes);
    }
    const u8* t = m_TablePage_p[s];
    if (page == 0) {
      for (const auto& run : kHeaderRuns)
        for (u32 k = run[0]; k < run[0] + run[1]; ++k) out[At(k)] = t[k];
      CheckBlockPut(out, 0, main);
    } else {
      for (u32 k = 0; k < 4 * m_dwReplaced[s]; ++k) out[At(ListByte() + k)] = t[kListAt + k];
      CheckBlockPut(out, ListByte(), main + (main == 2048 ? 32 : 0));
    }
    data[s] = out;
  }
}

void BBMgrTolvenaRBA::PageDataGetRead(u32 blk, u32 page, u8*& out, ImagePageInfo& info) {
  BadBlockMgr::PageDataGetRead(blk, page, out, info);
}

int BBMgrTolvenaRBA::BB_InitialHandleBBMark() {
  for (int& r : m_iTableRead) r = -1;
  if (m_BadBlockInfo_p != nullptr) std::memset(m_BadBlockInfo_p, 0, m_dev_blocks);
  return 1;
}

int BBMgrTolvenaRBA::BB_TableQueryPage(int i, int& blk, int& page) {
  // Main areas without a list have no table page: the engine then scans the marks.
  if (i != 0 || ListPage() == 0) return 0;
  blk = 0;
  page = static_cast<int>(ListPage());
  return 1;
}

int BBMgrTolvenaRBA::BB_TableAnalyzeResult(int i, u16** data) {
  if (i != 0) return 0;
  const u16 active = LM_Phapi::ActiveDUTMaskGet();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if ((active & (1u << s)) == 0 || data[s] == nullptr) continue;
    u8* t = m_TablePage_p[s];
    std::memset(t, 0xFF, m_page_sz_bytes);
    BBTable_Flexmemcpy(t, reinterpret_cast<u8*>(data[s]), 0, 0);
    BBMgr_SwapEndian(t, m_page_sz_bytes, nullptr, 0);
    // The entries are taken from a copy: on 512-byte main areas their place (bytes 0 to
    // 255) and the table's list (from byte 176) overlap.
    u8 entries[4 * kReadBackEntries];
    std::memcpy(entries, t + ListByte(), sizeof entries);
    for (u32 j = 0; j < kReadBackEntries; ++j) {
      const u32 bad = FieldGet(entries + 4 * j) >> 16;
      if (bad == 0xFFFF) continue;
      std::memcpy(t + kListAt + 4 * j, entries + 4 * j, 4);
      // A block beyond the device names nothing the engine's table holds.
      if (bad < m_dev_blocks) m_BadBlockInfo_p[bad] = static_cast<u8>(m_BadBlockInfo_p[bad] | (1u << s));
    }
    m_iTableRead[s] = 0;
  }
  return 1;
}

bool BBMgrTolvenaRBA::BB_GetBadBlockInfo(u8* table) {
  if (table == nullptr || m_BadBlockInfo_p == nullptr) return false;
  const u16 active = LM_Phapi::ActiveDUTMaskGet();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    if ((active & (1u << s)) != 0 && m_iTableRead[s] == -1) return false;
  std::memcpy(table, m_BadBlockInfo_p, m_dev_blocks);
  return true;
}

u32 BBMgrTolvenaRBA::ErrorBitsAllowedPerSector(int blk) {
  const u64 b = static_cast<u32>(blk);
  if (b >= m_dwNoErrStartBlock && b < static_cast<u64>(m_dwNoErrStartBlock) + m_dwNoErrNumBlocks) return 0;
  return 0xFFFFFFFFu;
}
