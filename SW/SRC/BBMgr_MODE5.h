// Quaddle Mode5 style: the list-page scheme with the "NAND002GMODE5" list, a 16-bit count
// and entries from byte 20. An image shorter than its capacity gives its last index to the
// list block; the set-up adds the list block to the host's selection.
#pragma once

#include "BBListPage.h"

class BBMgr_MODE5 : public BBListPage<BBMgr_MODE5> {
 public:
  BB_SCHEME_CLASS(BBMgr_MODE5, BBListPage<BBMgr_MODE5>);
  static constexpr BB_LIST_PAGE_RULE kListRule{"BBMgr_MODE5", "NAND002GMODE5", /*count_bytes=*/2, /*entries_at=*/20,
                                               BB_LIST_COUNT_IN_IMAGE, /*select_list_block=*/true};
};
