// The QMP partition model: set-ups, the map of every power-up and the special-mark tables.
#include "BBQmpModel.h"

#include <algorithm>
#include <cstdio>

// Equals the entry count of each block map, so an image block below this value stays inside the
// map that BlockNumTranslate indexes without a check.
u32 BBQmpMaps::NumBlocksProgGet() { return m_dev_blocks; }

// The table points into this object and copies nothing: what BBPartitionKeysRead writes through it
// lands in the member arrays that every later power-up reads.
BB_PARTITION_TABLE BBQmpModel::Partitions() {
  return {m_dwPartitionStart, m_dwPartitionEnd, m_dwPartitionLength, m_dwPartitionSize, kPartitions};
}

// The keys come first because QmpSelectData works on the arrays they fill. Its refusals do not
// return, so the maps and the table are allocated only for a layout that passed.
void BBQmpModel::QmpInitialize(const BB_QMP_RULE& r) {
  BadBlockMgr::Initialize();
  const BB_PARTITION_TABLE t = Partitions();
  BBPartitionKeysRead(*this, r.keys, t, r.file);
  QmpSelectData(r);
  BBPartitionMapsAlloc(*this, m_dwBlockMap, r.file);
  QmpTableBuild(r);
}

void BBQmpModel::QmpSelectData(const BB_QMP_RULE& r) {
  const BB_PARTITION_TABLE t = Partitions();
  // Every block is first reported as not used; the used partitions' data blocks come back.
  for (u32 b = 0; b < m_dev_blocks; ++b) m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
  for (u32 p = 0; p < kPartitions; ++p) {
    // The Start of an unused slot, 0xFFFFFFFF, would otherwise be refused by the next check.
    if (!IsPartitionUsed(p)) continue;
    if (m_dwPartitionStart[p] > m_dev_blocks) BBRaise(*this, 553, __LINE__, r.file, "Partition Start Address is invalid value.");
    // Summed in 64 bits: a 32-bit sum would let a Length near 2^32 wrap past the check and
    // the selection below run 2^32 times.
    if (t.data_end(p) > m_dev_blocks) BBRaise(*this, 553, __LINE__, r.file, "Partition Length is invalid value.");
    const u64 room = BBPartitionRoom(t, p);
    if (m_dwPartitionLength[p] > room) BBPartitionRoomRefuse(*this, r.keys, t, p, room, 0, nullptr, r.file);
    // Only data blocks come back, not the reserve. With Start 100, End 149 and Length 40 the room
    // is 50: blocks 100 to 139 are selected and 140 to 149 are not; a Length of 51 is refused
    // above. The checks also keep b below the device's blocks.
    for (u32 b = m_dwPartitionStart[p]; b < t.data_end(p); ++b) m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, true);
  }
}

// Hides the base class's function instead of overriding it: BBQmpRule calls the name through its
// Model, so the model chosen at compile time decides which set-up runs.
void BBQmpGapModel::QmpInitialize(const BB_QMP_RULE& r) {
  QmpKeysRead(r);
  QmpSelectionBuild(r);
}

void BBQmpGapModel::QmpKeysRead(const BB_QMP_RULE& r) {
  BadBlockMgr::Initialize();
  const BB_PARTITION_TABLE t = Partitions();
  BBPartitionKeysRead(*this, r.keys, t, r.file);
  BBPartitionRoomCheck(*this, r.keys, t, 0, nullptr, r.file);
}

void BBQmpGapModel::QmpSelectionBuild(const BB_QMP_RULE& r) {
  // Unlike QmpSelectData this step puts no block back. With partition 0 at Start 10, Length 8 and
  // partition 1 at Start 20, slot 1 takes out 19 and 18 (gap 2) and slot 0 takes out 9 to 0 (gap
  // 10).
  BBPartitionGapsDeselect(*this, Partitions(), m_dwPartitionGap, r.gaps);
  BBPartitionMapsAlloc(*this, m_dwBlockMap, r.file);
  QmpTableBuild(r);
}

bool BBQmpModel::QmpBadBlocksReadNotify(const BB_QMP_RULE& r) {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  return QmpMapBlocks(r);
}

bool BBQmpModel::QmpMapBlocks(const BB_QMP_RULE& r) {
  if (m_dwBlockMap[0] == nullptr) return false;  // no set-up yet: nothing to map
  const BB_PARTITION_TABLE t = Partitions();
  const BB_PARTITION_MAP_RULE rule{r.file, r.short_line, /*signed_reserve=*/false};
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    // Clears the entries of the last power-up's devices. Blocks outside the used partitions keep
    // this value, since BBPartitionSkipMap leaves them alone.
    std::fill(m_dwBlockMap[s], m_dwBlockMap[s] + m_dev_blocks, BB_NO_BLOCK);
    for (u32 p = 0; p < kPartitions; ++p) {
      // Reset ahead of the test for use, so that an unused slot shows a count of 0.
      m_dwBadBlksInPartition[s][p] = 0;
      if (!IsPartitionUsed(p)) continue;
      const BB_PARTITION_MAP got = BBPartitionSkipMap(*this, s, p, t, m_dwBlockMap[s], rule);
      m_dwBadBlksInPartition[s][p] = got.bad;
      // The sockets after s then keep their earlier maps and counts, as each one is cleared only
      // at its own turn.
      if (got.stop) return true;
    }
  }
  return false;
}

bool BBQmpModel::QmpHasSpecialBBmark(const BB_QMP_RULE& r) const {
  // Never a table the scheme does not hold (before its set-up, or after a set-up that failed).
  if (m_SpecialBBmark_p == nullptr) return false;
  switch (r.mark_pages) {
    // The page size counts bus words, so a main area of 1024 bytes on a 16-bit device (512 words)
    // is still small.
    case BB_QMP_MARK_PAGES::small: return m_page_size <= 512;
    case BB_QMP_MARK_PAGES::large: return m_page_size > 512;
    case BB_QMP_MARK_PAGES::all: break;
  }
  return true;
}

void BBQmpModel::QmpTableBuild(const BB_QMP_RULE& r) {
  if (m_SpecialBBmark_p != nullptr) return;
  const u32 main_bytes = m_page_size * m_dev_word_size;
  const auto by_main = [&](u32 small, u32 mid, u32 big) -> u32 {
    if (main_bytes == 512) return small;
    if (main_bytes == 2048) return mid;
    if (main_bytes == 4096) return big;
    char msg[120];
    std::snprintf(msg, sizeof msg, "No special bad block mark table for a main area of %u bytes",
                  static_cast<unsigned>(main_bytes));
    BBRaise(*this, 552, __LINE__, r.file, msg);
  };
  const auto code = [&](u16 x8, u16 x16) -> u16 {
    if (m_dev_word_size == 1) return x8;
    if (m_dev_word_size == 2) return x16;
    BBRaise(*this, 553, __LINE__, r.file, "device data width specified niether 16 nor 8!?");
  };
  const BB_MARK_KEY_RULE keys_rule = BBPartitionMarkRule(r.file);
  switch (r.table) {
    case BB_QMP_TABLE::fixed_seven: {
      // The width is judged before the allocation: a refused device leaves the table pointer null,
      // and QmpHasSpecialBBmark keeps answering false.
      const u16 c = code(BB_SPMARK_LOW_GOOD, BB_SPMARK_WORD_GOOD);
      m_SpecialBBmark_p = BBMarkTableAlloc(*this, 9, r.file);
      m_SpecialBBmark_p[0] = c;
      m_SpecialBBmark_p[5] = c;
      m_SpecialBBmark_p[6] = BB_SPMARK_END;
      break;
    }
    case BB_QMP_TABLE::keys_spare_bytes:
    case BB_QMP_TABLE::keys_by_main:
    case BB_QMP_TABLE::keys_64: {
      // by_main(1, 1, 1) serves only to refuse other main areas; its factor of 1 leaves the spare
      // byte count as it is.
      const u32 entries = r.table == BB_QMP_TABLE::keys_64            ? 64
                          : r.table == BB_QMP_TABLE::keys_by_main     ? by_main(16, 64, 224)
                                                                      : by_main(1, 1, 1) * m_spare_sz_bytes;
      m_SpecialBBmark_p = BBMarkTableAlloc(*this, entries, r.file);
      SpecialBBmarkBuild(m_SpecialBBmark_p, entries, keys_rule, __LINE__);
      break;
    }
    case BB_QMP_TABLE::infineon_55: {
      // 1 and 2 are mere tokens to tell the bus widths apart; going through code() also refuses
      // any other width.
      const bool x8 = code(1, 2) == 1;
      const u32 marks[3] = {0, x8 ? 52u : 26u, x8 ? 53u : 27u};
      m_SpecialBBmark_p = BBMarkTableAlloc(*this, 55, r.file);
      for (u32 k : marks) m_SpecialBBmark_p[k] = x8 ? BB_SPMARK_LOW_GOOD : BB_SPMARK_WORD_GOOD;
      // The end code follows the last mark: entry 54 on x8, the last of the 55, and entry 28 on
      // x16.
      m_SpecialBBmark_p[marks[2] + 1] = BB_SPMARK_END;
      break;
    }
  }
}
