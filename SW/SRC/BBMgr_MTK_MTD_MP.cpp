// MTK MTD multiple partitions (identifier 213).
#include "BBMgr_MTK_MTD_MP.h"

#include <algorithm>
#include <cstdio>

#include "rtos.h"

// Places image data that is packed without gaps into partitions with their own physical start
// blocks. Initialize reads the layout from the host's keys, checks it and deselects image blocks
// outside every partition. PartitionOf then ties an image block to its partition, and
// BlockNumTranslate turns it into a device block per socket, skipping bad blocks.
// BadBlocksReadNotify fails sockets whose bad blocks push a partition beyond the device.
BB_SCHEME_REGISTER(BBMgr_MTK_MTD_MP, 213, "MTK_MTD_MP", "BBMgr_MTK_MTD_MP");

namespace {

constexpr const char* kKeyPhyStartFmt = "Partition %d Physical Start";
constexpr const char* kKeyDataSizeFmt = "Partition %d Data Size";

}  // namespace

BBMgr_MTK_MTD_MP::BBMgr_MTK_MTD_MP(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {
  rtos::dbgprintf("BBMgr_MTK_MTD_MP: ctor\n");
}

BBMgr_MTK_MTD_MP::~BBMgr_MTK_MTD_MP() { DtorTrace("BBMgr_MTK_MTD_MP: dtor\n"); }

void BBMgr_MTK_MTD_MP::Initialize() {
  BadBlockMgr::Initialize();
  rtos::dbgprintf("BBMgr_MTK_MTD_MP::Initialize()\n");
  const u32 block_bytes = m_mainarea_sz_bytes * m_pages_per_blk;
  char key[64];
  char line[160];
  for (u32 i = 0; i < kPartitions; ++i) {
    m_dwDataStartBlock[i] = 0;
    m_dwPhyStartBlock[i] = 0xFFFFFFFFu;
    m_dwDataBlocks[i] = 0;
    u32 value = 0;
    std::snprintf(key, sizeof key, kKeyPhyStartFmt, static_cast<int>(i));
    // The keys are in bytes and a remainder below one block is dropped: with 131072-byte blocks,
    // 262144 gives block 2.
    if (m_flashapi_p->SFValueGet(key, &value)) m_dwPhyStartBlock[i] = value / block_bytes;
    std::snprintf(key, sizeof key, kKeyDataSizeFmt, static_cast<int>(i));
    if (m_flashapi_p->SFValueGet(key, &value)) m_dwDataBlocks[i] = value / block_bytes;
    // Image positions are a running sum, so the partitions must be read in ascending order: sizes
    // of 4 and 10 blocks put partition 2 at image block 14.
    if (i > 0) m_dwDataStartBlock[i] = m_dwDataStartBlock[i - 1] + m_dwDataBlocks[i - 1];
    if (!IsPartitionUsed(i)) continue;
    std::snprintf(line, sizeof line, "Partition #%d: PhyStartBlock#%d, DataStartBlock#%d, DataBlocks#%d\n",
                  static_cast<int>(i), static_cast<int>(m_dwPhyStartBlock[i]), static_cast<int>(m_dwDataStartBlock[i]),
                  static_cast<int>(m_dwDataBlocks[i]));
    m_flashapi_p->EvtLogPost(line);
  }
  LayoutCheck();
  // BlockNumTranslate raises an error for a block in no partition, so such blocks must leave the
  // selection before programming.
  for (u32 b = 0; b < NumBlocksProgGet(); ++b) {
    if (m_flashapi_p->BlockEnableGet(BLOCK_OP_PROGRAM, b) && PartitionOf(b) == kPartitions)
      m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
  }
  m_flashapi_p->BlockEnableCommit();
  m_flashapi_p->EvtLogPost("Please note data blocks should be continuously allocated, NO padding data!!!!\n");
  m_flashapi_p->EvtLogPost("Please note FW >= 5.35.00 required!!!!\n");
}

void BBMgr_MTK_MTD_MP::LayoutCheck() {
  char a[64];
  char b[64];
  char msg[200];
  for (u32 i = 0; i < kPartitions; ++i) {
    if (!IsPartitionUsed(i)) continue;
    const u64 end = static_cast<u64>(m_dwPhyStartBlock[i]) + m_dwDataBlocks[i];
    std::snprintf(a, sizeof a, kKeyPhyStartFmt, static_cast<int>(i));
    // end is the first block after the partition, so a partition ending exactly at the device's
    // last block passes.
    if (end > m_dev_blocks) {
      std::snprintf(msg, sizeof msg, "%s: blocks %u to %llu lie beyond the device's %u blocks", a,
                    static_cast<unsigned>(m_dwPhyStartBlock[i]), static_cast<unsigned long long>(end - 1),
                    static_cast<unsigned>(m_dev_blocks));
      Raise(552, __LINE__, _BBFileName, msg);
    }
    // Comparing with earlier partitions only looks at each pair once. Empty partitions occupy no
    // block and cannot overlap.
    for (u32 j = 0; j < i; ++j) {
      if (!IsPartitionUsed(j) || m_dwDataBlocks[i] == 0 || m_dwDataBlocks[j] == 0) continue;
      const u64 lo = std::max(m_dwPhyStartBlock[i], m_dwPhyStartBlock[j]);
      const u64 hi = std::min(end, static_cast<u64>(m_dwPhyStartBlock[j]) + m_dwDataBlocks[j]);
      // Both ranges exclude their end: blocks 10 to 19 and 20 to 29 give lo = hi = 20, which is no
      // overlap.
      if (lo >= hi) continue;
      std::snprintf(b, sizeof b, kKeyPhyStartFmt, static_cast<int>(j));
      std::snprintf(msg, sizeof msg, "%s: blocks %u to %llu overlap the blocks of %s (%u to %llu)", a,
                    static_cast<unsigned>(m_dwPhyStartBlock[i]), static_cast<unsigned long long>(end - 1), b,
                    static_cast<unsigned>(m_dwPhyStartBlock[j]),
                    static_cast<unsigned long long>(static_cast<u64>(m_dwPhyStartBlock[j]) + m_dwDataBlocks[j] - 1));
      Raise(552, __LINE__, _BBFileName, msg);
    }
  }
}

u32 BBMgr_MTK_MTD_MP::PartitionOf(u32 blk) const {
  for (u32 i = 0; i < kPartitions; ++i) {
    // The subtraction is reached only when blk is not below the start, so it cannot wrap. With
    // start 14 and 10 blocks, 14 to 23 match; kPartitions means no match.
    if (IsPartitionUsed(i) && blk >= m_dwDataStartBlock[i] && blk - m_dwDataStartBlock[i] < m_dwDataBlocks[i]) return i;
  }
  return kPartitions;
}

u32 BBMgr_MTK_MTD_MP::NumBlocksProgGet() { return std::min(m_img_blocks, m_dev_blocks); }

// Reading stops after the last image block that a used, non-empty partition claims, and never goes
// past the programming count.
u32 BBMgr_MTK_MTD_MP::NumBlocksReadGet() {
  u64 end = 0;
  for (u32 i = 0; i < kPartitions; ++i) {
    if (IsPartitionUsed(i) && m_dwDataBlocks[i] != 0)
      end = std::max<u64>(end, static_cast<u64>(m_dwDataStartBlock[i]) + m_dwDataBlocks[i]);
  }
  return static_cast<u32>(std::min<u64>(end, NumBlocksProgGet()));
}

void BBMgr_MTK_MTD_MP::BlockNumTranslate(u32 blk, u32* phys) {
  // Example: image block 16 in a partition with data start 14 and physical start 100 becomes
  // device block 102, before bad blocks are skipped.
  const u32 i = PartitionOf(blk);
  if (i == kPartitions) {
    rtos::dbgprintf("blk = #%d, doesn't belongs to any partition!\n", static_cast<int>(blk));
    Raise(40, __LINE__, _BBFileName, nullptr);
  }
  // Raises 40 for an active socket whose block lies beyond the device.
  BlockNumTranslate_Skip(blk - m_dwDataStartBlock[i] + m_dwPhyStartBlock[i], phys, 0);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (phys[s] < m_dev_blocks) continue;
    rtos::dbgprintf("blk = #%d, dut = #%d, translated_block_nums#%d OVER RANGE as >= #%d blcks\n", static_cast<int>(blk), s,
                    static_cast<int>(phys[s]), static_cast<int>(m_dev_blocks));
    // Only a socket that left the job gets here (BadBlocksReadNotify failed it): the engine
    // never addresses its block, and the other sockets go on.
    if (SocketActive(s)) Raise(40, __LINE__, _BBFileName, nullptr);
  }
}

bool BBMgr_MTK_MTD_MP::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  bool result = false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    for (u32 i = 0; i < kPartitions; ++i) {
      if (!IsPartitionUsed(i) || m_dwDataBlocks[i] == 0) continue;
      // Testing the last block is enough, because the partition's earlier blocks land below it.
      // Empty partitions are passed over above, so the - 1 is sound.
      const u32 last = m_dwPhyStartBlock[i] + m_dwDataBlocks[i] - 1;
      if (BBSkipWalk(m_bad_blk_table_p[s], m_bad_blk_listed[s], last, 0) < m_dev_blocks) continue;
      // The call stands before the || so that it runs even when result is already true; every
      // short socket gets its report.
      result = SocketFailPost(s, kShortLine, static_cast<int>(i), static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1))) ||
               result;
      // One short partition settles the socket, so further ones are not reported.
      break;
    }
  }
  return result;
}
