// PLEXANA UBI Style (identifier 250).
#include "BBMgr_PLEXANA_UBI.h"

#include <cstdio>
#include <cstring>

#include "BBPartitions.h"
#include "Bch4Gf214Ecc.h"
#include "LM_Phapi.h"
#include "byteorder.h"
#include "rtos.h"

BB_SCHEME_REGISTER(BBMgr_PLEXANAUBI, 250, "PLEXANA UBI Style", "BBMgr_PLEXANA_UBI");

namespace {

constexpr u32 kCountAt = 4;
constexpr u32 kTableAt = 512;
constexpr u32 kTableBytes = 240;
constexpr u32 kUbiAt = 752;
constexpr u32 kHeaderBytes = 64;
constexpr u32 kCrcCovered = 60;
constexpr u32 kSeqAt = 24;
constexpr u32 kSector = 512;
constexpr u32 kSectorSpare = 16;
constexpr u32 kEccFrom = 9;  // spare bytes 9-15 of each sector's 16
constexpr u32 kEccBytes = 7;

}  // namespace

BBMgr_PLEXANAUBI::~BBMgr_PLEXANAUBI() {
  DtorTrace("BBMgr_PLEXANAUBI: dtor\n");
  for (u32*& map : m_dwBlockMap) BBHostFree(*this, map);
  for (u8*& page : m_ECHeaderPage_p) BBHostFree(*this, page);
  BBHostFree(*this, m_BlankPage_p);
}

void BBMgr_PLEXANAUBI::SwapEndianBuff(u8* buf, u32 len) {
  for (u32 i = 0; i + 1 < len; i += 2) {
    const u8 t = buf[i];
    buf[i] = buf[i + 1];
    buf[i + 1] = t;
  }
}

void BBMgr_PLEXANAUBI::SwapBuff(u8* buf, u32 len) {
  for (u32 i = 0; i + 3 < len; i += 4) put_le32(buf + i, get_be32(buf + i));
}

u32 BBMgr_PLEXANAUBI::crc32(u32 crc, const u8* data, int length) {
  for (int i = 0; i < length; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc & 1u) != 0 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return crc;
}

void BBMgr_PLEXANAUBI::CalculateECC(const u8* data, u8* ecc, int m, int n, int k, int t, int length, int eccBytes) {
  Bch4Gf214::CalculateECC(data, ecc, m, n, k, t, length, eccBytes);
}

void BBMgr_PLEXANAUBI::CalculateSpareData(const u8* page, u8* spare) {
  u8 message[kSector + kEccFrom];
  for (u32 n = 0; kSector * n < m_mainarea_sz_bytes && kSectorSpare * (n + 1) <= m_spare_sz_bytes; ++n) {
    std::memcpy(message, page + kSector * n, kSector);
    std::memset(message + kSector, 0xFF, kEccFrom);
    CalculateECC(message, spare + kSectorSpare * n + kEccFrom, 14, 4224, 4168, 4, kSector + kEccFrom, kEccBytes);
  }
}

void BBMgr_PLEXANAUBI::HeaderRead() {
  u8 count[4];
  u8 table[kTableBytes];
  const auto read = [&](u64 offset, u8* buf, u32 len) {
    u8* into = buf;
    if (m_flashapi_p->ImageBufGet(offset, &into, len) < len) Raise(552, __LINE__, _BBFileName, "ImageBufGet Failed");
    if (into != buf) std::memcpy(buf, into, len);
  };
  read(kCountAt, count, sizeof count);
  read(kTableAt, table, sizeof table);
  read(kUbiAt, IsUBIFS, sizeof IsUBIFS);
  // The table as the target reads it from a 16-bit device.
  if (GeneratedPageSwaps()) SwapEndianBuff(table, kTableBytes);
  m_num_partitions = get_le32(count);
  rtos::dbgprintf("m_num_partitions = %d\n", static_cast<int>(m_num_partitions));
  if (m_num_partitions == 0) Raise(553, __LINE__, _BBFileName, "Image Error: Number of Partitions set to 0.");
  if (m_num_partitions > kMaxPartitions) {
    char msg[96];
    std::snprintf(msg, sizeof msg, "Image Error: Number of Partitions %u exceeds %u.", static_cast<unsigned>(m_num_partitions),
                  static_cast<unsigned>(kMaxPartitions));
    Raise(553, __LINE__, _BBFileName, msg);
  }
  // Every entry is decoded, also after one with no image blocks.
  m_dwHeaderBlocks = 1;
  m_tot_img_blks = 1;
  for (u32 u = 0; u < m_num_partitions; ++u) {
    PARTITION& p = m_Partition[u];
    p.LStart = get_le32(table + 16 * u);
    p.LSize = get_le32(table + 16 * u + 4);
    p.PStart = get_le32(table + 16 * u + 8);
    p.PSize = get_le32(table + 16 * u + 12);
    rtos::dbgprintf("ubi: %d, LStart = %d, LSize = %d, PStart = %d, PSize = %d\n", static_cast<int>(IsUBIFS[u]),
                    static_cast<int>(p.LStart), static_cast<int>(p.LSize), static_cast<int>(p.PStart),
                    static_cast<int>(p.PSize));
    m_tot_img_blks += p.LSize;
  }
  HeaderCheck();
}

void BBMgr_PLEXANAUBI::HeaderCheck() const {
  // A table the maps cannot follow is refused: the partitions' image blocks follow each
  // other from image block 1 inside the image (so that the blank ranges start right after
  // them), and each partition's image blocks fit its device range, which lies inside the
  // device and apart from every other partition's.
  char msg[120] = "";
  u64 next = 0;
  for (u32 u = 0; u < m_num_partitions && msg[0] == '\0'; ++u) {
    const PARTITION& p = m_Partition[u];
    const u64 dev_end = static_cast<u64>(p.PStart) + p.PSize;
    if (p.LStart != next) {
      std::snprintf(msg, sizeof msg, "Image Error: Partition %u does not start at image block %llu.",
                    static_cast<unsigned>(u), static_cast<unsigned long long>(next + 1));
    } else if (next + 1 + p.LSize > m_img_blocks) {
      std::snprintf(msg, sizeof msg, "Image Error: Partition %u reaches beyond the image's %u blocks.",
                    static_cast<unsigned>(u), static_cast<unsigned>(m_img_blocks));
    } else if (p.LSize > p.PSize || dev_end > m_dev_blocks) {
      std::snprintf(msg, sizeof msg, "Image Error: Partition %u does not fit device blocks %u to %llu.",
                    static_cast<unsigned>(u), static_cast<unsigned>(p.PStart),
                    static_cast<unsigned long long>(dev_end - 1));
    }
    for (u32 v = 0; v < u && msg[0] == '\0'; ++v) {
      const PARTITION& q = m_Partition[v];
      if (p.PSize != 0 && q.PSize != 0 && p.PStart < static_cast<u64>(q.PStart) + q.PSize && q.PStart < dev_end)
        std::snprintf(msg, sizeof msg, "Image Error: Partitions %u and %u share device blocks.", static_cast<unsigned>(v),
                      static_cast<unsigned>(u));
    }
    next += p.LSize;
  }
  if (msg[0] != '\0') Raise(553, __LINE__, _BBFileName, msg);
}

void BBMgr_PLEXANAUBI::HeaderPageBuild(u32 u) {
  const PARTITION& p = m_Partition[u];
  u8 seq[4];
  u8* into = seq;
  const u64 at = static_cast<u64>(p.LStart) * (kPagesPerBlock * kPageBytes) + (kPagesPerBlock * kPageBytes) + kSeqAt;
  if (m_flashapi_p->ImageBufGet(at, &into, sizeof seq) < sizeof seq)
    Raise(552, __LINE__, _BBFileName, "ImageBufGet Failed");
  if (into != seq) std::memcpy(seq, into, sizeof seq);
  rtos::dbgprintf("UBI[%d]'s img_seq = %02X%02X%02X%02X\n", static_cast<int>(u), seq[0], seq[1], seq[2], seq[3]);
  if (m_ECHeaderPage_p[u] == nullptr) m_ECHeaderPage_p[u] = static_cast<u8*>(m_flashapi_p->MemAlloc(kPageBytes));
  u8* page = m_ECHeaderPage_p[u];
  if (page == nullptr) Raise(553, __LINE__, _BBFileName, "Out of memory");
  std::memset(page, 0xFF, kPageBytes);
  // The header as stored: every 4-byte group of the public header reversed.
  std::memset(page, 0, kHeaderBytes);
  put_le32(page, 0x55424923u);  // "UBI#"
  put_le32(page + 4, 0x01000000u);  // version 1, three zero bytes
  put_le32(page + 16, 2048);    // VID header offset
  put_le32(page + 20, 4096);    // data offset
  std::memcpy(page + kSeqAt, seq, sizeof seq);
  u8 pub[kCrcCovered];
  std::memcpy(pub, page, kCrcCovered);
  SwapBuff(pub, kCrcCovered);
  put_le32(page + kCrcCovered, crc32(0xFFFFFFFFu, pub, static_cast<int>(kCrcCovered)));
  CalculateSpareData(page, page + m_mainarea_sz_bytes);
  GeneratedPageOrder(page, kPageBytes);
}

void BBMgr_PLEXANAUBI::Initialize() {
  BadBlockMgr::Initialize();
  std::memset(m_Blank_info, 0, sizeof m_Blank_info);
  blankdatacheck = 0;
  currentblocknum = 0;
  // The header and blank pages have 2,112 bytes and the image sequence number is read for
  // image blocks of 64 such pages.
  if (m_page_sz_bytes != kPageBytes || m_pages_per_blk != kPagesPerBlock) {
    char msg[96];
    std::snprintf(msg, sizeof msg, "UBI header pages need 64 pages of 2112 bytes a block, not %u of %u",
                  static_cast<unsigned>(m_pages_per_blk), static_cast<unsigned>(m_page_sz_bytes));
    Raise(552, __LINE__, _BBFileName, msg);
  }
  // The header pages are common to the sockets but not every socket takes them.
  m_bVLIncompatible = true;
  HeaderRead();
  m_tot_real_img_blks = m_tot_img_blks;
  m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, 0, false);
  m_flashapi_p->BlockEnableCommit();
  for (u32 u = 0; u < m_num_partitions; ++u) {
    const PARTITION& p = m_Partition[u];
    if (IsUBIFS[u] != 1 || p.LSize == 0) continue;
    for (u32 b = p.LStart + 1; b <= p.LStart + p.LSize; ++b) m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, true);
    m_flashapi_p->BlockEnableCommit();
    const u32 start = m_tot_img_blks;
    const u32 end = start + p.PSize - p.LSize;
    if (start >= m_img_blocks) ExcErrorMsg(32, __LINE__, _BBFileName, "assert failed: dwSt < m_img_blocks");
    if (end >= m_img_blocks) ExcErrorMsg(32, __LINE__, _BBFileName, "assert failed: dwEnd < m_img_blocks");
    m_Blank_info[u] = {start, end};
    for (u32 b = start; b < end; ++b) m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, true);
    m_flashapi_p->BlockEnableCommit();
    m_tot_img_blks = end;
  }
  for (u32*& map : m_dwBlockMap) {
    if (map == nullptr) map = static_cast<u32*>(m_flashapi_p->MemAlloc(m_img_blocks * sizeof(u32)));
    if (map == nullptr) Raise(553, __LINE__, _BBFileName, "Out of memory");
    std::memset(map, 0xFF, m_img_blocks * sizeof(u32));
  }
  for (u32 u = 0; u < m_num_partitions; ++u) {
    if (IsUBIFS[u] == 1) {
      HeaderPageBuild(u);
    } else {
      rtos::dbgprintf("UBIFSNONE[%d]\n", static_cast<int>(u));
    }
  }
  if (m_BlankPage_p == nullptr) m_BlankPage_p = static_cast<u8*>(m_flashapi_p->MemAlloc(kPageBytes));
  if (m_BlankPage_p == nullptr) Raise(553, __LINE__, _BBFileName, "Out of memory");
  std::memset(m_BlankPage_p, 0xFF, kPageBytes);
  rtos::dbgprintf("UBI Loading complite\n");
}

void BBMgr_PLEXANAUBI::BlockNumTranslate(u32 blk, u32* phys) {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    phys[s] = m_dwBlockMap[s][blk];
    if (m_tot_img_blks >= 9 && blk >= m_tot_img_blks - 9 && blk < m_tot_img_blks)
      rtos::dbgprintf("skt = %d, blk = %d, actual blk = %d\n", s, static_cast<int>(blk), static_cast<int>(phys[s]));
  }
}

bool BBMgr_PLEXANAUBI::MapBlocks() {
  bool stop = false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    u32* map = m_dwBlockMap[s];
    std::memset(map, 0xFF, m_img_blocks * sizeof(u32));
    const BadBlkTable* list = m_bad_blk_table_p[s];
    const u32 listed = m_bad_blk_listed[s];
    // The i-th good block of the partition's range, counted from PStart.
    const auto good = [&](const PARTITION& p, u32 i) { return BBSkipWalk(list, listed, p.PStart + i, p.PStart); };
    for (u32 u = 0; u < m_num_partitions; ++u) {
      const PARTITION& p = m_Partition[u];
      if (p.LSize == 0) continue;
      const u32 bad = BBListedIn(list, listed, p.PStart, p.PStart + p.PSize);
      if (bad > p.PSize - p.LSize &&
          SocketFailPost(s, "Not enough blocks in partition %d on SKT %d \n", static_cast<int>(u),
                         static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1))))
        stop = true;
      if (static_cast<u64>(p.LStart) + p.LSize + 1 >= m_dev_blocks)
        ExcErrorMsg(32, __LINE__, _BBFileName, "assert failed: endPart<m_dev_blocks");
      for (u32 i = 0; i < p.LSize; ++i) {
        const u32 b = good(p, i);
        map[p.LStart + 1 + i] = b < m_dev_blocks ? b : BB_NO_BLOCK;
      }
    }
    for (u32 u = 0; u < m_num_partitions; ++u) {
      const PARTITION& p = m_Partition[u];
      if (IsUBIFS[u] != 1 || p.LSize == 0) continue;
      for (u32 b = m_Blank_info[u].start; b < m_Blank_info[u].end; ++b) {
        const u32 g = good(p, p.LSize + (b - m_Blank_info[u].start));
        map[b] = static_cast<u64>(g) < static_cast<u64>(p.PStart) + p.PSize ? g : BB_NO_BLOCK;
      }
    }
  }
  return stop;
}

bool BBMgr_PLEXANAUBI::BadBlocksReadNotify() {
  bool stop = BadBlockMgr::BadBlocksReadNotify();
  if (!stop) stop = MapBlocks();
  blankdatacheck = 0;
  currentblocknum = 0;
  return stop;
}

bool BBMgr_PLEXANAUBI::Erased(const u8* page) const {
  for (u32 i = 0; i < kPageBytes; ++i)
    if (page[i] != 0xFF) return false;
  return true;
}

u32 BBMgr_PLEXANAUBI::UbiPartitionOf(u32 blk) const {
  for (u32 u = 0; u < m_num_partitions; ++u) {
    const PARTITION& p = m_Partition[u];
    if (IsUBIFS[u] == 1 && blk > p.LStart && blk <= static_cast<u64>(p.LStart) + p.LSize) return u;
  }
  return kMaxPartitions;
}

u32 BBMgr_PLEXANAUBI::BlankRangeOf(u32 blk) const {
  for (u32 u = 0; u < m_num_partitions; ++u)
    if (IsUBIFS[u] == 1 && blk >= m_Blank_info[u].start && blk < m_Blank_info[u].end) return u;
  return kMaxPartitions;
}

void BBMgr_PLEXANAUBI::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
  BadBlockMgr::PageDataGet(blk, page, mode, data, info);
  // Every pointer is set, so that no socket keeps the image page where the header page or
  // nothing belongs.
  const auto all = [&](u8* p) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = p;
  };
  // Sockets without a block for blk get nothing.
  const auto unmapped_none = [&]() {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
      if (m_dwBlockMap[s][blk] != BB_NO_BLOCK) continue;
      mode = DATA_MODE_PER_DUT;
      data[s] = nullptr;
      rtos::dbgprintf("skt %d blk %d not mapped\n", s, static_cast<int>(blk));
    }
  };
  if (blk < m_tot_real_img_blks) {
    const u32 u = UbiPartitionOf(blk);
    if (u == kMaxPartitions) return;
    if (currentblocknum != blk) blankdatacheck = currentblocknum = 0;
    if (page == 0 && Erased(data[0])) {
      all(m_ECHeaderPage_p[u]);
      blankdatacheck = 1;
      currentblocknum = blk;
    } else if (blankdatacheck == 1 && currentblocknum == blk && page > 0) {
      all(nullptr);
    }
    unmapped_none();
    return;
  }
  if (blk <= m_tot_img_blks) {
    const u32 u = BlankRangeOf(blk);
    if (u == kMaxPartitions) return;
    if (page == 0 && Erased(data[0])) {
      all(m_ECHeaderPage_p[u]);
      unmapped_none();
    } else {
      all(nullptr);
    }
  }
}

void BBMgr_PLEXANAUBI::PageDataGetRead(u32 blk, u32 page, u8*& out, ImagePageInfo& info) {
  // A read gives back what the devices hold at the image page's place: the erased-page test
  // of PageDataGet would judge the read's own buffer and read the device into a header page.
  // A block that some socket holds nowhere (the header block, blocks beyond the partitions,
  // a blank block beyond its range) is not read, so that no other block's data comes back.
  out = nullptr;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    if (m_dwBlockMap[s][blk] == BB_NO_BLOCK) return;
  DATA_MODE_E mode;
  u8* image[MAX_SOCKET_NUM] = {};
  BadBlockMgr::PageDataGet(blk, page, mode, image, info);
  out = image[0];
}
