// Multi bad block scheme multi partition style with a BCH-4 table (identifier 249).
#include "BBMgr_MBBS_MPF_BCH4.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "MbbsBch4Ecc.h"
#include "TwoBitPairs.h"
#include "rtos.h"

BB_SCHEME_REGISTER(BBMgr_MBBS_MPF_BCH4, 249, "Multi bad block scheme multi partition style", "BBMgr_MBBS_MPF_BCH4");

namespace {

constexpr const char* kShortLine = "Not enough blocks in partition %d on SKT %d \n";
constexpr const char* kKeyGroup = "MBBS BCH4: Blocks Group for U-Boot";
constexpr const char* kKeyInitVersion = "MBBS BCH4: BB-Table Init Version";
constexpr const char* kKeyLocation = "BB-Table location";
constexpr const char* kKeyReserved = "BB-Table reserved block number";
constexpr u32 kRecord = 520;  // a sector and its check bytes in the physical layout

}  // namespace

BBMgr_MBBS_MPF_BCH4::~BBMgr_MBBS_MPF_BCH4() {
  DtorTrace("BBMgr_MBBS_MPF_BCH4: dtor\n");
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    BBHostFree(*this, m_BadFlags_p[s]);
    BBHostFree(*this, m_BBTLogPage_p[s]);
    BBHostFree(*this, m_BBTPhyPage_p[s]);
  }
}

void BBMgr_MBBS_MPF_BCH4::KeysRead() {
  u32 last_used = kPartitions;  // none yet
  for (u32 p = 0; p < kPartitions; ++p) {
    u32 start = 0, length = 0, size = 0;
    if (!BBMbbsPartitionKeysGet(*this, p, start, length, size)) {
      m_dwPartitionStart[p] = m_dwPartitionEnd[p] = m_dwPartitionLength[p] = m_dwPartitionSize[p] = BB_PARTITION_UNUSED;
      continue;
    }
    if (size < length) BBRaise(*this, 553, __LINE__, _BBFileName, "Partition size too small for data.");
    // Against the last used partition before it (an unused one has no end), in 64 bits;
    // partitions 0 and 1 are not compared.
    if (p >= 2 && last_used != kPartitions &&
        static_cast<u64>(m_dwPartitionStart[last_used]) + m_dwPartitionSize[last_used] > start)
      BBRaise(*this, 553, __LINE__, _BBFileName, "Partition overlap.");
    m_dwPartitionStart[p] = start;
    m_dwPartitionLength[p] = length;
    m_dwPartitionSize[p] = size;
    m_dwPartitionEnd[p] = start + size - 1;
    last_used = p;
    rtos::dbgprintf("Partition %d Start 0x%X Length 0x%X Size 0x%X\n", static_cast<int>(p), static_cast<unsigned>(start),
                     static_cast<unsigned>(length), static_cast<unsigned>(size));
  }
}

// The data blocks [Start, Start + Length) of the used partitions stay selected. Each gap is
// measured from the data end of the last used partition before it; after the last used
// partition the first unused slot takes the rest of the device out.
void BBMgr_MBBS_MPF_BCH4::SelectionBuild() {
  const BB_PARTITION_TABLE t = Partitions();
  const auto out = [&](u64 from, u64 to) {  // [from, to) cut to the device
    u32 n = 0;
    for (u64 b = from; b < to && b < m_dev_blocks; ++b, ++n) m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, static_cast<u32>(b), false);
    return n;
  };
  for (u32 p = kPartitions; p-- > 0;) {
    m_dwPartitionGap[p] = 0;
    u32 before = kPartitions;  // the last used partition before p
    for (u32 q = p; q-- > 0;)
      if (t.used(q)) {
        before = q;
        break;
      }
    const u64 from = before == kPartitions ? 0 : t.data_end(before);
    if (t.used(p)) {
      if (p == kPartitions - 1) m_dwPartitionGap[p] += out(t.data_end(p), m_dev_blocks);
      m_dwPartitionGap[p] += out(from, m_dwPartitionStart[p]);
    } else {
      bool later = false;
      for (u32 q = p + 1; q < kPartitions; ++q) later = later || t.used(q);
      if (!later && p >= 1 && t.used(p - 1)) m_dwPartitionGap[p] = out(from, m_dev_blocks);
    }
    m_flashapi_p->BlockEnableCommit();
  }
}

void BBMgr_MBBS_MPF_BCH4::Initialize() {
  BadBlockMgr::Initialize();
  if (m_mainarea_sz_bytes != kMainBytes) BBRaise(*this, 553, __LINE__, _BBFileName, "This BBM only support large page device.");
  if (4ull * m_mainarea_sz_bytes < m_dev_blocks) BBRaise(*this, 553, __LINE__, _BBFileName, "BBTable format is wrong.");
  if (m_spare_sz_bytes != kSpareBytes) {
    char msg[100];
    std::snprintf(msg, sizeof msg, "BB-Table page needs a spare area of 64 bytes (this one: %u)",
                  static_cast<unsigned>(m_spare_sz_bytes));
    BBRaise(*this, 552, __LINE__, _BBFileName, msg);
  }
  KeysRead();
  char key[BB_PARTITION_KEY_CHARS];
  std::snprintf(key, sizeof key, kSFKeyMBBSSchemeFmt, 0u);
  m_dwBBSPartition = 0;
  m_flashapi_p->SFValueGet(key, &m_dwBBSPartition);
  if (m_dwBBSPartition >= kPartitions) {
    char msg[160];
    std::snprintf(msg, sizeof msg, "%s = %u: the boot-loader area ends at a partition of 0 to 15", key,
                  static_cast<unsigned>(m_dwBBSPartition));
    BBRaise(*this, 552, __LINE__, _BBFileName, msg);
  }
  m_flashapi_p->BlockEnableCommit();
  m_dwBlocksGroup = 3;
  m_flashapi_p->SFValueGet(kKeyGroup, &m_dwBlocksGroup);
  if (m_dwBlocksGroup == 0 || m_dwPartitionLength[m_dwBBSPartition] % m_dwBlocksGroup != 0)
    BBRaise(*this, 553, __LINE__, _BBFileName, "U-Boot Size must be multiple of Blocks Group.");
  // The boot-loader area is walked block by block: its partitions must lie on the device.
  for (u32 p = 0; p <= m_dwBBSPartition; ++p) {
    if (!IsPartitionUsed(p) || static_cast<u64>(m_dwPartitionStart[p]) + m_dwPartitionSize[p] <= m_dev_blocks) continue;
    char msg[160];
    std::snprintf(msg, sizeof msg, "ALG_MBBS: Partition %u Size: Start + Size (%llu) lies beyond the device's %u blocks",
                  static_cast<unsigned>(p), static_cast<unsigned long long>(static_cast<u64>(m_dwPartitionStart[p]) + m_dwPartitionSize[p]),
                  static_cast<unsigned>(m_dev_blocks));
    BBRaise(*this, 553, __LINE__, _BBFileName, msg);
  }
  m_dwBBTInitVersion = 0;
  m_flashapi_p->SFValueGet(kKeyInitVersion, &m_dwBBTInitVersion);
  u32 version = 0;
  m_bResetBBTVersion = m_flashapi_p->SFValueGet(kKeyInitVersion, &version) && version != 0 ? 1 : 0;
  SelectionBuild();
  m_dwBBTLocation = m_dev_blocks - 1;
  m_dwBBTReservedBlocks = 4;
  m_flashapi_p->SFValueGet(kKeyLocation, &m_dwBBTLocation);
  m_flashapi_p->SFValueGet(kKeyReserved, &m_dwBBTReservedBlocks);
  if (m_dwBBTLocation >= m_dev_blocks || m_dwBBTLocation + 1 < m_dwBBTReservedBlocks || m_dwBBTReservedBlocks < 2)
    BBRaise(*this, 553, __LINE__, _BBFileName, "BB-Table location or reserved block number error.");
  ImageReachCheck(m_dev_blocks - 2, 2, "BB-Table copies", __LINE__, _BBFileName);
  for (u32 b = m_dev_blocks - 2; b < m_dev_blocks; ++b) {
    if (m_flashapi_p->BlockEnableGet(BLOCK_OP_PROGRAM, b)) {
      char line[96];
      std::snprintf(line, sizeof line, "Warning: BBT reserved block %d may be replaced with BBT information!\n", static_cast<int>(b + 1));
      m_flashapi_p->EvtLogPost(line);
    }
    m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, true);
  }
  m_flashapi_p->BlockEnableCommit();
  BBPartitionMapsAlloc(*this, m_dwBlockMap, _BBFileName);
  const auto take = [&](u8*& p, u32 bytes, u8 fill) {
    if (p == nullptr) p = static_cast<u8*>(m_flashapi_p->MemAlloc(bytes));
    if (p == nullptr) BBRaise(*this, 553, __LINE__, _BBFileName, "Out of memory");
    std::memset(p, fill, bytes);
  };
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    take(m_BadFlags_p[s], m_dev_blocks, 0);
    take(m_BBTLogPage_p[s], m_page_sz_bytes, 0xFF);
    take(m_BBTPhyPage_p[s], m_page_sz_bytes, 0xFF);
  }
}

void BBMgr_MBBS_MPF_BCH4::BlockNumTranslate(u32 blk, u32* phys) { BBQmpGapModel::BlockNumTranslate(blk, phys); }

bool BBMgr_MBBS_MPF_BCH4::BBMDisturbBlankCheck() { return true; }
int BBMgr_MBBS_MPF_BCH4::BB_QueryStyle() { return BBMARK_TABLE; }
int BBMgr_MBBS_MPF_BCH4::BB_TableGetNumPages() { return static_cast<int>(m_dwBBTReservedBlocks); }

int BBMgr_MBBS_MPF_BCH4::BB_InitialHandleBBMark() {
  m_BBTExist = 0xF0;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (m_flashapi_p->SocketStateGet(static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1))) != SKT_STATE_ACTIVE)
      m_BBTExist = static_cast<u8>(m_BBTExist | 1u << s);
    if (m_BBTLogPage_p[s] != nullptr) std::memset(m_BBTLogPage_p[s], 0xFF, m_page_sz_bytes);
    if (m_BBTPhyPage_p[s] != nullptr) std::memset(m_BBTPhyPage_p[s], 0xFF, m_page_sz_bytes);
  }
  return 1;
}

int BBMgr_MBBS_MPF_BCH4::BB_TableQueryPage(int i, int& blk, int& page) {
  blk = static_cast<int>(m_dwBBTLocation) - i;
  page = 0;
  return 1;
}

int BBMgr_MBBS_MPF_BCH4::BB_TableAnalyzeResult(int i, u16** data) {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if ((m_BBTExist >> s & 1u) != 0 || m_BBTPhyPage_p[s] == nullptr) continue;
    BBTable_Flexmemcpy(m_BBTPhyPage_p[s], reinterpret_cast<u8*>(data[s]), 0, 0);
    ConvertPhysicalPageToLogicPage(m_BBTPhyPage_p[s], m_BBTLogPage_p[s]);
    GeneratedPageOrder(m_BBTLogPage_p[s], 0);
    const u8* signature = m_BBTLogPage_p[s] + kMainBytes + kSignatureAt;
    if (std::memcmp(signature, m_sTableMagic[0], 4) != 0 && std::memcmp(signature, m_sTableMagic[1], 4) != 0) continue;
    m_BBTExist = static_cast<u8>(m_BBTExist | 1u << s);
    rtos::dbgprintf("BBMgr_MBBS_MPF_BCH4::BB_TableAnalyzeResult dut %d BB-Table found\n", s);
  }
  return m_BBTExist != 0xFF ? 1 : 0;
}

bool BBMgr_MBBS_MPF_BCH4::BB_GetBadBlockInfo(u8* table) {
  if (m_BBTExist != 0xFF) return false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (!SocketActive(s)) continue;
    TwoBitPairs::ForEachBad(m_BBTLogPage_p[s], TwoBitPairs::Flat(), m_dev_blocks, TwoBitRule::bad_if_00,
                            [&](u32 b) { table[b] = static_cast<u8>(table[b] | 1u << s); });
  }
  return true;
}

bool BBMgr_MBBS_MPF_BCH4::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  if (m_dwBlockMap[0] == nullptr) return false;  // no set-up yet
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    std::memset(m_BadFlags_p[s], 0, m_dev_blocks);
    for (u32 i = 0; i < m_bad_blk_listed[s]; ++i)
      if (m_bad_blk_table_p[s][i].blk_num < m_dev_blocks) m_BadFlags_p[s][m_bad_blk_table_p[s][i].blk_num] = 1;
  }
  if (MapBlocks()) return true;
  CreateBBT();
  return false;
}

bool BBMgr_MBBS_MPF_BCH4::MapBlocks() {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    std::fill(m_dwBlockMap[s], m_dwBlockMap[s] + m_dev_blocks, BB_NO_BLOCK);
    if (MapBlocks_Branch1(s) || MapBlocks_Branch2(s) || MapBlocks_BBT(s) || TableOnData(s)) return true;
  }
  return false;
}

// In groups from each partition's Start: good blocks on themselves, bad ones left out; a
// group without a good block fails the socket and ends the area there.
bool BBMgr_MBBS_MPF_BCH4::MapBlocks_Branch1(int s) {
  u32* map = m_dwBlockMap[s];
  for (u32 p = 0; p <= m_dwBBSPartition; ++p) {
    if (!IsPartitionUsed(p)) continue;
    for (u64 g = m_dwPartitionStart[p]; g <= m_dwPartitionEnd[p]; g += m_dwBlocksGroup) {
      bool good = false;
      for (u64 b = g; b < g + m_dwBlocksGroup && b < m_dev_blocks; ++b) {
        if (m_BadFlags_p[s][b] != 0) continue;
        map[b] = static_cast<u32>(b);
        good = true;
      }
      if (good) continue;
      return SocketFailPost(s, kShortLine, static_cast<int>(p), static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)));
    }
  }
  return false;
}

bool BBMgr_MBBS_MPF_BCH4::MapBlocks_Branch2(int s) {
  const BB_PARTITION_TABLE t = Partitions();
  const BB_PARTITION_MAP_RULE rule{_BBFileName, kShortLine, /*signed_reserve=*/false};
  for (u32 p = m_dwBBSPartition + 1; p < kPartitions; ++p) {
    if (!IsPartitionUsed(p)) continue;
    const BB_PARTITION_MAP got = BBPartitionSkipMap(*this, s, p, t, m_dwBlockMap[s], rule);
    m_dwBadBlksInPartition[s][p] = got.bad;
    if (got.stop) return true;
  }
  return false;
}

// The first two good candidates counted down from the location: "Bbt0" and "1tbB".
bool BBMgr_MBBS_MPF_BCH4::MapBlocks_BBT(int s) {
  u32 found = 0;
  for (u32 i = 0; i < m_dwBBTReservedBlocks && found < 2; ++i) {
    const u32 b = m_dwBBTLocation - i;
    if (m_BadFlags_p[s][b] != 0) continue;
    m_dwBlockMap[s][m_dev_blocks - 1 - found] = b;
    ++found;
  }
  if (found == 2) return false;
  return SocketFailPost(s, "Not enough blocks to store BBTable on SKT %d \n", static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)));
}

// A table copy programmed over a block that holds an image block would destroy its data.
bool BBMgr_MBBS_MPF_BCH4::TableOnData(int s) {
  const u32* map = m_dwBlockMap[s];
  for (u32 copy = m_dev_blocks - 2; copy < m_dev_blocks; ++copy) {
    if (map[copy] == BB_NO_BLOCK) continue;
    for (u32 k = 0; k + 2 < m_dev_blocks; ++k) {
      if (map[k] != map[copy] || !m_flashapi_p->BlockEnableGet(BLOCK_OP_PROGRAM, k)) continue;
      return SocketFailPost(s, "BBTable copy on block %d holds image block %d on SKT %d \n", static_cast<int>(map[copy]),
                            static_cast<int>(k), static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)));
    }
  }
  return false;
}

void BBMgr_MBBS_MPF_BCH4::CreateBBT() {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    u8* log = m_BBTLogPage_p[s];
    // A socket without a table found starts from an erased page, not the last one read.
    if ((m_BBTExist >> s & 1u) == 0) std::memset(log, 0xFF, m_page_sz_bytes);
    u8& version = log[kMainBytes + kVersionAt];
    version = static_cast<u8>(version + 1);
    if ((m_BBTExist >> s & 1u) == 0) {
      for (u32 b = 0; b < m_dev_blocks; ++b)
        if (m_BadFlags_p[s][b] != 0) log[b / 4] &= m_saBBMark[b % 4];
    }
    if (m_bResetBBTVersion != 0) version = static_cast<u8>(m_dwBBTInitVersion);
  }
}

void BBMgr_MBBS_MPF_BCH4::ConvertLogicPageToPhysicalPage(const u8* log, u8* phy) {
  if (log == nullptr || phy == nullptr) BBRaise(*this, 553, __LINE__, _BBFileName, "ConvertLogicPageToPhysicalPage() Parameter error");
  for (u32 k = 0; k < kSectors; ++k) {
    std::memcpy(phy + kRecord * k, log + 512 * k, 512);
    std::memcpy(phy + kRecord * k + 512, log + kMainBytes + kCheckBytes * k, kCheckBytes);
  }
  std::memcpy(phy + kRecord * kSectors, log + kMainBytes + kCheckBytes * kSectors, kSpareBytes - kCheckBytes * kSectors);
}

void BBMgr_MBBS_MPF_BCH4::ConvertPhysicalPageToLogicPage(const u8* phy, u8* log) {
  if (log == nullptr || phy == nullptr) BBRaise(*this, 553, __LINE__, _BBFileName, "ConvertPhysicalPageToLogicPage() Parameter error");
  for (u32 k = 0; k < kSectors; ++k) {
    std::memcpy(log + 512 * k, phy + kRecord * k, 512);
    std::memcpy(log + kMainBytes + kCheckBytes * k, phy + kRecord * k + 512, kCheckBytes);
  }
  std::memcpy(log + kMainBytes + kCheckBytes * kSectors, phy + kRecord * kSectors, kSpareBytes - kCheckBytes * kSectors);
}

void BBMgr_MBBS_MPF_BCH4::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
  mode = DATA_MODE_COMMON;
  BadBlockMgr::PageDataGet(blk, page, mode, data, info);
  if (blk + 2 >= m_dev_blocks) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = nullptr;
    if (page != 0) return;
    mode = DATA_MODE_PER_DUT;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
      u8* log = m_BBTLogPage_p[s];
      std::memcpy(log + kMainBytes + kSignatureAt, m_sTableMagic[m_dev_blocks - 1 - blk], 4);
      for (u32 k = 0; k < kSectors; ++k)
        MbbsBch4::BCH_4bits_m13(log + 512 * k, log + kMainBytes + kCheckBytes * k, 512, static_cast<int>(kCheckBytes));
      ConvertLogicPageToPhysicalPage(log, m_BBTPhyPage_p[s]);
      GeneratedPageOrder(m_BBTPhyPage_p[s], 0);
      data[s] = m_BBTPhyPage_p[s];
    }
    return;
  }
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (m_dwBlockMap[s] == nullptr || m_dwBlockMap[s][blk] != BB_NO_BLOCK) continue;
    mode = DATA_MODE_PER_DUT;
    data[s] = nullptr;
  }
}
