// Multiple partition skip for MLC: the Pellucor scheme's placement and table, and pages
// whose data is all erased are left unprogrammed (MLC pages must not be programmed blank).
#pragma once

#include "BBQmpModel.h"

class BBMgr_SkipMPF_MLC : public BBQmpRule<BBMgr_SkipMPF_MLC, BBQmpGapModel> {
 public:
  BB_SCHEME_CLASS(BBMgr_SkipMPF_MLC, BBQmpRule<BBMgr_SkipMPF_MLC, BBQmpGapModel>);
  static constexpr BB_QMP_RULE kQmpRule{"BBMgr_SkipMPF_MLC", BB_QMP_KEYS, "Not enough blocks in partition %d on DUT%d \n",
                                        BB_QMP_MARK_PAGES::all, BB_QMP_TABLE::keys_64};

  // The image page; while programming, a page whose main and spare bytes are all 0xFF is
  // handed to no socket. Other operations (a separate verify) see every page.
  /* 6 */ void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override;

  // One whole page of 0xFF bytes from the general heap, built with the object.
  u8* m_BlankPage_p = BlankPageBuild();

 private:
  u8* BlankPageBuild();
};
