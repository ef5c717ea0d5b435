// QOR No Map Config style: the no-map replacement of the boot storage area with a
// configurable limit of bad blocks inside the area.
#pragma once

#include "BBNoMapArea.h"

class BBMgrQOR_No_Map_Config : public BBNoMapRule<BBMgrQOR_No_Map_Config> {
 public:
  BB_SCHEME_CLASS(BBMgrQOR_No_Map_Config, BBNoMapRule<BBMgrQOR_No_Map_Config>);
  // The limit counts the listed bad blocks below N; "# of Allowable Bad Blocks in Boot
  // Area" sets it (R when absent).
  static constexpr BB_NO_MAP_RULE kNoMapRule{"BBMgr_QOR_No_Map_Config", "# of Allowable Bad Blocks in Boot Area",
                                             true, "Too many bad blocks in Boot Storage Area of SKT%d (%d bad blks)"};
};
