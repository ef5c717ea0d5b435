// The ICERA header and bad-block bitmap schemes (152 and 240).
#include "BBIceraScheme.h"

#include <cstdio>
#include <cstring>

#include "LM_Phapi.h"
#include "byteorder.h"
#include "rtos.h"

namespace {

const char* const kKeyHeaderCopies = "ICERA: Header Copies";
const char* const kKeyBootCodeBlocks = "ICERA: Boot Code Blocks";
const char* const kKeyBootCodeCopies = "ICERA: Boot Code Copies";
const char* const kKeyFSStart = "ICERA: Filesystem Start Block";
const char* const kKeyMaxBBHeader = "ICERA: Max BB in Header Area";

// Partitions 1-4 (partition 0 starts at the file-system start).
const char* const SPNAMEs_FILESYSTEMPRTs_START_BLK[BBIceraScheme::kPartitions] = {
    nullptr,
    "ICERA: Filesystem 2nd Partition Start Block",
    "ICERA: Filesystem 3rd Partition Start Block",
    "ICERA: Filesystem 4th Partition Start Block",
    "ICERA: Filesystem 5th Partition Start Block",
};
const char* const SPNAMEs_FILESYSTEMPRTs_DATABLKs[BBIceraScheme::kPartitions] = {
    "ICERA: Filesystem 1st Partition Blocks", "ICERA: Filesystem 2nd Partition Blocks",
    "ICERA: Filesystem 3rd Partition Blocks", "ICERA: Filesystem 4th Partition Blocks",
    "ICERA: Filesystem 5th Partition Blocks",
};

constexpr u32 kChecksumAt = 0;
constexpr u32 kChecksumFrom = 4;
constexpr u32 kChecksumBytes = 56;
constexpr u32 kDevBlocksAt = 16;
constexpr u32 kCopyNumberAt = 20;
constexpr u32 kBootCopiesAt = 24;
constexpr u32 kBootCopyEntries = 4;  // whatever the copy count says
constexpr u32 kLastBootBlockAt = 56;

}  // namespace

BBIceraScheme::~BBIceraScheme() {
  // The page buffers go back with m_pages.
  if (m_BadBlockInfo_p != nullptr) m_flashapi_p->MemFree(m_BadBlockInfo_p);
  m_BadBlockInfo_p = nullptr;
}

u32 BBIceraScheme::NumBlocksProgGet() { return SkipNumBlocks(); }
u32 BBIceraScheme::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBIceraScheme::Initialize() {
  const ICERA_RULE& rule = IceraRule();
  rtos::dbgprintf("%s::Initialize ()\n", rule.name);
  rtos::dbgprintf("m_mainarea_sz_bytes = #%d, m_spare_sz_bytes = #%d, m_page_sz_bytes = #%d\n",
                  static_cast<int>(m_mainarea_sz_bytes), static_cast<int>(m_spare_sz_bytes),
                  static_cast<int>(m_page_sz_bytes));
  BadBlockMgr::Initialize();
  // The check bytes of chunk j lie at spare byte 16 j + 8 of 528-byte chunks: the page must
  // be 512 main and 16 spare bytes per chunk. The bitmap page holds one bit per block.
  const u32 chunks = m_mainarea_sz_bytes / 512;
  if (chunks == 0 || m_mainarea_sz_bytes != 512 * chunks || m_spare_sz_bytes != 16 * chunks) {
    char msg[120];
    std::snprintf(msg, sizeof msg, "Sector check bytes need pages of 528-byte sectors (512 + 16 bytes), not %u + %u",
                  static_cast<unsigned>(m_mainarea_sz_bytes), static_cast<unsigned>(m_spare_sz_bytes));
    IceraRaise(552, __LINE__, msg);
  }
  if (static_cast<u64>(m_mainarea_sz_bytes) * 8 < m_dev_blocks) {
    char msg[120];
    std::snprintf(msg, sizeof msg, "Bad block bitmap of %u bits cannot hold %u blocks",
                  static_cast<unsigned>(m_mainarea_sz_bytes * 8), static_cast<unsigned>(m_dev_blocks));
    IceraRaise(552, __LINE__, msg);
  }

  m_dwNumHeaderCpy = 4;
  m_dwBootCodeBlocks = 1;
  m_dwBootCodeCopies = 4;
  m_dwImageFSStartBlock = 16;
  m_dwMaxBBallowedWithinHeaderArea = 0;
  m_flashapi_p->SFValueGet(kKeyHeaderCopies, &m_dwNumHeaderCpy);
  m_flashapi_p->SFValueGet(kKeyBootCodeBlocks, &m_dwBootCodeBlocks);
  m_flashapi_p->SFValueGet(kKeyBootCodeCopies, &m_dwBootCodeCopies);
  m_flashapi_p->SFValueGet(kKeyFSStart, &m_dwImageFSStartBlock);
  m_flashapi_p->SFValueGet(kKeyMaxBBHeader, &m_dwMaxBBallowedWithinHeaderArea);

  // Without header copies the read-back would answer an all-good table with no page read.
  if (m_dwNumHeaderCpy == 0) IceraRaise(553, __LINE__, "No header copies in header area!");
  if (m_dwMaxBBallowedWithinHeaderArea >= m_dwNumHeaderCpy - 1)
    IceraRaise(553, __LINE__, "Too many BB allowed in header area!");

  PartitionsRead();

  const u64 boot_end = m_dwNumHeaderCpy + static_cast<u64>(m_dwBootCodeBlocks) * m_dwBootCodeCopies;
  if (m_dwImageFSStartBlock < boot_end) IceraRaise(553, __LINE__, "Filesystem start block error");
  m_dwBootReserveBlocks = static_cast<u32>(m_dwImageFSStartBlock - boot_end);

  m_pages.Allocate(*this, kPageKinds, BB_PAGES_FROM_HOST, rule.file, __LINE__, "Out of memory");
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    m_HeaderPage_p[s] = m_pages.Page(kHeaderPage, s);
    m_BitmapPage_p[s] = m_pages.Page(kBitmapPage, s);
    m_WorkPage_p[s] = m_pages.Page(kWorkPage, s);
  }
  // The pages are the scheme's own, per socket.
  m_bVLIncompatible = true;

  for (u32 b = m_dwImageFSStartBlock - m_dwBootReserveBlocks; b < m_dwImageFSStartBlock; ++b)
    m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
  for (u32 b = m_dwImageFSStartBlock; b < NumBlocksProgGet(); ++b) {
    const int k = FindFSPartition(b);
    if (k < 0) m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
  }

  for (u32& listed : m_bad_blk_listed) listed = 0;
  if (m_img_blocks > m_dev_blocks) IceraRaise(553, __LINE__, "Image blks exceed device blks");
  m_flashapi_p->BlockEnableCommit();

  if (m_BadBlockInfo_p == nullptr) m_BadBlockInfo_p = static_cast<u8*>(m_flashapi_p->MemAlloc(m_dev_blocks));
  if (m_BadBlockInfo_p == nullptr) ExcErrorMsg(32, __LINE__, rule.file, "assert failed: m_BadBlockInfo_p");
  std::memset(m_BadBlockInfo_p, 0, m_dev_blocks);

  rtos::dbgprintf("%s:\n", rule.name);
  rtos::dbgprintf("m_dwNumHeaderCpy = #%d, m_dwMaxBBallowedWithinHeaderArea = #%d\n", static_cast<int>(m_dwNumHeaderCpy),
                  static_cast<int>(m_dwMaxBBallowedWithinHeaderArea));
  rtos::dbgprintf("m_dwBootCodeBlocks = #%d, m_dwBootCodeCopies = #%d, m_dwImageFSStartBlock = #%d\n",
                  static_cast<int>(m_dwBootCodeBlocks), static_cast<int>(m_dwBootCodeCopies),
                  static_cast<int>(m_dwImageFSStartBlock));
  for (u32 k = 0; k < kPartitions; ++k) {
    if (!PartitionValid(k)) continue;
    rtos::dbgprintf("FS partition[#%d], start blok = #%d, used data blocks = #%d, bb max = #%d\n", static_cast<int>(k),
                    static_cast<int>(m_dwFSPartStart[k]), static_cast<int>(m_dwFSPartBlocks[k]),
                    static_cast<int>(m_dwFSPartBBMax[k]));
  }
}

void BBIceraScheme::PartitionsRead() {
  const u32 usable = NumBlocksProgGet();
  for (u32 k = 0; k < kPartitions; ++k) {
    u32& start = m_dwFSPartStart[k];
    start = k == 0 ? m_dwImageFSStartBlock : usable;
    if (k > 0) {
      u32 v = 0;
      if (m_flashapi_p->SFValueGet(SPNAMEs_FILESYSTEMPRTs_START_BLK[k], &v) && v > m_dwFSPartStart[k - 1] && v < usable)
        start = v;
    }
    const u32 room = start < usable ? usable - start : 0;
    m_dwFSPartBlocks[k] = room;
    u32 v = 0;
    if (m_flashapi_p->SFValueGet(SPNAMEs_FILESYSTEMPRTs_DATABLKs[k], &v) && v != 0 && v < room) m_dwFSPartBlocks[k] = v;
  }
  for (u32 j = 0; j < kPartitions; ++j) {
    if (!PartitionValid(j)) continue;
    m_dwFSPartBBMax[j] = m_blk_bad_max;
    for (u32 k = 0; k < kPartitions; ++k) {
      if (!PartitionValid(k) || m_dwFSPartStart[k] <= m_dwFSPartStart[j]) continue;
      const s64 reserve = static_cast<s64>(m_dwFSPartStart[k]) - (static_cast<s64>(m_dwFSPartStart[j]) + m_dwFSPartBlocks[j]);
      if (reserve < 0) {
        rtos::dbgprintf("ERROR, current FS partition[#%d], start blok = #%d, used data blocks = #%d, bb max = #%d\n",
                        static_cast<int>(j), static_cast<int>(m_dwFSPartStart[j]), static_cast<int>(m_dwFSPartBlocks[j]),
                        static_cast<int>(reserve));
        rtos::dbgprintf("ERROR, next FS partition[#%d], start blok = #%d\n", static_cast<int>(k),
                        static_cast<int>(m_dwFSPartStart[k]));
        IceraRaise(553, __LINE__, "FS partition settings overlapped!");
      }
      m_dwFSPartBBMax[j] = static_cast<u32>(reserve);
      break;
    }
  }
}

int BBIceraScheme::FindFSPartition(u32 blk) {
  for (u32 k = 0; k < kPartitions; ++k) {
    if (PartitionValid(k) && m_dwFSPartStart[k] <= blk && blk - m_dwFSPartStart[k] < m_dwFSPartBlocks[k])
      return static_cast<int>(k);
  }
  return -1;
}

void BBIceraScheme::BlockNumTranslate(u32 blk, u32* phys) {
  if (blk < m_dwNumHeaderCpy) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = blk;
    return;
  }
  if (blk < m_dwImageFSStartBlock) {
    BlockNumTranslate_Skip(blk, phys, m_dwNumHeaderCpy);
    return;
  }
  const int k = FindFSPartition(blk);
  BlockNumTranslate_Skip(blk, phys, k >= 0 ? m_dwFSPartStart[k] : m_dwImageFSStartBlock);
}

bool BBIceraScheme::HeaderBlockBad(int s, u32 blk) const {
  return BBListedIn(m_bad_blk_table_p[s], m_bad_blk_listed[s], blk, blk + 1) != 0;
}

bool BBIceraScheme::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    const BadBlkTable* list = m_bad_blk_table_p[s];
    const u32 listed = m_bad_blk_listed[s];
    const u32 dut = SocketNumChange(static_cast<u32>(s) + 1);
    const u32 header = BBListedIn(list, listed, 0, m_dwNumHeaderCpy);
    const u32 boot = BBListedIn(list, listed, m_dwNumHeaderCpy, m_dwImageFSStartBlock);
    bool stop = false;
    if (header > m_dwMaxBBallowedWithinHeaderArea) {
      stop = SocketFailPost(s, "There are too many bad blocks(%d) within header copy area on DUT%d, only #%d BB allowed\n",
                            static_cast<int>(header), static_cast<int>(dut),
                            static_cast<int>(m_dwMaxBBallowedWithinHeaderArea));
    } else if (boot > m_dwBootReserveBlocks) {
      stop = SocketFailPost(s, "There are too many bad blocks(%d) within boot code copy area on DUT%d, only #%d BB allowed\n",
                            static_cast<int>(boot), static_cast<int>(dut), static_cast<int>(m_dwBootReserveBlocks));
    } else {
      for (u32 k = 0; k < kPartitions; ++k) {
        if (!PartitionValid(k)) continue;
        const u64 end = static_cast<u64>(m_dwFSPartStart[k]) + m_dwFSPartBlocks[k] + m_dwFSPartBBMax[k];
        const u32 bad = BBListedIn(list, listed, m_dwFSPartStart[k], end > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(end));
        if (bad <= m_dwFSPartBBMax[k]) continue;
        stop = SocketFailPost(s, "There are too many bad blocks(%d) within FS partition(%d) on DUT%d, only #%d BB allowed\n",
                              static_cast<int>(bad), static_cast<int>(k), static_cast<int>(dut),
                              static_cast<int>(m_dwFSPartBBMax[k]));
        break;
      }
    }
    if (stop) return true;
  }
  return false;
}

void BBIceraScheme::HeaderPageBuild(u32 a, const u8* image) {
  u32 phys[kBootCopyEntries + 1][MAX_SOCKET_NUM];
  for (u32 k = 0; k < kBootCopyEntries; ++k)
    BlockNumTranslate_Skip(m_dwNumHeaderCpy + k * m_dwBootCodeBlocks, phys[k], m_dwNumHeaderCpy);
  if (IceraRule().last_boot_block)
    BlockNumTranslate_Skip(m_dwNumHeaderCpy + kBootCopyEntries * m_dwBootCodeBlocks - 1, phys[kBootCopyEntries],
                           m_dwNumHeaderCpy);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    u8* page = m_HeaderPage_p[s];
    std::memcpy(page, image, m_page_sz_bytes);
    // The fields, checksum and check bytes are the target's little-endian words.
    GeneratedPageOrder(page, m_page_sz_bytes);
    put_le32(page + kDevBlocksAt, m_dev_blocks);
    put_le32(page + kCopyNumberAt, a);
    for (u32 k = 0; k < kBootCopyEntries; ++k) put_le32(page + kBootCopiesAt + 4 * k, phys[k][s]);
    if (IceraRule().last_boot_block) put_le32(page + kLastBootBlockAt, phys[kBootCopyEntries][s]);
    put_le32(page + kChecksumAt, IceraCodes::CalculateChecksumI4(page + kChecksumFrom, kChecksumBytes));
    IceraCodes::SectorCodesPlace(IceraRule().code, page, m_mainarea_sz_bytes, m_page_sz_bytes);
    GeneratedPageOrder(page, m_page_sz_bytes);
  }
}

void BBIceraScheme::BitmapPageBuild(int s) {
  u8* page = m_BitmapPage_p[s];
  std::memset(page, 0, m_mainarea_sz_bytes);
  std::memset(page + m_mainarea_sz_bytes, 0xFF, m_spare_sz_bytes);
  for (u32 i = 0; i < m_bad_blk_listed[s]; ++i) {
    const u32 b = m_bad_blk_table_p[s][i].blk_num;
    // Initialize held the device to the bitmap's bits.
    if (b / 8 < m_mainarea_sz_bytes) page[b / 8] = static_cast<u8>(page[b / 8] | 1u << (b % 8));
  }
  IceraCodes::SectorCodesPlace(IceraRule().code, page, m_mainarea_sz_bytes, m_page_sz_bytes);
  GeneratedPageOrder(page, m_page_sz_bytes);
}

void BBIceraScheme::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
  BadBlockMgr::PageDataGet(blk, page, mode, data, info);
  if (blk >= m_dwNumHeaderCpy) return;
  if (page == 0) {
    HeaderPageBuild(blk, data[0]);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_HeaderPage_p[s];
    mode = DATA_MODE_PER_DUT;
  } else if (page == 1) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
      BitmapPageBuild(s);
      data[s] = m_BitmapPage_p[s];
    }
    mode = DATA_MODE_PER_DUT;
  }
  if (m_dwMaxBBallowedWithinHeaderArea == 0) return;
  // A header copy on a bad block is left out on that socket.
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (HeaderBlockBad(s, blk)) data[s] = nullptr;
  }
  mode = DATA_MODE_PER_DUT;
}

bool BBIceraScheme::BBMDisturbBlankCheck() { return m_dwMaxBBallowedWithinHeaderArea != 0; }

int BBIceraScheme::BB_QueryStyle() { return BBMARK_TABLE; }

int BBIceraScheme::BB_InitialHandleBBMark() {
  m_iLastTablePage = -1;
  if (m_BadBlockInfo_p != nullptr) std::memset(m_BadBlockInfo_p, 0, m_dev_blocks);
  return 1;
}

int BBIceraScheme::BB_TableQueryPage(int i, int& blk, int& page) {
  if (i < 0 || static_cast<u32>(i) >= m_dwNumHeaderCpy) return 0;
  blk = i;
  page = 1;
  return 1;
}

int BBIceraScheme::BB_TableGetNumPages() { return static_cast<int>(m_dwNumHeaderCpy); }

int BBIceraScheme::BB_TableAnalyzeResult(int i, u16** data) {
  if (i < 0 || static_cast<u32>(i) >= m_dwNumHeaderCpy) return 0;
  const u16 active = LM_Phapi::ActiveDUTMaskGet();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if ((active & (1u << s)) == 0 || data[s] == nullptr) continue;
    u8* page = m_WorkPage_p[s];
    BBTable_Flexmemcpy(page, reinterpret_cast<u8*>(data[s]), m_page_size + m_spare_sz_words, 0);
    // Into the order the pages were built in: the check bytes and the bitmap's bits are
    // read from the same bytes that were written.
    GeneratedPageOrder(page, m_page_sz_bytes);
    u64 stored = 0, computed = 0;
    const int chunk = IceraCodes::SectorCodesCheck(IceraRule().code, page, m_mainarea_sz_bytes, m_page_sz_bytes, stored,
                                                   computed);
    if (chunk >= 0) {
      const u32 at = m_mainarea_sz_bytes + 16 * static_cast<u32>(chunk) + 8;
      rtos::dbgprintf("%s::BB_TableAnalyzeResult pageindex = #%d\n", IceraRule().name, i);
      rtos::dbgprintf("dut#%d ecc mismatch while  fragment = 0x%X, ecclocation = #%d offset = #%d\n", s, chunk,
                      static_cast<int>(at), static_cast<int>(IceraCodes::kChunkBytes * static_cast<u32>(chunk)));
      rtos::dbgprintf("ecc = 0x%llX, realecc = 0x%llX\n", static_cast<unsigned long long>(stored),
                      static_cast<unsigned long long>(computed));
      m_flashapi_p->EvtLogPost("BB_TableAnalyzeResult ECC mismatch!\n");
      return 0;
    }
    for (u32 j = 0; 8 * j < m_dev_blocks && j < m_mainarea_sz_bytes; ++j) {
      for (u32 k = 0; k < 8 && 8 * j + k < m_dev_blocks; ++k) {
        if ((page[j] >> k) & 1u) m_BadBlockInfo_p[8 * j + k] = static_cast<u8>(m_BadBlockInfo_p[8 * j + k] | 1u << s);
      }
    }
  }
  m_iLastTablePage = i;
  return 1;
}

bool BBIceraScheme::BB_GetBadBlockInfo(u8* table) {
  if (table == nullptr || m_iLastTablePage + 1 != static_cast<s32>(m_dwNumHeaderCpy)) return false;
  std::memcpy(table, m_BadBlockInfo_p, m_dev_blocks);
  return true;
}
