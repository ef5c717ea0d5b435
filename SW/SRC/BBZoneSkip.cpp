// The zone skip schemes' shared operations: zones, counts, translation and the per-zone
// failing rules.
#include "BBZoneSkip.h"

#include <algorithm>

#include "LM_Phapi.h"

namespace {

// Spare blocks of a whole zone: 1,024 blocks less 1,000 logical ones.
constexpr u32 kZoneSpare = BBZoneScheme::kZoneBlocks - BBZoneScheme::kZoneLogical;

// The zone of logical block b, and its first logical block.
u64 zone_of(const BB_ZONE_RULE& rule, u64 b) {
  return b < BBZoneScheme::kZoneLogical + rule.zone0_extra ? 0 : (b - rule.zone0_extra) / BBZoneScheme::kZoneLogical;
}

u64 zone_first(const BB_ZONE_RULE& rule, u64 z) {
  return z == 0 ? 0 : BBZoneScheme::kZoneLogical * z + rule.zone0_extra;
}

}  // namespace

void BBZoneScheme::ZonesCount() { m_zones = static_cast<u16>(m_dev_blocks / kZoneBlocks); }

void BBZoneScheme::ZoneInitialize(const BB_ZONE_RULE& rule) {
  if (m_zones == 0) Raise(553, __LINE__, rule.file, "Device does not contain the correct number of blocks for this method");
  BadBlockMgr::Initialize();
}

u32 BBZoneScheme::ZoneNumBlocksProg(const BB_ZONE_RULE& rule) const {
  const u32 count = std::min(m_img_blocks, m_dev_blocks - (kZoneSpare * m_zones - rule.zone0_extra));
  // A partial zone of more than 1,000 blocks still holds 1,000 logical blocks: the count
  // above would give the blocks after them a further zone that starts past the device.
  const u64 partial = m_dev_blocks - static_cast<u64>(kZoneBlocks) * m_zones;
  const u64 logical = static_cast<u64>(kZoneLogical) * m_zones + rule.zone0_extra + std::min<u64>(partial, kZoneLogical);
  return static_cast<u32>(std::min<u64>(count, logical));
}

void BBZoneScheme::ZoneTranslate(const BB_ZONE_RULE& rule, u32 blk, u32* phys) {
  const u64 z = zone_of(rule, blk);
  const u64 start = z * kZoneBlocks;
  const u64 p = z == 0 ? blk : blk + kZoneSpare * z - rule.zone0_extra;
  // A socket no longer in the job keeps a block beyond the device (it is never addressed)
  // instead of ending the whole operation with error 40.
  SkipTranslate(static_cast<u32>(std::min<u64>(p, 0xFFFFFFFFu)), phys, static_cast<u32>(std::min<u64>(start, 0xFFFFFFFFu)),
                /*inactive_raise=*/false, __LINE__, rule.file);
}

bool BBZoneScheme::ZoneBadBlocksReadNotify(const BB_ZONE_RULE& rule) {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  bool stop = false;
  const u64 prog = NumBlocksProgGet();
  const u32 zones = m_zones + (m_dev_blocks % kZoneBlocks != 0 ? 1 : 0);  // with the partial one
  const u16 active = ActiveDUTMaskGet();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if ((active & (1u << s)) == 0) continue;
    for (u32 z = 0; z < zones; ++z) {
      const u32 start = z * kZoneBlocks;
      const u64 first = zone_first(rule, z);
      const u64 last = zone_first(rule, z + 1);  // one past the zone's logical blocks
      const u32 programmed = static_cast<u32>(prog > first ? std::min(prog, last) - first : 0);
      const BB_REGION_WALK w = SkipRegionCount(s, {start, start + kZoneBlocks, programmed});
      const bool over_limit = rule.zone_limit != 0 && z < m_zones && w.bad > rule.zone_limit;
      if (!over_limit && w.fits) continue;
      if (SocketFailPost(s, "Too many bad blocks in DUT%d (Zone %d: %d blks)",
                                static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)), static_cast<int>(z),
                         static_cast<int>(w.bad)))
        stop = true;
      break;
    }
  }
  return stop;
}
