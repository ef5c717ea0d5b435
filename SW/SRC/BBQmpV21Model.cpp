// The QMP v2.1 partition model: set-up, the map of every power-up, the special-mark table.
#include "BBQmpV21Model.h"

#include <algorithm>
#include <cstdio>

#include "rtos.h"

namespace {

// The index printed is also the number in the partition's key texts, because this model's keys
// count from 0.
constexpr const char* kShortLine = "Not enough blocks in partition %d on DUT%d \n";
constexpr const char* kRequiredGoodLine = "Block#%u is bad on DUT%d \n";

}  // namespace

BBQmpV21Model::~BBQmpV21Model() { ArraysFree(); }

// Frees only what came from the rtos heap; the block maps and the mark table are host memory and
// stay. The list has to name the same arrays as the allocation in V21Initialize, or the next
// set-up would lose the old memory.
void BBQmpV21Model::ArraysFree() {
  for (u32** a : {&m_dwPartitionStart, &m_dwPartitionEnd, &m_dwPartitionLength, &m_dwPartitionSize, &m_dwBadBlksInPartition[0],
                  &m_dwBadBlksInPartition[1], &m_dwBadBlksInPartition[2], &m_dwBadBlksInPartition[3]}) {
    rtos::heap_free(*a);
    *a = nullptr;
  }
  m_dwMaxPartitions = 0;
}

// Never a table the scheme does not hold (before its set-up, or after a set-up that failed).
bool BBQmpV21Model::HasSpecialBBmark() { return m_SpecialBBmark_p != nullptr; }

BB_PARTITION_TABLE BBQmpV21Model::Partitions() {
  return {m_dwPartitionStart, m_dwPartitionEnd, m_dwPartitionLength, m_dwPartitionSize, m_dwMaxPartitions};
}

void BBQmpV21Model::V21Initialize(const BB_QMP_V21_RULE& r) {
  BadBlockMgr::Initialize();
  u32 n = 0;
  SFValueGetPrivate(kSFKeyQMPMaxPartitions, &n, __LINE__, r.file);
  if (n == 0) BBRaise(*this, 553, __LINE__, r.file, "Image Error: Number of Partitions set to 0.");
  // The arrays hold n partitions of three required keys each; more partitions than the
  // device has blocks cannot all be used.
  if (n > m_dev_blocks) {
    char msg[120];
    std::snprintf(msg, sizeof msg, "%s %u exceeds the device's %u blocks", kSFKeyQMPMaxPartitions,
                  static_cast<unsigned>(n), static_cast<unsigned>(m_dev_blocks));
    BBRaise(*this, 552, __LINE__, r.file, msg);
  }
  SFValueGetPrivate(kSFKeyQMPDataOffset, &m_dwDataOffset, __LINE__, r.file);

  // A repeated set-up may bring another partition count, so the old arrays go before new ones of n
  // entries are taken.
  ArraysFree();
  for (u32** a : {&m_dwPartitionStart, &m_dwPartitionEnd, &m_dwPartitionLength, &m_dwPartitionSize, &m_dwBadBlksInPartition[0],
                  &m_dwBadBlksInPartition[1], &m_dwBadBlksInPartition[2], &m_dwBadBlksInPartition[3]}) {
    *a = static_cast<u32*>(rtos::heap_alloc(static_cast<std::size_t>(n) * sizeof(u32)));
    if (*a == nullptr) BBRaise(*this, 553, __LINE__, r.file, "Out of memory");
    std::fill(*a, *a + n, 0u);
  }
  // Set only once all arrays exist: if an allocation raises, the count stays 0 and V21MapBlocks
  // does not touch the arrays.
  m_dwMaxPartitions = n;

  // The block in bus words, main and spare.
  const u64 block_words = static_cast<u64>(m_pages_per_blk) * (m_page_size + m_spare_sz_words);
  // The zero test has to stand first, as it guards the division. With 64 pages of 2048 + 64 words
  // a block has 135168 words: an offset of 270336 gives 2 header blocks, 135169 is refused.
  if (block_words == 0 || m_dwDataOffset % block_words != 0) {
    BBRaise(*this, 553, __LINE__, r.file, "This algorithm only supports data beginning at a block offset.");
  }
  m_dwDataOffsetBlocks = static_cast<u32>(m_dwDataOffset / block_words);
  const u32 dob = m_dwDataOffsetBlocks;
  // Image blocks below the offset cannot be data of a partition; the later loop starts at dob and
  // covers the rest of the device.
  for (u32 b = 0; b < dob && b < m_dev_blocks; ++b) m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);

  // Taken only now, since the table copies the array pointers and the count; one taken before
  // ArraysFree would point to freed memory.
  const BB_PARTITION_TABLE t = Partitions();
  BBPartitionKeysRead(*this, BB_QMP_KEYS_FROM_0, t, r.file);
  // Written block for block, partition 0 maps Start to End - 1 only.
  if (r.first_block_for_block && t.used(0)) {
    const u64 room = BBPartitionRoom(t, 0);
    // Avoids a wrap when the room is 0. With Start 0 and End 9 the room is 10 but only 9 blocks
    // are mapped, so with 1 header block a Length of 8 fits and 9 is refused.
    const u64 mapped = room > 0 ? room - 1 : 0;
    if (static_cast<u64>(dob) + t.length[0] > mapped)
      BBPartitionRoomRefuse(*this, BB_QMP_KEYS_FROM_0, t, 0, mapped, dob, kSFKeyQMPDataOffset, r.file);
  }
  BBPartitionRoomCheck(*this, BB_QMP_KEYS_FROM_0, t, dob, kSFKeyQMPDataOffset, r.file);

  // Only the data windows of used partitions stay selected: an unused slot has no data,
  // whatever its Length key says.
  for (u32 b = dob; b < m_dev_blocks; ++b) {
    bool data = false;
    for (u32 p = 0; p < n && !data; ++p) {
      // The window is shifted by the header blocks and summed in 64 bits: Start 10, Length 4 and
      // dob 2 keep blocks 12 to 15. Blocks inside a window are not set at all, so one the job left
      // out stays out.
      data = t.used(p) && b >= static_cast<u64>(t.start[p]) + dob && b < t.data_end(p) + dob;
    }
    if (!data) m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
  }
  m_flashapi_p->BlockEnableCommit();

  BBPartitionMapsAlloc(*this, m_dwBlockMap, r.file);
  TableBuild(r);
}

void BBQmpV21Model::TableBuild(const BB_QMP_V21_RULE& r) {
  if (m_SpecialBBmark_p != nullptr) return;
  m_SpecialBBmark_p = BBMarkTableAlloc(*this, kSpecialBBmarkEntries, r.file);
  m_SpecialBBmark_p[kSpecialBBmarkEntries - 1] = BB_SPMARK_END;
  // Default mark position, marked whatever the key says: the key's position is added to it and
  // does not replace it.
  const u32 d = m_page_size == 512 && m_dev_word_size == 1 ? 5 : 0;
  u32 pos = d;
  m_flashapi_p->SFValueGet(kSFKeyQMPBBMarkPosition, &pos);
  u16 code = BB_SPMARK_LOW_GOOD;
  u32 entry = pos;
  if (m_dev_word_size == 2) {
    code = BB_SPMARK_WORD_GOOD;
    // The rule's unit turns the key's position into a table entry, so a unit of 2 takes position
    // 10 to entry 5. The unit must not be 0.
    entry = pos / r.x16_mark_unit;
  } else if (m_dev_word_size != 1) {
    BBRaise(*this, 553, __LINE__, r.file, "device data width specified niether 16 nor 8!?");
  }
  // The entry must be a spare word ahead of the end code.
  const u32 last = std::min(kSpecialBBmarkEntries - 1, m_spare_sz_words);
  // With 16 spare words and a table of more than 17 entries, entry 15 passes and 16 is refused.
  // Reaching the table's last entry would overwrite the end code.
  if (entry >= last) {
    char msg[140];
    std::snprintf(msg, sizeof msg, "%s %u lies outside the special bad block mark table (spare words 0 to %d)",
                  kSFKeyQMPBBMarkPosition, static_cast<unsigned>(pos), static_cast<int>(last) - 1);
    BBRaise(*this, 552, __LINE__, r.file, msg);
  }
  m_SpecialBBmark_p[d] = code;
  m_SpecialBBmark_p[entry] = code;
}

bool BBQmpV21Model::V21BadBlocksReadNotify(const BB_QMP_V21_RULE& r) {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  return V21MapBlocks(r);
}

bool BBQmpV21Model::V21MapBlocks(const BB_QMP_V21_RULE& r) {
  // The count is tested as well because the block maps outlive ArraysFree: after a repeated set-up
  // that stopped midway, the maps are there but the arrays may not be.
  if (m_dwBlockMap[0] == nullptr || m_dwMaxPartitions == 0) return false;  // no set-up yet
  const BB_PARTITION_TABLE t = Partitions();
  const BB_PARTITION_MAP_RULE rule{r.file, kShortLine, r.signed_reserve};
  const BB_PARTITION_WALK walk{m_dwDataOffsetBlocks, r.whole_list};
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    u32* map = m_dwBlockMap[s];
    std::fill(map, map + m_dev_blocks, BB_NO_BLOCK);
    std::fill(m_dwBadBlksInPartition[s], m_dwBadBlksInPartition[s] + m_dwMaxPartitions, 0u);
    const BadBlkTable* list = m_bad_blk_table_p[s];
    // Linear search of the socket's list; with a count of 0 the list pointer is never read.
    const auto listed = [&](u64 b) {
      for (u32 i = 0; i < m_bad_blk_listed[s]; ++i)
        if (list[i].blk_num == b) return true;
      return false;
    };
    for (u32 p = 0; p < m_dwMaxPartitions; ++p) {
      if (!t.used(p)) continue;
      // Bad blocks are not skipped here but leave holes, and the partition's bad count stays 0.
      if (p == 0 && r.first_block_for_block) {
        // Block for block, Start to End - 1; no check, no assertion, nothing beyond the device.
        const u64 stop = std::min<u64>(t.end[0], m_dev_blocks);
        for (u64 k = t.start[0]; k < stop; ++k) {
          const bool below = k < m_dwDataOffsetBlocks;
          // below is tested first because k minus the offset would wrap. With 1 header block and
          // device block 3 listed, image block 3 goes to 2, image block 4 has no block and image
          // block 5 goes to 4.
          map[k] = below || listed(k - m_dwDataOffsetBlocks) ? BB_NO_BLOCK : static_cast<u32>(k - m_dwDataOffsetBlocks);
        }
        continue;
      }
      // Check and walk are called apart so that the required block can be judged between them; a
      // stop from either test leaves this partition unmapped.
      const BB_PARTITION_MAP got = BBPartitionCheck(*this, s, p, t, rule, walk);
      m_dwBadBlksInPartition[s][p] = got.bad;
      if (got.stop) return true;
      // BB_NO_BLOCK in the rule switches this test off. Standing inside the loop, it runs for each
      // used partition that is not written block for block.
      if (r.required_good != BB_NO_BLOCK && listed(r.required_good)) {
        // When the host lets the job go on, the walk below still maps the partition for the failed
        // socket.
        if (SocketFailPost(s, kRequiredGoodLine, static_cast<unsigned>(r.required_good),
                           static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1))))
          return true;
      }
      BBPartitionWalkMap(*this, s, p, t, map, rule, walk);
    }
  }
  return false;
}
