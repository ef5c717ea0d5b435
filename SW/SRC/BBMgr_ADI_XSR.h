// XSR with ADI solution: an XSR image laid out in a bootloader area (blocks 0 to 7, whose
// bad blocks the boot code skips), an XSR area whose bad blocks are replaced from a
// reserve area, and six control blocks with the GBBM v2.2 pages for PIA files.
#pragma once

#include "GbbmPiaScheme.h"

class BBMgr_ADI_XSR : public BBGbbmPiaCore {
 public:
  BB_SCHEME_CLASS(BBMgr_ADI_XSR, BBGbbmPiaCore);

  static const GBBM_RULE kRule;
  static constexpr u32 kBootAreaBlocks = 8;  // blocks 0 to 7; the XSR area starts at block 8

  /* 0 */ void Initialize() override;
  /* 1 */ void BlockNumTranslate(u32 blk, u32* phys) override;
  /* 7 */ void PageDataGetRead(u32 blk, u32 page, u8*& out, ImagePageInfo& info) override;
  /* 11 */ bool BadBlocksReadNotify() override;

  u32 m_dwBootLoaderBlks = 0;  // blocks of boot code at the start of the bootloader area

 protected:
  const GBBM_RULE& GbbmRule() const override { return kRule; }
  // A socket with more bad blocks in the bootloader area than it has padding blocks fails.
  bool GbbmSocketRules() override;
};
