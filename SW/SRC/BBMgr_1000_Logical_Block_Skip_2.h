// 1000 Logical Block Skip 2.0: zones of 1,024 blocks with 1,000 logical blocks each.
#pragma once

#include "BBZoneSkip.h"

class BBMgr_2_1000_LogBlock_Skip : public BBZoneSkip<BBMgr_2_1000_LogBlock_Skip> {
 public:
  BB_SCHEME_CLASS(BBMgr_2_1000_LogBlock_Skip, BBZoneSkip<BBMgr_2_1000_LogBlock_Skip>);
  static constexpr BB_ZONE_RULE kZoneRule{"BBMgr_1000_Logical_Block_Skip_2", /*zone0_extra=*/0, /*zone_limit=*/0};

  // Counts the zones, then the zone schemes' set-up.
  void Initialize() override;
};
