// Skip_Ruvelle: the skip rule on large-page devices; a bad block among blocks 0 to 9 fails
// its socket when the engine reports it. The engine itself marks the bad blocks of this
// identifier at the first program.
#pragma once

#include "BBReqGoodSkip.h"

class BBMgr_Skip_Ruvelle : public BBReqGoodSkip<BBMgr_Skip_Ruvelle> {
 public:
  BB_SCHEME_CLASS(BBMgr_Skip_Ruvelle, BBReqGoodSkip<BBMgr_Skip_Ruvelle>);
  // Beyond the device raises on every socket, active or not.
  static constexpr BB_SKIP_RULE kSkipRule{"BBMgr_Skip_Ruvelle", /*every_socket=*/true};
  // On 8-bit devices the table names the spare bytes into which the engine's marking for
  // this identifier writes zero.
  static constexpr BB_REQ_GOOD_RULE kReqGoodRule{"BBMgr_Skip_Ruvelle", "BBMgr_Skip_Ruvelle", /*fixed_area=*/true,
                                                 BB_SPMARK_LOW_MUST, {5, 21, 37, 53}, 4};
};
