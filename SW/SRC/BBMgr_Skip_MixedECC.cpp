// Skip with mixed ECC (identifier 259).
#include "BBMgr_Skip_MixedECC.h"

#include <algorithm>
#include <cstdio>

#include "LM_Phapi.h"
#include "rtos.h"

// Maps three partitions separately, so bad blocks in one do not shift the next. Starts come from
// the host's keys, last blocks and data lengths from a fixed table. Initialize checks them, limits
// programming to the data blocks and allocates the maps; BadBlocksReadNotify later fills a map and
// bad-block counts per socket.
BB_SCHEME_REGISTER(BBMgr_Skip_MixedECC, 259, "Skip with mixed ECC", "BBMgr_Skip_MixedECC");

namespace {

// The member end is the last block, inclusive, and length the number of data blocks; what lies
// between is room for skipping. A boot loader starting at 20 has 80 blocks for 30 of data.
struct FixedPartition {
  const char* key;
  const char* missing;
  u32 end;
  u32 length;
};

// The order matters: QueryExpOnChipECCState takes index 1 as the boot loader's start.
constexpr FixedPartition kFixed[BBMgr_Skip_MixedECC::kPartitions] = {
    {"XLoader_Start", "Data base Error: XLoader_Start not exist!", 0, 1},
    {"BootLoader_Start", "Data base Error: BootLoader_Start not exist!", 99, 30},
    {"OSimage_Start", "Data base Error: OSimage_Start not exist!", 900, 640},
};

}  // namespace

BBMgr_Skip_MixedECC::BBMgr_Skip_MixedECC(BB_SCHEME_CTOR_PARAMS) : BBPartitionMaps<BadBlockMgr>(BB_SCHEME_CTOR_ARGS) {
  rtos::dbgprintf("BBMgr_Skip_MixedECC: ctor\n");
}

BBMgr_Skip_MixedECC::~BBMgr_Skip_MixedECC() {
  // Initialize walks the same seven arrays, so an array added there must be added here.
  for (u32** p : {&m_dwPartitionStart_p, &m_dwPartitionEnd_p, &m_dwPartitionLength_p, &m_dwBadBlksInPartition_p[0],
                  &m_dwBadBlksInPartition_p[1], &m_dwBadBlksInPartition_p[2], &m_dwBadBlksInPartition_p[3]}) {
    rtos::heap_free(*p);
    *p = nullptr;
  }
  DtorTrace("BBMgr_Skip_MixedECC: dtor\n");
}

void BBMgr_Skip_MixedECC::Initialize() {
  BadBlockMgr::Initialize();
  rtos::dbgprintf("BBMgr_Skip_MixedECC::Initialize()\n");
  m_dwPartitionNum = kPartitions;
  for (u32** p : {&m_dwPartitionStart_p, &m_dwPartitionEnd_p, &m_dwPartitionLength_p, &m_dwBadBlksInPartition_p[0],
                  &m_dwBadBlksInPartition_p[1], &m_dwBadBlksInPartition_p[2], &m_dwBadBlksInPartition_p[3]}) {
    // Arrays from an earlier call are reused, and the fill clears their old contents.
    if (*p == nullptr) *p = static_cast<u32*>(rtos::heap_alloc(kPartitions * sizeof(u32)));
    if (*p == nullptr) BBRaise(*this, 553, __LINE__, _BBFileName, "Out of memory");
    std::fill(*p, *p + kPartitions, 0u);
  }
  for (u32 p = 0; p < kPartitions; ++p) {
    u32 start = 0;
    if (!m_flashapi_p->SFValueGet(kFixed[p].key, &start)) BBRaise(*this, 553, __LINE__, _BBFileName, kFixed[p].missing);
    m_dwPartitionStart_p[p] = start;
    m_dwPartitionEnd_p[p] = kFixed[p].end;
    m_dwPartitionLength_p[p] = kFixed[p].length;
    // A start beyond the last block wraps this size; the next loop refuses such a start.
    m_size[p] = kFixed[p].end - start + 1;
  }
  // The 64-bit sum keeps a huge start from wrapping past the test. The boot loader may start at 70
  // at most (70 + 30 = 100), the X-loader only at 0.
  for (u32 p = 0; p < kPartitions; ++p) {
    // The data must end at or before the fixed last block.
    if (static_cast<u64>(m_dwPartitionStart_p[p]) + kFixed[p].length <= static_cast<u64>(kFixed[p].end) + 1) continue;
    char msg[160];
    std::snprintf(msg, sizeof msg, "%s %u leaves no room for the partition's %u blocks up to block %u", kFixed[p].key,
                  static_cast<unsigned>(m_dwPartitionStart_p[p]), static_cast<unsigned>(kFixed[p].length),
                  static_cast<unsigned>(kFixed[p].end));
    BBRaise(*this, 552, __LINE__, _BBFileName, msg);
  }
  // Blocks outside the data ranges are switched off; those inside keep the host's setting, as
  // nothing is switched on. Testing b against the start first keeps the subtraction from wrapping.
  for (u32 b = 0; b < m_dev_blocks; ++b) {
    bool data = false;
    for (u32 p = 0; p < kPartitions && !data; ++p)
      data = b >= m_dwPartitionStart_p[p] && b - m_dwPartitionStart_p[p] < m_dwPartitionLength_p[p];
    if (!data) m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
  }
  m_flashapi_p->BlockEnableCommit();
  BBPartitionMapsAlloc(*this, m_dwBlockMap, _BBFileName);
  m_flashapi_p->EvtLogPost(
      "Please note X-loader partition and Bootloader partition isn't continuously allocated, Please padding dummy data!!!!\n");
  if (m_dev_word_size != 2) m_flashapi_p->EvtLogPost("Initialize:: Warning! Current only support 16 bit device\n");
}

u32 BBMgr_Skip_MixedECC::NumBlocksProgGet() { return std::min(m_dev_blocks, m_img_blocks); }

u32 BBMgr_Skip_MixedECC::NumBlocksReadGet() { return NumBlocksProgGet(); }

u8 BBMgr_Skip_MixedECC::QueryExpOnChipECCState(int blk) {
  if (m_dwPartitionStart_p == nullptr) return 0;
  // With a boot loader start of 20, block 19 gives 0 and block 20 gives 0x0F. The cast turns a
  // negative blk into a large number, which also gives 0x0F.
  return static_cast<u32>(blk) < m_dwPartitionStart_p[1] ? 0 : 0x0F;
}

bool BBMgr_Skip_MixedECC::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  return MapBlocks();
}

bool BBMgr_Skip_MixedECC::MapBlocks() {
  if (m_dwBlockMap[0] == nullptr) return false;  // no set-up yet: nothing to map
  // The fixed last blocks must lie on the device (the OS image's ends at block 900).
  for (u32 p = 0; p < kPartitions; ++p) {
    // A device of 900 blocks ends at block 899 and fails here; 901 are needed.
    if (m_dwPartitionEnd_p[p] >= m_dev_blocks) ExcErrorMsg(32, __LINE__, _BBFileName, "assert failed: endPart<m_dev_blocks");
  }
  const BB_PARTITION_TABLE t{m_dwPartitionStart_p, m_dwPartitionEnd_p, m_dwPartitionLength_p, m_size, kPartitions};
  const BB_PARTITION_MAP_RULE rule{_BBFileName, kShortLine, false};
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    // Blocks outside the partitions stay at BB_NO_BLOCK, and entries from an earlier bad-block
    // read are dropped.
    std::fill(m_dwBlockMap[s], m_dwBlockMap[s] + m_dev_blocks, BB_NO_BLOCK);
    std::fill(m_dwBadBlksInPartition_p[s], m_dwBadBlksInPartition_p[s] + kPartitions, 0u);
    for (u32 p = 0; p < kPartitions; ++p) {
      const BB_PARTITION_MAP got = BBPartitionSkipMap(*this, s, p, t, m_dwBlockMap[s], rule);
      // Stored before the stop test, so the count of a partition that ends the job is kept.
      m_dwBadBlksInPartition_p[s][p] = got.bad;
      if (got.stop) return true;
    }
  }
  return false;
}
