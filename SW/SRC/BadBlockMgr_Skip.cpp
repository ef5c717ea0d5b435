// The skip walk and what is built on it: the skip translation, the block count of the
// skip schemes, the walk over a region that partition and zone schemes map, and the
// chooser of reserve and table blocks.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <type_traits>

#include "BadBlockMgr.h"
#include "LM_Phapi.h"

namespace {

const char* const kFile = "BadBlockMgr";

template <class Entry>
u32 block_of(const Entry& e) {
  if constexpr (std::is_same_v<Entry, u32>) {
    return e;
  } else {
    return e.blk_num;
  }
}

// Lists are in ascending order (the engine reports in block order), so one pass finds the
// least P with P = blk + #(entries in [start, P]). A list out of order falls back to the
// counting rule, which does not depend on order.
template <class Entry>
u32 skip_walk(const Entry* list, u32 listed, u32 blk, u32 start) {
  u64 phys = blk;
  if (list == nullptr || listed == 0) return blk;
  bool sorted = true;
  for (u32 i = 1; i < listed; ++i) {
    if (block_of(list[i]) < block_of(list[i - 1])) {
      sorted = false;
      break;
    }
  }
  if (sorted) {
    for (u32 i = 0; i < listed; ++i) {
      const u32 b = block_of(list[i]);
      if (b < start) continue;
      if (b > phys) break;
      ++phys;
    }
  } else {
    u64 lo = start;
    for (;;) {
      u32 n = 0;
      for (u32 i = 0; i < listed; ++i) {
        const u64 b = block_of(list[i]);
        if (b >= lo && b <= phys) ++n;
      }
      if (n == 0) break;
      lo = phys + 1;
      phys += n;
    }
  }
  return phys > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(phys);
}

// The blocks [start, end) cut to the device: [lo, hi), empty when the range lies at or
// beyond the device or ends before it starts.
struct Span {
  u32 lo;
  u32 hi;
};

Span device_span(u32 start, u32 end, u32 dev_blocks) {
  const u32 lo = std::min(start, dev_blocks);
  return {lo, std::max(lo, std::min(end, dev_blocks))};
}

}  // namespace

u32 BBSkipWalk(const BadBlockMgr::BadBlkTable* list, u32 listed, u32 blk, u32 start) {
  return skip_walk(list, listed, blk, start);
}

u32 BBSkipWalk(const u32* list, u32 listed, u32 blk, u32 start) {
  return skip_walk(list, listed, blk, start);
}

u32 BBListedIn(const BadBlockMgr::BadBlkTable* list, u32 listed, u32 lo, u32 hi) {
  if (list == nullptr) return 0;
  u32 n = 0;
  for (u32 i = 0; i < listed; ++i) n += list[i].blk_num >= lo && list[i].blk_num < hi ? 1 : 0;
  return n;
}

// ---- translation ----

void BadBlockMgr::SkipTranslate(u32 blk, u32* phys, u32 start, bool inactive_raise, u16 line,
                                const char* file) {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    phys[s] = BBSkipWalk(m_bad_blk_table_p[s], m_bad_blk_listed[s], blk, start);
  }
  int active = -1;  // asked only when a result lies beyond the device
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (phys[s] < m_dev_blocks) continue;
    if (!inactive_raise) {
      if (active < 0) active = ActiveDUTMaskGet();
      if ((active & (1 << s)) == 0) continue;
    }
    Raise(40, line, file, nullptr);
  }
}

u32 BadBlockMgr::SkipNumBlocks() const {
  const u32 usable = m_dev_blocks - m_blk_bad_max;
  return m_img_blocks < usable ? m_img_blocks : usable;
}

void BadBlockMgr::BlockNumTranslate_Skip(u32 blk, u32* phys, u32 start) {
  SkipTranslate(blk, phys, start, false, __LINE__, kFile);
}

// ---- regions ----

BB_REGION_WALK BadBlockMgr::SkipRegionCount(int s, const BB_SKIP_REGION& r) const {
  const Span span = device_span(r.start, r.end, m_dev_blocks);
  const u32 blocks = span.hi - span.lo;
  // A list that names a block twice must not make the good blocks wrap.
  const u32 bad = std::min(BBListedIn(m_bad_blk_table_p[s], m_bad_blk_listed[s], span.lo, span.hi), blocks);
  return {bad, blocks - bad, blocks - bad >= r.length, false};
}

BB_REGION_WALK BadBlockMgr::SkipRegionMap(int s, const BB_SKIP_REGION& r, u32* map, u32 count) const {
  u32 i = 0;
  for (; i < count; ++i) {
    const u64 blk = static_cast<u64>(r.start) + i;
    if (blk >= m_dev_blocks) break;
    const u32 phys = BBSkipWalk(m_bad_blk_table_p[s], m_bad_blk_listed[s], static_cast<u32>(blk), r.start);
    if (phys >= m_dev_blocks) break;
    map[i] = phys;
  }
  // The walk only climbs: once a block lies outside the device, every later one does too.
  std::fill(map + i, map + count, BB_NO_BLOCK);
  return SkipRegionCount(s, r);
}

BB_REGION_WALK BadBlockMgr::SkipRegionMapOrFail(int s, const BB_SKIP_REGION& r, u32* map, u32 count,
                                                const char* format, ...) {
  BB_REGION_WALK w = SkipRegionMap(s, r, map, count);
  if (w.fits) return w;
  char line[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  w.stop = SocketFailPost(s, "%s", line);
  return w;
}

u32 BadBlockMgr::GoodBlocksPick(int s, u32 start, u32 end, u32 n, BB_PICK_E from, u32* out) const {
  const Span span = device_span(start, end, m_dev_blocks);
  const u32 good = SkipRegionCount(s, {span.lo, span.hi, 0}).good;
  const u32 found = std::min(n, good);
  for (u32 j = 0; j < found; ++j) {
    // The k-th good block of the range, counted from its first block.
    const u32 k = from == BB_PICK_LAST ? good - 1 - j : j;
    out[j] = BBSkipWalk(m_bad_blk_table_p[s], m_bad_blk_listed[s], span.lo + k, span.lo);
  }
  std::fill(out + found, out + n, BB_NO_BLOCK);
  return found;
}
