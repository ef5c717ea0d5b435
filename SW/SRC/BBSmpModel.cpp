// The SMP partition model: set-up, program selection, the map of every power-up and the
// special-mark table.
#include "BBSmpModel.h"

#include <algorithm>
#include <cstdio>

#include "LM_Phapi.h"

namespace {

constexpr u32 kMarkEntries = 64;  // the special-mark table: entry 63 holds the end code

}  // namespace

BBSmpModel::~BBSmpModel() { m_FirstTailOff.Free(*this); }

u32 BBSmpModel::NumBlocksProgGet() { return m_dev_blocks; }

void BBSmpModel::SmpInitialize(const BB_SMP_RULE& r) {
  BadBlockMgr::Initialize();
  SmpSetUp(r);
}

void BBSmpModel::SmpSetUp(const BB_SMP_RULE& r) {
  u32 n = 0;
  SFValueGetPrivate(kSFKeySMPNumber, &n, __LINE__, r.file);
  const u32 slots = SmpView().slots;
  char msg[160];
  if (n > slots) {
    std::snprintf(msg, sizeof msg, "%s %u exceeds the %u partitions this scheme holds", kSFKeySMPNumber,
                  static_cast<unsigned>(n), static_cast<unsigned>(slots));
    BBRaise(*this, 552, __LINE__, r.file, msg);
  }
  if (n == 0 && r.first == BB_SMP_FIRST::boot_copy) {
    std::snprintf(msg, sizeof msg, "%s 0 gives no boot partition (partition 1)", kSFKeySMPNumber);
    BBRaise(*this, 552, __LINE__, r.file, msg);
  }
  *SmpView().num = n;
  const SmpArrays v = SmpView();
  BBPartitionKeysRead(*this, BB_SMP_KEYS, v.t, r.file);
  SmpLayoutCheck(r, v.t);
  // The boot partition keeps one block of reserve whatever its Length key says.
  if (r.first == BB_SMP_FIRST::boot_copy) v.t.length[0] = v.t.size[0] - 1;
  BBPartitionRoomCheck(*this, BB_SMP_KEYS, v.t, 0, nullptr, r.file);
  SmpSelectionBuild(r, v);
  BBPartitionMapsAlloc(*this, m_dwBlockMap, r.file);
  if (r.first == BB_SMP_FIRST::keeps_selection && v.t.count > 0)
    m_FirstTailOff.Alloc(*this, static_cast<u32>(v.t.data_end(0)), v.gap[0], r.file);
  if (r.mark_table && m_SpecialBBmark_p == nullptr) {
    m_SpecialBBmark_p = BBMarkTableAlloc(*this, kMarkEntries, r.file);
    SpecialBBmarkBuild(m_SpecialBBmark_p, kMarkEntries, BBPartitionMarkRule(r.file), __LINE__);
  }
}

void BBSmpModel::SmpLayoutCheck(const BB_SMP_RULE& r, const BB_PARTITION_TABLE& t) {
  char a[BB_PARTITION_KEY_CHARS];
  char b[BB_PARTITION_KEY_CHARS];
  char msg[200];
  for (u32 p = 0; p < t.count; ++p) {
    if (t.end[p] >= t.start[p]) continue;
    BBPartitionKey(a, BB_SMP_KEYS.end_fmt, BB_SMP_KEYS, p);
    BBPartitionKey(b, BB_SMP_KEYS.start_fmt, BB_SMP_KEYS, p);
    std::snprintf(msg, sizeof msg, "%s (block %u) lies below %s (block %u)", a, static_cast<unsigned>(t.end[p]), b,
                  static_cast<unsigned>(t.start[p]));
    BBRaise(*this, 552, __LINE__, r.file, msg);
  }
  // Two partitions that share a block would both map image blocks onto it.
  for (u32 q = 1; q < t.count; ++q) {
    for (u32 p = 0; p < q; ++p) {
      if (std::max(t.start[p], t.start[q]) > std::min(t.end[p], t.end[q])) continue;
      BBPartitionKey(a, BB_SMP_KEYS.start_fmt, BB_SMP_KEYS, q);
      std::snprintf(msg, sizeof msg, "%s: blocks %u to %u overlap partition %u (blocks %u to %u)", a,
                    static_cast<unsigned>(t.start[q]), static_cast<unsigned>(t.end[q]), static_cast<unsigned>(p + 1),
                    static_cast<unsigned>(t.start[p]), static_cast<unsigned>(t.end[p]));
      BBRaise(*this, 552, __LINE__, r.file, msg);
    }
  }
}

void BBSmpModel::SmpSelectionBuild(const BB_SMP_RULE& r, const SmpArrays& v) {
  FlashProgAPI& host = *m_flashapi_p;
  const BB_PARTITION_TABLE& t = v.t;
  if (r.first == BB_SMP_FIRST::boot_copy) {
    // Every block of the boot partition but its last carries the boot block.
    for (u32 b = t.start[0]; b < t.end[0]; ++b) host.BlockEnableSet(BLOCK_OP_PROGRAM, b, true);
    host.BlockEnableSet(BLOCK_OP_PROGRAM, t.end[0], false);
  }
  // The reserve tails, from the last partition to the first, each from its End down.
  const u32 first_tail = r.first == BB_SMP_FIRST::reserve ? 0 : 1;
  for (u32 p = t.count; p-- > 0;) {
    v.gap[p] = t.size[p] - t.length[p];
    if (p < first_tail) continue;
    for (u64 b = static_cast<u64>(t.end[p]) + 1; b > t.data_end(p); --b)
      host.BlockEnableSet(BLOCK_OP_PROGRAM, static_cast<u32>(b - 1), false);
  }
  if (r.first == BB_SMP_FIRST::reserve) {
    // The walk over the device: a block before the next partition leaves the selection,
    // a partition is passed over from its Start to behind its End.
    u32 j = 0;
    for (u64 k = 0; k < m_dev_blocks;) {
      if (j == t.count || k < t.start[j]) {
        host.BlockEnableSet(BLOCK_OP_PROGRAM, static_cast<u32>(k), false);
        ++k;
      } else {
        k = static_cast<u64>(t.end[j]) + 1;
        ++j;
      }
    }
  } else {
    // A block outside every partition has no block of its own to go to.
    for (u32 k = 0; k < m_dev_blocks; ++k) {
      bool inside = false;
      for (u32 p = 0; p < t.count && !inside; ++p) inside = k >= t.start[p] && k <= t.end[p];
      if (!inside) host.BlockEnableSet(BLOCK_OP_PROGRAM, k, false);
    }
  }
  host.BlockEnableCommit();
}

bool BBSmpModel::SmpBadBlocksReadNotify(const BB_SMP_RULE& r) {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  return SmpMapBlocks(r);
}

BB_PARTITION_MAP BBSmpModel::SmpPartitionMap(int s, u32 p, const BB_PARTITION_TABLE& t, const BB_SMP_RULE& r) {
  return BBPartitionSkipMap(*this, s, p, t, m_dwBlockMap[s], SmpMapRule(r));
}

bool BBSmpModel::SmpMapBlocks(const BB_SMP_RULE& r) {
  if (m_dwBlockMap[0] == nullptr) return false;  // no set-up yet: nothing to map
  const SmpArrays v = SmpView();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    std::fill(m_dwBlockMap[s], m_dwBlockMap[s] + m_dev_blocks, BB_NO_BLOCK);
    std::fill(v.bad[s], v.bad[s] + v.t.count, 0u);
    for (u32 p = 0; p < v.t.count; ++p) {
      const BB_PARTITION_MAP got = SmpPartitionMap(s, p, v.t, r);
      v.bad[s][p] = got.bad;
      if (got.stop) return true;
    }
  }
  if (r.first == BB_SMP_FIRST::keeps_selection && v.t.count > 0) SmpFirstTailTrim(v.t);
  return false;
}

void BBSmpModel::SmpFirstTailTrim(const BB_PARTITION_TABLE& t) {
  const u32 active = LM_Phapi::ActiveDUTMaskGet() & 0xFu;
  // The last power-up's devices are gone: their choice goes back first.
  bool changed = m_FirstTailOff.GiveBack(*this, BLOCK_OP_PROGRAM);
  for (u64 b = t.data_end(0); b <= t.end[0]; ++b) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
      // Behind End the walk reaches the next partition's blocks (or leaves the device).
      if ((active >> s & 1u) == 0 || m_dwBlockMap[s][b] <= t.end[0]) continue;
      changed = m_FirstTailOff.Take(*this, BLOCK_OP_PROGRAM, static_cast<u32>(b)) || changed;
      break;
    }
  }
  if (changed) m_flashapi_p->BlockEnableCommit();
}

bool BBSmpModel::SmpHasSpecialBBmark(const BB_SMP_RULE& r) const {
  // Never a table the scheme does not hold (before its set-up, or after a set-up that failed).
  return r.mark_table && m_SpecialBBmark_p != nullptr;
}
