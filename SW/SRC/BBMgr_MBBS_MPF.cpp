// Multi bad block scheme multi partition style (identifier 243).
#include "BBMgr_MBBS_MPF.h"

#include <algorithm>
#include <cstdio>

#include "LM_Phapi.h"

BB_SCHEME_REGISTER(BBMgr_MBBS_MPF, 243, "Multi bad block scheme multi partition style", "BBMgr_MBBS_MPF");

BBMgr_MBBS_MPF::~BBMgr_MBBS_MPF() {
  DtorTrace("BBMgr_MBBS_MPF: dtor\n");
  for (u8*& flags : m_BadBlkFlags_p) BBHostFree(*this, flags);
}

void BBMgr_MBBS_MPF::KeysRead() {
  for (u32 i = 0; i < kPartitions; ++i) {
    u32 start = 0, length = 0, size = 0;
    if (!BBMbbsPartitionKeysGet(*this, i, start, length, size)) {
      m_dwPartitionStart[i] = m_dwPartitionEnd[i] = m_dwPartitionLength[i] = m_dwPartitionSize[i] = BB_PARTITION_UNUSED;
      continue;
    }
    if (length > size) BBRaise(*this, 553, __LINE__, _BBFileName, "Partition size too small for data.");
    // Summed in 64 bits: an unused partition before it (Start and Size 0xFFFFFFFF) always
    // overlaps, and a wrapped sum never hides an overlap.
    if (i >= 1 && static_cast<u64>(m_dwPartitionStart[i - 1]) + m_dwPartitionSize[i - 1] > start)
      BBRaise(*this, 553, __LINE__, _BBFileName, "Partition overlap.");
    m_dwPartitionStart[i] = start;
    m_dwPartitionLength[i] = length;
    m_dwPartitionSize[i] = size;
    m_dwPartitionEnd[i] = start + size - 1;
  }
}

void BBMgr_MBBS_MPF::BoundariesRead() {
  char key[BB_PARTITION_KEY_CHARS];
  for (u32 j = 0; j < 2; ++j) {
    m_dwBBSPartition[j] = j;
    std::snprintf(key, sizeof key, kSFKeyMBBSSchemeFmt, static_cast<unsigned>(j));
    m_flashapi_p->SFValueGet(key, &m_dwBBSPartition[j]);
    m_flashapi_p->BlockEnableCommit();
  }
  // The kinds' loops index the partition arrays up to B1 and need used partitions and
  // whole pairs there.
  char msg[320];
  char a[BB_PARTITION_KEY_CHARS];
  char b[BB_PARTITION_KEY_CHARS];
  std::snprintf(a, sizeof a, kSFKeyMBBSSchemeFmt, 0u);
  std::snprintf(b, sizeof b, kSFKeyMBBSSchemeFmt, 1u);
  if (m_dwBBSPartition[1] >= kPartitions || m_dwBBSPartition[0] >= m_dwBBSPartition[1]) {
    std::snprintf(msg, sizeof msg, "%s %u and %s %u must satisfy %s < %s <= %u", a, static_cast<unsigned>(m_dwBBSPartition[0]), b,
                  static_cast<unsigned>(m_dwBBSPartition[1]), a, b, static_cast<unsigned>(kPartitions - 1));
    BBRaise(*this, 552, __LINE__, _BBFileName, msg);
  }
  for (u32 p = 0; p <= m_dwBBSPartition[1]; ++p) {
    std::snprintf(a, sizeof a, kSFKeyMBBSSizeFmt, static_cast<unsigned>(p));
    if (!IsPartitionUsed(p)) {
      std::snprintf(msg, sizeof msg, "Partition %u is not used (its Start, Length and Size keys): partitions 0 to %s %u must be",
                    static_cast<unsigned>(p), b, static_cast<unsigned>(m_dwBBSPartition[1]));
      BBRaise(*this, 552, __LINE__, _BBFileName, msg);
    }
    if (p > m_dwBBSPartition[0] && m_dwPartitionSize[p] % 2 != 0) {
      std::snprintf(msg, sizeof msg, "%s %u is odd: a partition of pairs needs an even size", a,
                    static_cast<unsigned>(m_dwPartitionSize[p]));
      BBRaise(*this, 552, __LINE__, _BBFileName, msg);
    }
  }
}

void BBMgr_MBBS_MPF::Initialize() {
  BadBlockMgr::Initialize();
  KeysRead();
  BoundariesRead();
  BBPartitionGapsDeselect(*this, Partitions(), m_dwPartitionGap, kQmpRule.gaps);
  BBPartitionMapsAlloc(*this, m_dwBlockMap, _BBFileName);
  for (u8*& flags : m_BadBlkFlags_p) {
    if (flags != nullptr) continue;
    flags = static_cast<u8*>(m_flashapi_p->MemAlloc(m_dev_blocks));
    if (flags == nullptr) BBRaise(*this, 553, __LINE__, _BBFileName, "Out of memory");
  }
  QmpTableBuild(kQmpRule);
}

bool BBMgr_MBBS_MPF::HasSpecialBBmark() { return QmpHasSpecialBBmark(kQmpRule); }

bool BBMgr_MBBS_MPF::BBMDisturbBlankCheck() { return true; }

void BBMgr_MBBS_MPF::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
  mode = DATA_MODE_COMMON;
  BadBlockMgr::PageDataGet(blk, page, mode, data, info);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (m_dwBlockMap[s] == nullptr || m_dwBlockMap[s][blk] != BB_NO_BLOCK) continue;
    mode = DATA_MODE_PER_DUT;
    data[s] = nullptr;
  }
}

bool BBMgr_MBBS_MPF::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  return MapBlocks();
}

bool BBMgr_MBBS_MPF::MapInPlace(int s, u32 first, u32 last, u32 unit) {
  const u8* flags = m_BadBlkFlags_p[s];
  u32* map = m_dwBlockMap[s];
  for (u32 p = first; p <= last; ++p) {
    const u32 start = m_dwPartitionStart[p];
    const u32 end = m_dwPartitionEnd[p];
    // Its blocks must lie on the device, as the skip kind asserts for its own.
    if (end >= m_dev_blocks && end >= start) {
      ExcErrorMsg(32, __LINE__, _BBFileName, "assert failed: endPart<m_dev_blocks");
      return false;
    }
    bool good = false;
    if (end >= start) {
      for (u64 b = start; b + unit - 1 <= end; b += unit) {
        bool all = true;
        for (u32 k = 0; k < unit; ++k) all = all && flags[b + k] == 0;
        if (!all) continue;
        for (u32 k = 0; k < unit; ++k) map[b + k] = static_cast<u32>(b + k);
        good = true;
      }
    }
    if (good) continue;
    // The kind ends here for this socket: its later partitions stay unmapped.
    return SocketFailPost(s, kQmpRule.short_line, static_cast<int>(p), static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)));
  }
  return false;
}

bool BBMgr_MBBS_MPF::MapBlocks() {
  if (m_dwBlockMap[0] == nullptr) return false;  // no set-up yet: nothing to map
  const BB_PARTITION_TABLE t = Partitions();
  const BB_PARTITION_MAP_RULE rule{_BBFileName, kQmpRule.short_line, false};
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    u32* map = m_dwBlockMap[s];
    u8* flags = m_BadBlkFlags_p[s];
    std::fill(map, map + m_dev_blocks, BB_NO_BLOCK);
    std::fill(flags, flags + m_dev_blocks, u8{0});
    for (u32 i = 0; i < m_bad_blk_listed[s]; ++i) {
      const u32 b = m_bad_blk_table_p[s][i].blk_num;
      if (b < m_dev_blocks) flags[b] = 1;
    }
    if (MapInPlace(s, 0, m_dwBBSPartition[0], 1)) return true;
    if (MapInPlace(s, m_dwBBSPartition[0] + 1, m_dwBBSPartition[1], 2)) return true;
    for (u32 p = m_dwBBSPartition[1] + 1; p < kPartitions; ++p) {
      m_dwBadBlksInPartition[s][p] = 0;
      if (!IsPartitionUsed(p)) continue;
      const BB_PARTITION_MAP got = BBPartitionSkipMap(*this, s, p, t, map, rule);
      m_dwBadBlksInPartition[s][p] = got.bad;
      if (got.stop) return true;
    }
  }
  return false;
}
