// Samsung GBBM2_UPCB: GBBM2 whose two unlocked control blocks both carry the unlocked PCB
// page and map on large pages, linked to each other, with the locked control block's image
// data taken from its own image block or from the device image's last block.
#pragma once

#include "GbbmScheme.h"

class BBMgr_GBBM2_UPCB : public BBGbbmCore {
 public:
  BB_SCHEME_CLASS(BBMgr_GBBM2_UPCB, BBGbbmCore);

  static const GBBM_RULE kRule;
  static const char* const m_LPCB_location_str;

  /* 0 */ void Initialize() override;
  /* 3 */ u32 NumBlocksReadGet() override;
  /* 7 */ void PageDataGetRead(u32 blk, u32 page, u8*& out, ImagePageInfo& info) override;
  // One page of the image from any image block, in common mode.
  /* 44 */ virtual void PageDataGetExtra(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info);

  // Where the image holds the locked control block's data: 0 its own image block, 1 the
  // device image's last block.
  u32 m_LPCB_Location = 0;

 protected:
  const GBBM_RULE& GbbmRule() const override { return kRule; }
  u8* GbbmImagePage(u32 blk, u32 page, ImagePageInfo& info) override;

 private:
  // The place of image page (blk, page) in the request's window, or null.
  u8* WindowPlace(u32 blk, u32 page, const ImagePageInfo& info, u64* offset);

  u8* m_extra_p = nullptr;  // a page of the image delivered from outside the window
};
