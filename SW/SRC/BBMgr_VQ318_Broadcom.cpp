// Broadcom XOR remapping (identifier 86).
#include "BBMgr_VQ318_Broadcom.h"

#include <algorithm>
#include <cstdio>

#include "LM_Phapi.h"
#include "rtos.h"

BB_SCHEME_REGISTER(BBMgr_VQ318_Broadcom, 86, "BroadCom XOR Remapping", "BBMgr_VQ318_Broadcom");

namespace {

constexpr u32 kXor = 0x1FC00000u;
// Addresses the remapping covers: a partition whose Start lies at or beyond them is not mapped.
constexpr u64 kWindow = 0x20000000u;

}  // namespace

BBMgr_VQ318_Broadcom::~BBMgr_VQ318_Broadcom() {
  DtorTrace("BBMgr_VQ318_Broadcom: dtor\n");
  for (u32*& list : m_dwRemappedBadBlks) BBHostFree(*this, list);
}

u32 BBMgr_VQ318_Broadcom::BlockBytes() const { return m_page_size * m_dev_word_size * m_pages_per_blk; }

void BBMgr_VQ318_Broadcom::StartOffsetCompute() {
  const u32 m = BlockBytes() * m_dev_blocks;
  m_dwStartOffset = m <= 0x8000000u ? 0x18000000u : m <= 0x10000000u ? 0x10000000u : 0u;
}

u32 BBMgr_VQ318_Broadcom::RemappedNumber(u32 device_block) const {
  const u32 s = BlockBytes();
  return (((device_block * s) ^ kXor) - m_dwStartOffset) / s;
}

u32 BBMgr_VQ318_Broadcom::DeviceBlock(u64 x) const {
  const u64 s = BlockBytes();
  const u64 address = x * s + m_dwStartOffset;
  if (address > 0xFFFFFFFFu) return BB_NO_BLOCK;
  const u64 d = (static_cast<u32>(address) ^ kXor) / s;
  return d < m_dev_blocks ? static_cast<u32>(d) : BB_NO_BLOCK;
}

void BBMgr_VQ318_Broadcom::Initialize() {
  QmpKeysRead(kQmpRule);
  if (BlockBytes() == 0) BBRaise(*this, 552, __LINE__, _BBFileName, "A block without main-area bytes cannot be remapped");
  StartOffsetCompute();
  rtos::dbgprintf("m_dev_blocks = %d, m_dwStartOffset = 0x%4X\n", static_cast<int>(m_dev_blocks),
                  static_cast<unsigned>(m_dwStartOffset));
  // Every block of a used partition must come back to a block of the device: otherwise its
  // data, selected for programming, would have no block to go to. (A partition whose End
  // is not below the device stops the power-up at its assertion.)
  for (u32 p = 0; p < kPartitions; ++p) {
    const u32 start = m_dwPartitionStart[p];
    const u32 end = m_dwPartitionEnd[p];
    if (!IsPartitionUsed(p) || end >= m_dev_blocks || start > end) continue;
    bool on_device = static_cast<u64>(start) * BlockBytes() < kWindow;
    for (u32 x = start; x <= end && on_device; ++x) on_device = DeviceBlock(x) != BB_NO_BLOCK;
    if (!on_device) {
      char key[BB_PARTITION_KEY_CHARS];
      BBPartitionKey(key, kQmpRule.keys.start_fmt, kQmpRule.keys, p);
      char msg[160];
      std::snprintf(msg, sizeof msg, "%s %u: remapped blocks %u to %u do not all lie on the device", key,
                    static_cast<unsigned>(start), static_cast<unsigned>(start), static_cast<unsigned>(end));
      BBRaise(*this, 552, __LINE__, _BBFileName, msg);
    }
  }
  BBPartitionGapsDeselect(*this, Partitions(), m_dwPartitionGap, kQmpRule.gaps);
  BBPartitionMapsAlloc(*this, m_dwBlockMap, _BBFileName);
  for (u32*& list : m_dwRemappedBadBlks) {
    if (list != nullptr) continue;
    list = static_cast<u32*>(m_flashapi_p->MemAlloc(m_blk_bad_max * static_cast<u32>(sizeof(u32))));
    if (list == nullptr) BBRaise(*this, 553, __LINE__, _BBFileName, "Out of memory");
  }
}

bool BBMgr_VQ318_Broadcom::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  if (m_dwBlockMap[0] == nullptr) return false;  // no set-up yet: nothing to map
  StartOffsetCompute();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    // The framework has cut the list to m_blk_bad_max entries.
    const u32 n = std::min(m_bad_blk_listed[s], m_blk_bad_max);
    u32* list = m_dwRemappedBadBlks[s];
    for (u32 i = 0; i < n; ++i) list[i] = RemappedNumber(m_bad_blk_table_p[s][i].blk_num);
    std::sort(list, list + n);
  }
  return MapBlocks();
}

bool BBMgr_VQ318_Broadcom::MapBlocks() {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    u32* map = m_dwBlockMap[s];
    std::fill(map, map + m_dev_blocks, BB_NO_BLOCK);
    const u32* list = m_dwRemappedBadBlks[s];
    const u32 n = std::min(m_bad_blk_listed[s], m_blk_bad_max);
    for (u32 p = 0; p < kPartitions; ++p) {
      m_dwBadBlksInPartition[s][p] = 0;
      if (!IsPartitionUsed(p)) continue;
      const u32 start = m_dwPartitionStart[p];
      const u32 end = m_dwPartitionEnd[p];
      const u32 bad = static_cast<u32>(std::count_if(list, list + n, [&](u32 b) { return b >= start && b <= end; }));
      m_dwBadBlksInPartition[s][p] = bad;
      if (BBPartitionShort(bad, m_dwPartitionSize[p], m_dwPartitionLength[p], false) &&
          SocketFailPost(s, kQmpRule.short_line, static_cast<int>(p), static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1))))
        return true;
      if (end >= m_dev_blocks) {
        ExcErrorMsg(32, __LINE__, _BBFileName, "assert failed: endPart<m_dev_blocks");
        return false;
      }
      if (start >= 0x80000000u) {
        ExcErrorMsg(32, __LINE__, _BBFileName, "assert failed: logBlock>=0");
        return false;
      }
      if (start > end || static_cast<u64>(start) * BlockBytes() >= kWindow) continue;
      // The i-th remapped position from Start that is not bad on the socket.
      for (u32 i = 0; i < m_dwPartitionSize[p]; ++i) map[start + i] = DeviceBlock(BBSkipWalk(list, n, start + i, start));
    }
  }
  return false;
}
