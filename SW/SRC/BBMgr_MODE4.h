// Quaddle Mode4 style: the list-page scheme with the "NAND128MMODE4" list, a one-byte count
// (modulo 256) and entries from byte 19; the list block is counted on top of the image.
#pragma once

#include "BBListPage.h"

class BBMgr_MODE4 : public BBListPage<BBMgr_MODE4> {
 public:
  BB_SCHEME_CLASS(BBMgr_MODE4, BBListPage<BBMgr_MODE4>);
  static constexpr BB_LIST_PAGE_RULE kListRule{"BBMgr_MODE4", "NAND128MMODE4", /*count_bytes=*/1, /*entries_at=*/19,
                                               BB_LIST_COUNT_ADDED, /*select_list_block=*/false};
};
