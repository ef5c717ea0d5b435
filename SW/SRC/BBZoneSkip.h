// The zone skip schemes: the device in zones of 1,024 blocks, each holding 1,000 logical
// blocks (zone 0 `zone0_extra` more) that skip the socket's bad blocks inside their zone
// only, so a bad block never shifts the blocks of a later zone.
//
// Logical block b, with e = zone0_extra: zone 0 holds b below 1000 + e, starting at block
// b; zone z of 1 or more holds 1000 z + e to 1000 z + 999 + e, starting at b + 24 z - e
// (the zone's first logical block starts at its first block, 1024 z). Blocks past the last
// whole zone (m_zones = m_dev_blocks / 1024) form a partial zone m_zones.
//
// A socket still in the job fails ("Too many bad blocks in DUT%d (Zone %d: %d blks)") at the
// first zone whose good blocks cannot hold the logical blocks the scheme programs there,
// and, with a zone limit, at the first whole zone with more listed bad blocks than the
// limit; so no programmed block of a passing socket maps past its zone or the device.
//
// A class takes them by deriving from BBZoneSkip<Class> and declaring its rule:
//   static constexpr BB_ZONE_RULE kZoneRule{...};
#pragma once

#include "BadBlockMgr.h"

struct BB_ZONE_RULE {
  const char* file;  // source file that the errors name
  u32 zone0_extra;   // logical blocks zone 0 holds beyond 1,000
  u32 zone_limit;    // 0: none; else more listed bad blocks than this in a whole zone fail the socket
};

class BBZoneScheme : public BadBlockMgr {
 public:
  using BadBlockMgr::BadBlockMgr;

  static constexpr u32 kZoneBlocks = 1024;
  static constexpr u32 kZoneLogical = 1000;

  u16 m_zones = 0;  // whole zones of the device

 protected:
  // m_zones from the device's blocks.
  void ZonesCount();
  // 553 on a device without a whole zone, then the framework's set-up.
  void ZoneInitialize(const BB_ZONE_RULE& rule);
  u32 ZoneNumBlocksProg(const BB_ZONE_RULE& rule) const;
  void ZoneTranslate(const BB_ZONE_RULE& rule, u32 blk, u32* phys);
  bool ZoneBadBlocksReadNotify(const BB_ZONE_RULE& rule);
};

template <class Derived>
class BBZoneSkip : public BBZoneScheme {
 public:
  using BBZoneScheme::BBZoneScheme;

  /* 1 */ void BlockNumTranslate(u32 blk, u32* phys) override { ZoneTranslate(Derived::kZoneRule, blk, phys); }
  /* 2 */ u32 NumBlocksProgGet() override { return ZoneNumBlocksProg(Derived::kZoneRule); }
  /* 3 */ u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
  /* 11 */ bool BadBlocksReadNotify() override { return ZoneBadBlocksReadNotify(Derived::kZoneRule); }
};
