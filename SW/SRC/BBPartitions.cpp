// Partition tables of the partition schemes: keys, room, gaps, the skip map of one
// partition, the maps' memory and the partition schemes' mark tables.
#include "BBPartitions.h"

#include <algorithm>
#include <cstdio>

#include "LM_Phapi.h"
#include "rtos.h"

namespace {

// Listed bad blocks of socket s in [lo, hi] (inclusive, 64-bit bounds).
u32 listed_between(const BadBlockMgr& m, int s, u64 lo, u64 hi) {
  const BadBlockMgr::BadBlkTable* list = m.m_bad_blk_table_p[s];
  if (list == nullptr) return 0;
  u32 n = 0;
  for (u32 i = 0; i < m.m_bad_blk_listed[s]; ++i) n += list[i].blk_num >= lo && list[i].blk_num <= hi ? 1 : 0;
  return n;
}

// One past End, cut to the device: the half-open end of a region inside the device.
u32 region_end(const BadBlockMgr& m, u32 end) {
  return static_cast<u32>(std::min<u64>(static_cast<u64>(end) + 1, m.m_dev_blocks));
}

}  // namespace

void BBRaise(const BadBlockMgr& m, u32 code, u16 line, const char* file, const char* msg) {
  LM_Phapi::HostExceptionThrow(m.m_flashapi_p, code, line, file, msg);
  rtos::fault("%s: error %u without a host interface\n", file, static_cast<unsigned>(code));
}

bool BB_PARTITION_TABLE::holds_data(u64 b) const {
  for (u32 p = 0; p < count; ++p) {
    if (used(p) && b >= start[p] && b < data_end(p)) return true;
  }
  return false;
}

void BBPartitionKey(char (&out)[BB_PARTITION_KEY_CHARS], const char* fmt, const BB_PARTITION_KEYS& keys, u32 p) {
  std::snprintf(out, sizeof out, fmt, static_cast<unsigned>(p + keys.first));
}

// ---- keys and room ----

void BBPartitionNumberedKeysRead(BadBlockMgr& m, const char* attr_fmt, const BB_PARTITION_KEYS& keys, u32* attr, u32 count,
                                 const char* file) {
  char key[BB_PARTITION_KEY_CHARS];
  for (u32 p = 0; p < count; ++p) {
    BBPartitionKey(key, attr_fmt, keys, p);
    m.SFValueGetPrivate(key, &attr[p], __LINE__, file);
  }
}

bool BBMbbsPartitionKeysGet(BadBlockMgr& m, u32 p, u32& start, u32& length, u32& size) {
  char key[BB_PARTITION_KEY_CHARS];
  std::snprintf(key, sizeof key, kSFKeyMBBSStartFmt, static_cast<unsigned>(p));
  if (!m.m_flashapi_p->SFValueGet(key, &start)) return false;
  std::snprintf(key, sizeof key, kSFKeyMBBSLengthFmt, static_cast<unsigned>(p));
  if (!m.m_flashapi_p->SFValueGet(key, &length)) return false;
  std::snprintf(key, sizeof key, kSFKeyMBBSSizeFmt, static_cast<unsigned>(p));
  return m.m_flashapi_p->SFValueGet(key, &size);
}

void BBPartitionKeysRead(BadBlockMgr& m, const BB_PARTITION_KEYS& keys, const BB_PARTITION_TABLE& t, const char* file) {
  char key[BB_PARTITION_KEY_CHARS];
  for (u32 p = 0; p < t.count; ++p) {
    BBPartitionKey(key, keys.start_fmt, keys, p);
    m.SFValueGetPrivate(key, &t.start[p], __LINE__, file);
    BBPartitionKey(key, keys.end_fmt, keys, p);
    m.SFValueGetPrivate(key, &t.end[p], __LINE__, file);
    BBPartitionKey(key, keys.length_fmt, keys, p);
    m.SFValueGetPrivate(key, &t.length[p], __LINE__, file);
    if (keys.in_pages) {
      const u32 pages = m.m_pages_per_blk;
      t.start[p] /= pages;
      t.end[p] /= pages;
      t.length[p] = static_cast<u32>((static_cast<u64>(t.length[p]) + pages - 1) / pages);
    }
    t.size[p] = t.end[p] - t.start[p] + 1;
    if (t.end[p] != 0xFFFFFFFFu && t.end[p] >= m.m_dev_blocks) {
      BBRaise(m, 553, __LINE__, file, "Partition End Address exceeds device size.");
    }
  }
}

u64 BBPartitionRoom(const BB_PARTITION_TABLE& t, u32 p) {
  return t.end[p] >= t.start[p] ? static_cast<u64>(t.end[p]) - t.start[p] + 1 : 0;
}

void BBPartitionRoomRefuse(BadBlockMgr& m, const BB_PARTITION_KEYS& keys, const BB_PARTITION_TABLE& t, u32 p, u64 room,
                           u32 offset, const char* offset_key, const char* file) {
  char key[BB_PARTITION_KEY_CHARS];
  BBPartitionKey(key, keys.length_fmt, keys, p);
  char msg[200];
  if (keys.in_pages) {
    std::snprintf(msg, sizeof msg, "%s of %u blocks does not fit the partition's %llu blocks", key,
                  static_cast<unsigned>(t.length[p]), static_cast<unsigned long long>(room));
  } else if (t.length[p] > room || offset_key == nullptr) {
    std::snprintf(msg, sizeof msg, "%s %u does not fit the partition's %llu blocks", key,
                  static_cast<unsigned>(t.length[p]), static_cast<unsigned long long>(room));
  } else {
    std::snprintf(msg, sizeof msg, "%s of %u blocks does not fit in front of the %s %u in the partition's %llu blocks",
                  offset_key, static_cast<unsigned>(offset), key, static_cast<unsigned>(t.length[p]),
                  static_cast<unsigned long long>(room));
  }
  BBRaise(m, 552, __LINE__, file, msg);
}

void BBPartitionRoomCheck(BadBlockMgr& m, const BB_PARTITION_KEYS& keys, const BB_PARTITION_TABLE& t, u32 offset,
                          const char* offset_key, const char* file) {
  for (u32 p = 0; p < t.count; ++p) {
    if (!t.used(p)) continue;
    const u64 room = BBPartitionRoom(t, p);
    if (static_cast<u64>(offset) + t.length[p] > room) BBPartitionRoomRefuse(m, keys, t, p, room, offset, offset_key, file);
  }
}

// ---- gaps ----

void BBPartitionGapsDeselect(BadBlockMgr& m, const BB_PARTITION_TABLE& t, u32* gap, const BB_GAP_RULE& rule) {
  FlashProgAPI& host = *m.m_flashapi_p;
  const u64 dev = m.m_dev_blocks;
  // The blocks [lo, hi) from the top down, inside the device, keeping every data block.
  const auto take_out = [&](u64 lo, u64 hi) {
    for (u64 b = std::min(hi, dev); b > lo; --b) {
      if (!t.holds_data(b - 1)) host.BlockEnableSet(BLOCK_OP_PROGRAM, static_cast<u32>(b - 1), false);
    }
  };
  const auto used_after = [&](u32 p) {
    for (u32 q = p + 1; q < t.count; ++q) {
      if (t.used(q)) return true;
    }
    return false;
  };
  for (u32 p = t.count; p-- > 0;) {
    gap[p] = 0;
    const bool prev_used = p > 0 && t.used(p - 1);
    if (!t.used(p)) {
      // The tail behind the last used partition's data.
      if (prev_used && !used_after(p) && t.data_end(p - 1) <= dev) {
        gap[p] = static_cast<u32>(dev - t.data_end(p - 1));
        take_out(t.data_end(p - 1), dev);
      }
    } else {
      if (p + 1 == t.count && t.data_end(p) < dev) take_out(t.data_end(p), dev);
      if (p == 0 || prev_used) {
        const u64 base = p == 0 ? 0 : t.data_end(p - 1);
        if (base <= t.start[p]) {
          gap[p] = static_cast<u32>(t.start[p] - base);
          take_out(base, t.start[p]);
        }
      }
    }
    if (rule.commit_each) host.BlockEnableCommit();
  }
}

// ---- the map of one partition ----

bool BBPartitionShort(u32 bad, u32 size, u32 length, bool signed_reserve) {
  const u32 reserve = size - length;
  return signed_reserve ? static_cast<s32>(bad - reserve) > 0 : bad > reserve;
}

namespace {

// The walk's first block: Start, or with whole_list Start - offset (but not below block 0);
// lead: the partition's image blocks before it (the header's, with whole_list only those
// below block 0); h: the header's image blocks that the walk itself lays before the data.
struct WalkShape {
  u32 first;
  u32 h;
};

WalkShape walk_shape(u32 start, const BB_PARTITION_WALK& walk) {
  const u32 h = walk.whole_list ? std::min(walk.offset, start) : 0;
  return {start - h, h};
}

}  // namespace

BB_PARTITION_MAP BBPartitionCheck(BadBlockMgr& m, int s, u32 p, const BB_PARTITION_TABLE& t,
                                  const BB_PARTITION_MAP_RULE& rule, const BB_PARTITION_WALK& walk) {
  BB_PARTITION_MAP out;
  const u32 start = t.start[p];
  const u32 end = t.end[p];
  const u32 length = t.length[p];
  out.bad = listed_between(m, s, start, end);
  const WalkShape w = walk_shape(start, walk);
  const bool fits = m.SkipRegionCount(s, {w.first, region_end(m, end), w.h + length}).fits;
  if (BBPartitionShort(out.bad, t.size[p], length, rule.signed_reserve) || !fits) {
    out.failed = true;
    out.stop = m.SocketFailPost(s, rule.short_line, static_cast<int>(p + rule.line_index_base),
                                static_cast<int>(BadBlockMgr::SocketNumChange(static_cast<u32>(s) + 1)));
  }
  return out;
}

void BBPartitionWalkMap(BadBlockMgr& m, int s, u32 p, const BB_PARTITION_TABLE& t, u32* map,
                        const BB_PARTITION_MAP_RULE& rule, const BB_PARTITION_WALK& walk) {
  const u32 start = t.start[p];
  const u32 end = t.end[p];
  if (end >= m.m_dev_blocks) {
    ExcErrorMsg(32, __LINE__, rule.file, "assert failed: endPart<m_dev_blocks");
    return;
  }
  if (start >= 0x80000000u) {
    ExcErrorMsg(32, __LINE__, rule.file, "assert failed: logBlock>=0");
    return;
  }
  if (start > end) return;

  const u32 size = end - start + 1;
  const WalkShape w = walk_shape(start, walk);
  const u32 lead = std::min(walk.offset - w.h, size);
  for (u32 j = 0; j < lead; ++j) {
    // Header blocks are never programmed: below Start, unchecked, and none below block 0.
    const u64 at = static_cast<u64>(start) + j;
    map[start + j] = !walk.whole_list && at >= walk.offset ? static_cast<u32>(at - walk.offset) : BadBlockMgr::BB_NO_BLOCK;
  }
  const u32 held = w.h + t.length[p];
  m.SkipRegionMap(s, {w.first, region_end(m, end), held}, map + start + lead, size - lead);
  // A reserve index that the walk carries past End would read another partition's block:
  // it has no home on this socket and reads as erased.
  for (u64 k = held; k < size - lead; ++k) {
    u32& entry = map[start + lead + k];
    if (entry > end) entry = BadBlockMgr::BB_READS_ERASED;
  }
}

BB_PARTITION_MAP BBPartitionSkipMap(BadBlockMgr& m, int s, u32 p, const BB_PARTITION_TABLE& t, u32* map,
                                    const BB_PARTITION_MAP_RULE& rule, const BB_PARTITION_WALK& walk) {
  const BB_PARTITION_MAP out = BBPartitionCheck(m, s, p, t, rule, walk);
  if (!out.stop) BBPartitionWalkMap(m, s, p, t, map, rule, walk);
  return out;
}

// ---- memory ----

void BBPartitionMapsAlloc(BadBlockMgr& m, u32** maps, const char* file) {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (maps[s] != nullptr) continue;
    const u64 bytes = static_cast<u64>(m.m_dev_blocks) * sizeof(u32);
    maps[s] = bytes <= 0xFFFFFFFFu ? static_cast<u32*>(m.m_flashapi_p->MemAlloc(static_cast<u32>(bytes))) : nullptr;
    if (maps[s] == nullptr) BBRaise(m, 553, __LINE__, file, "Out of memory");
    std::fill(maps[s], maps[s] + m.m_dev_blocks, BadBlockMgr::BB_NO_BLOCK);
  }
}

void BBSelectionTaken::Alloc(BadBlockMgr& m, u32 from, u32 blocks, const char* file) {
  if (taken != nullptr || blocks == 0) return;
  taken = static_cast<u8*>(m.m_flashapi_p->MemAlloc(blocks));
  if (taken == nullptr) BBRaise(m, 553, __LINE__, file, "Out of memory");
  std::fill(taken, taken + blocks, u8{0});
  first = from;
  count = blocks;
}

bool BBSelectionTaken::GiveBack(BadBlockMgr& m, int op) {
  bool changed = false;
  for (u32 i = 0; taken != nullptr && i < count; ++i) {
    if (taken[i] == 0) continue;
    m.m_flashapi_p->BlockEnableSet(op, first + i, true);
    taken[i] = 0;
    changed = true;
  }
  return changed;
}

bool BBSelectionTaken::Take(BadBlockMgr& m, int op, u32 b) {
  if (taken == nullptr || b < first || b - first >= count || !m.m_flashapi_p->BlockEnableGet(op, b)) return false;
  m.m_flashapi_p->BlockEnableSet(op, b, false);
  taken[b - first] = 1;
  return true;
}

void BBSelectionTaken::TakeUnmapped(BadBlockMgr& m, int op, u32* const* maps) {
  bool changed = GiveBack(m, op);
  char line[120];
  for (u32 i = 0; taken != nullptr && i < count; ++i) {
    const u32 b = first + i;
    bool none = false;
    for (int s = 0; s < MAX_SOCKET_NUM && !none; ++s) none = m.SocketActive(s) && maps[s][b] == BadBlockMgr::BB_NO_BLOCK;
    if (!none || !Take(m, op, b)) continue;
    std::snprintf(line, sizeof line, "Image block %u has no block of its own: left out of programming\n", static_cast<unsigned>(b));
    m.m_flashapi_p->EvtLogPost(line);
    changed = true;
  }
  if (changed) m.m_flashapi_p->BlockEnableCommit();
}

u16* BBMarkTableAlloc(BadBlockMgr& m, u32 entries, const char* file) {
  u16* table = static_cast<u16*>(m.m_flashapi_p->MemAlloc(entries * static_cast<u32>(sizeof(u16))));
  if (table == nullptr) BBRaise(m, 553, __LINE__, file, "Out of memory");
  std::fill(table, table + entries, u16{BB_SPMARK_SKIP});
  return table;
}

void BBNfcMarkTableFill(const BadBlockMgr& m, u16* table, const char* file) {
  if (m.m_dev_word_size != 1 && m.m_dev_word_size != 2)
    BBRaise(m, 553, __LINE__, file, "device data width specified niether 16 nor 8!?");
  std::fill(table, table + BB_NFC_MARK_ENTRIES, u16{BB_SPMARK_SKIP});
  const bool x8 = m.m_dev_word_size == 1;
  const u32 second = x8 ? 53 : 5;
  table[0] = x8 ? BB_SPMARK_LOW_GOOD : BB_SPMARK_WORD_GOOD;
  table[second] = table[0];
  table[second + 1] = BB_SPMARK_END;
}

void BBMarkTableSpareCheck(BadBlockMgr& m, const u16* table, u32 entries, const char* file) {
  for (u32 k = 0; k < entries && table[k] != BB_SPMARK_END; ++k) {
    if (table[k] == BB_SPMARK_SKIP || k < m.m_spare_sz_words) continue;
    char msg[120];
    std::snprintf(msg, sizeof msg, "Special bad block mark position %u lies outside the spare area (%u bus words)",
                  static_cast<unsigned>(k), static_cast<unsigned>(m.m_spare_sz_words));
    BBRaise(m, 552, __LINE__, file, msg);
  }
}
