// Skip in partitions with table (identifier 183).
#include "BBMgr_Skip_Partition_Table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Bch8Gf213Ecc.h"
#include "rtos.h"

BB_SCHEME_REGISTER(BBMgr_Skip_Partition_Table, 183, "Skip in Partitions with Table", "BBMgr_Skip_Partition_Table");

namespace {

constexpr const char* kKeyTableStart = "SPWT:Table Partition Start Block";
constexpr const char* kKeyTableLength = "SPWT:Table Partition Block Number";
constexpr const char* kKeyDataStart = "SPWT:Data Partition Start Block";
constexpr const char* kKeyFreeBlocks = "SPWT:Free Block Numer";

constexpr u32 kFixedPairsFrom = 64;  // the even pages' first 24 entries: image blocks 64..111
constexpr u32 kFixedPairs = 24;
constexpr u32 kEntries = 8;          // D(0) .. D(7)
constexpr u32 kFreeCountAt = 2256;
constexpr u32 kFreeListAt = 2260;

}  // namespace

BBMgr_Skip_Partition_Table::~BBMgr_Skip_Partition_Table() { DtorTrace("BBMgr_Skip_Partition_Table: dtor\n"); }

void BBMgr_Skip_Partition_Table::Initialize() {
  // The fields reach byte 3291 and the checks every sector's 16 spare bytes.
  if (m_mainarea_sz_bytes < kMainBytes || m_spare_sz_bytes < m_mainarea_sz_bytes / kSectorBytes * kChunkBytes) {
    char msg[120];
    std::snprintf(msg, sizeof msg, "Partition table fields need pages of 4096 + 128 bytes or more (this one: %u + %u)",
                  static_cast<unsigned>(m_mainarea_sz_bytes), static_cast<unsigned>(m_spare_sz_bytes));
    BBRaise(*this, 552, __LINE__, _BBFileName, msg);
  }
  m_pages.Allocate(*this, 1, BB_PAGES_FROM_HOST, _BBFileName, __LINE__, "Out of memory");
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) m_PageBuf_p[s] = m_pages.Page(0, s);
  BBPartitionMapsAlloc(*this, m_dwBlockMap, _BBFileName);

  m_dwDevPartitionSt[0] = 0;
  m_dwDevPartitionLen[0] = 0;
  m_dwDevPartitionSt[1] = 64;
  m_dwDevPartitionLen[1] = 3776;
  m_dwDataStartBlock = 112;
  m_dwFreeBlockNum = 208;
  m_flashapi_p->SFValueGet(kKeyTableStart, &m_dwDevPartitionSt[1]);
  m_flashapi_p->SFValueGet(kKeyTableLength, &m_dwDevPartitionLen[1]);
  m_flashapi_p->SFValueGet(kKeyDataStart, &m_dwDataStartBlock);
  m_flashapi_p->SFValueGet(kKeyFreeBlocks, &m_dwFreeBlockNum);
  LayoutCheck();
  for (u32 i = 0; i < 2; ++i) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "Partition %d nStart Block = 0x%x, Length = 0x%x, Free Block Num = 0x%X, Data Start block = 0x%X\n",
                  static_cast<int>(i), static_cast<unsigned>(m_dwDevPartitionSt[i]), static_cast<unsigned>(m_dwDevPartitionLen[i]),
                  static_cast<unsigned>(m_dwFreeBlockNum), static_cast<unsigned>(m_dwDataStartBlock));
    m_flashapi_p->EvtLogPost(line);
  }
  // The front area is mapped but never programmed.
  for (u32 b = m_dwDevPartitionSt[0] + m_dwDevPartitionLen[0]; b < m_dwDevPartitionSt[1]; ++b)
    m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
  m_flashapi_p->BlockEnableCommit();
  ImageReachCheck(m_dwDevPartitionSt[1], kTableBlocks, "partition tables", __LINE__, _BBFileName);
  BadBlockMgr::Initialize();
}

// The defaults describe a device of 4,096 blocks: every layout is checked against this one.
void BBMgr_Skip_Partition_Table::LayoutCheck() {
  char msg[160];
  const auto refuse = [&] { BBRaise(*this, 553, __LINE__, _BBFileName, msg); };
  const struct {
    const char* key;
    u32 value;
  } values[] = {{kKeyTableStart, m_dwDevPartitionSt[1]},
                {kKeyTableLength, m_dwDevPartitionLen[1]},
                {kKeyDataStart, m_dwDataStartBlock},
                {kKeyFreeBlocks, m_dwFreeBlockNum}};
  for (const auto& v : values) {
    if (v.value % 2 == 0) continue;
    std::snprintf(msg, sizeof msg, "%s = %u is odd: blocks are taken in pairs", v.key, static_cast<unsigned>(v.value));
    refuse();
  }
  const u64 e = m_dwDevPartitionSt[1];
  const u64 free = m_dwFreeBlockNum;
  if (free > m_dev_blocks) {
    std::snprintf(msg, sizeof msg, "%s = %u exceeds the device's %u blocks", kKeyFreeBlocks, static_cast<unsigned>(free),
                  static_cast<unsigned>(m_dev_blocks));
    refuse();
  }
  const u64 top = m_dev_blocks - free;  // the free area's first block
  if (e + kTableBlocks > top) {
    std::snprintf(msg, sizeof msg, "%s = %u: the table blocks %u to %u lie outside the blocks below the free area (%u)",
                  kKeyTableStart, static_cast<unsigned>(e), static_cast<unsigned>(e), static_cast<unsigned>(e + kTableBlocks - 1),
                  static_cast<unsigned>(top));
    refuse();
  }
  if (e + m_dwDevPartitionLen[1] > m_dev_blocks) {
    std::snprintf(msg, sizeof msg, "%s = %u: the table partition from block %u exceeds the device's %u blocks", kKeyTableLength,
                  static_cast<unsigned>(m_dwDevPartitionLen[1]), static_cast<unsigned>(e), static_cast<unsigned>(m_dev_blocks));
    refuse();
  }
  if (m_dwDataStartBlock >= m_dev_blocks) {
    std::snprintf(msg, sizeof msg, "%s = %u lies outside the device's %u blocks", kKeyDataStart,
                  static_cast<unsigned>(m_dwDataStartBlock), static_cast<unsigned>(m_dev_blocks));
    refuse();
  }
  if (kFreeListAt + 4 * (free / 2) > kFreeListEnd) {
    std::snprintf(msg, sizeof msg, "%s = %u: a free list of %u pairs would reach byte %u of its page", kKeyFreeBlocks,
                  static_cast<unsigned>(free), static_cast<unsigned>(free / 2), static_cast<unsigned>(kFreeListEnd));
    refuse();
  }
}

void BBMgr_Skip_Partition_Table::BlockNumTranslate(u32 blk, u32* phys) {
  BBPartitionMaps<BadBlockMgr>::BlockNumTranslate(blk, phys);
}

u32 BBMgr_Skip_Partition_Table::NumBlocksProgGet() { return std::min(m_img_blocks, m_dev_blocks - m_dwFreeBlockNum); }

u32 BBMgr_Skip_Partition_Table::NumBlocksReadGet() { return NumBlocksProgGet(); }

bool BBMgr_Skip_Partition_Table::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  if (m_dwBlockMap[0] == nullptr) return false;  // no set-up yet
  if (MapBlocks()) return true;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    const BadBlkTable* list = m_bad_blk_table_p[s];
    u32 pairs = 0;
    u64 last_pair = ~u64{0};
    for (u32 i = 0; i < m_bad_blk_listed[s]; ++i) {
      const u64 pair = list[i].blk_num / 2;
      if (pair == last_pair) continue;  // both blocks of a pair count once
      last_pair = pair;
      if (list[i].blk_num >= m_dwDevPartitionSt[1]) ++pairs;
    }
    m_dwBadPairBlocks[s] = 2 * pairs;
    m_dwGoodBlocks[s] = m_dev_blocks - m_dwDevPartitionSt[1] - m_dwBadPairBlocks[s];
  }
  return false;
}

bool BBMgr_Skip_Partition_Table::MapBlocks() {
  const u32 top = m_dev_blocks - m_dwFreeBlockNum;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    u32* map = m_dwBlockMap[s];
    const BadBlkTable* list = m_bad_blk_table_p[s];
    const u32 listed = m_bad_blk_listed[s];
    m_dwFreePairs[s] = 0;
    std::fill(map, map + m_dev_blocks, BB_NO_BLOCK);
    u64 k = 0;
    u64 d = 0;
    u32 j = 0;
    // Passes the bad pairs at d (the list is ascending, so a run of them goes in one step).
    const auto good_pair = [&] {
      for (; j < listed && list[j].blk_num <= d + 1; ++j) {
        if (list[j].blk_num == d || list[j].blk_num == d + 1) d += 2;
      }
    };
    // A pair that leaves the device is entered as not mapped: no block outside it is named.
    const auto enter = [&] {
      map[k] = d < m_dev_blocks ? static_cast<u32>(d) : BB_NO_BLOCK;
      if (k + 1 < m_dev_blocks) map[k + 1] = d + 1 < m_dev_blocks ? static_cast<u32>(d + 1) : BB_NO_BLOCK;
    };
    for (u32 i = 0; i < 2; ++i) {
      k = d = m_dwDevPartitionSt[i];
      j = 0;
      const u64 end = i == 0 ? m_dwDevPartitionSt[1] : top;
      for (; k < end; k += 2, d += 2) {
        good_pair();
        enter();
      }
      if (m_dwDevPartitionLen[i] == 0) continue;
      const u64 last = static_cast<u64>(m_dwDevPartitionSt[i]) + m_dwDevPartitionLen[i] - 1;
      const u32 limit = i == 0 ? m_dwDevPartitionSt[1] : m_dev_blocks;
      if (map[last] < limit) continue;
      if (SocketFailPost(s, "Not enough blocks in partition %d on DUT%d \n", static_cast<int>(i),
                         static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1))))
        return true;
    }
    const bool placed = m_dwDevPartitionLen[1] == 0 ||
                        map[m_dwDevPartitionSt[1] + m_dwDevPartitionLen[1] - 1] < m_dev_blocks;
    if (k >= m_dev_blocks || !placed) continue;
    for (k = top; k < m_dev_blocks; k += 2, d += 2) {
      good_pair();
      enter();
      if (d >= m_dev_blocks) break;
      ++m_dwFreePairs[s];
    }
  }
  return false;
}

u32 BBMgr_Skip_Partition_Table::Entry(int s, u64 b) const {
  return b < m_dev_blocks ? m_dwBlockMap[s][b] : BB_NO_BLOCK;
}

void BBMgr_Skip_Partition_Table::UpdateInfo(u8* field, u32 value) {
  field[0] = static_cast<u8>(value);
  field[1] = static_cast<u8>(value >> 8);
  field[2] = 0;
  field[3] = 0;
}

void BBMgr_Skip_Partition_Table::FieldPut(u8* page, u32 at, u32 value) { UpdateInfo(page + at, value); }

void BBMgr_Skip_Partition_Table::Ecc_13B_BCH(u8* data, u8* ecc, int len) {
  // The controller reads the sector in swapped pairs and its three spare bytes backwards.
  u8 message[kSectorBytes + 3];
  const u32 n = static_cast<u32>(len) < sizeof message ? static_cast<u32>(len) : sizeof message;
  for (u32 i = 0; i < n; ++i) message[i] = i < kSectorBytes ? data[i ^ 1u] : data[kSectorBytes + (n - 1 - i)];
  const auto r = Bch8Gf213::Remainder(message, n, BchCode::BitOrder::LsbFirst);
  for (u32 i = 0; i < kCheckBytes; ++i) {
    u8 v = 0;
    for (u32 t = 0; t < 8; ++t) v = static_cast<u8>(v | (((r[(8 * i + t) / 64] >> ((8 * i + t) % 64)) & 1u) << t));
    ecc[i] = v;
  }
}

void BBMgr_Skip_Partition_Table::SectorCheck(u8* page, u32 k) {
  u8 message[kSectorBytes + 3];
  u8* chunk = page + m_mainarea_sz_bytes + kChunkBytes * k;
  std::memcpy(message, page + kSectorBytes * k, kSectorBytes);
  std::memcpy(message + kSectorBytes, chunk, 3);
  Ecc_13B_BCH(message, chunk + 3, static_cast<int>(sizeof message));
}

void BBMgr_Skip_Partition_Table::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
  const u32 e = m_dwDevPartitionSt[1];
  const bool last_two = blk >= e + kTableBlocks - 2 && blk < e + kTableBlocks;
  // Counted signed: from 158 pages a block on, no page pair of the last two blocks is generated.
  if (blk < e || blk >= e + kTableBlocks || (last_two && static_cast<s64>(page / 2) >= FreeListPair() + 1)) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    return;
  }
  m_pages.ImageCopy(0, blk, page, info);
  const u64 q = (blk - e) / 2;
  const u64 first = m_dwDataStartBlock + 16 * ((q * m_pages_per_blk) / 2 + page / 2);
  const bool free_list = last_two && page % 2 == 0 && static_cast<s64>(page / 2) == FreeListPair();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    u8* buf = m_PageBuf_p[s];
    GeneratedPageOrder(buf, 0);
    if (page % 2 != 0) {
      for (u32 n = 0; n < kEntries; ++n) FieldPut(buf, 16 + 4 * n, Entry(s, first + 2 * n));
      SectorCheck(buf, 0);
    } else {
      for (u32 n = 0; n < kFixedPairs; ++n) FieldPut(buf, 12 + 4 * n, Entry(s, kFixedPairsFrom + 2 * n));
      for (u32 n = 0; n < kEntries; ++n) FieldPut(buf, 1208 + 4 * n, Entry(s, first + 2 * n));
      FieldPut(buf, 1804, Entry(s, blk & ~1u));
      FieldPut(buf, 3284, m_dwGoodBlocks[s]);
      FieldPut(buf, 3288, m_dwBadPairBlocks[s]);
      if (free_list) {
        FieldPut(buf, kFreeCountAt, m_dwFreePairs[s]);
        const u32 from = m_dev_blocks - m_dwFreeBlockNum;
        for (u32 j = 0; j < m_dwFreePairs[s]; ++j) FieldPut(buf, kFreeListAt + 4 * j, Entry(s, from + 2ull * j));
        for (u32 k = 0; k < m_mainarea_sz_bytes / kSectorBytes; ++k) SectorCheck(buf, k);
      } else {
        for (u32 k : {0u, 2u, 3u, 6u}) SectorCheck(buf, k);
      }
    }
    GeneratedPageOrder(buf, 0);
  }
  m_pages.DataGet(0, mode, data);
}
