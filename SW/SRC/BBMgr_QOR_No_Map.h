// QOR No Map style: the no-map replacement of the boot storage area; a socket fails when it
// lists more bad blocks than the area's reserve holds.
#pragma once

#include "BBNoMapArea.h"

class BBMgrQOR_No_Map : public BBNoMapRule<BBMgrQOR_No_Map> {
 public:
  BB_SCHEME_CLASS(BBMgrQOR_No_Map, BBNoMapRule<BBMgrQOR_No_Map>);
  // The limit is R, against every listed bad block of the socket, inside the area or not.
  static constexpr BB_NO_MAP_RULE kNoMapRule{"BBMgr_QOR_No_Map", nullptr, false,
                                             "Too many bad blocks in SKT%d (%d bad blks)"};
};
