// MPF IECC: sixteen QMP partitions on each socket's good blocks, as the i.MX NFC table
// family places its ordinary partitions, for devices whose on-chip ECC writes the spare
// area: no table and no ECC of its own; from "Internal ECC Starting Block #" on, every
// block's spare area is the device's, and verification compares the main area only.
#pragma once

#include "ImxNfcTableFamily.h"

class BBMgr_MPF_IECC : public BBImxNfcRule<BBMgr_MPF_IECC> {
 public:
  BB_SCHEME_CLASS(BBMgr_MPF_IECC, BBImxNfcRule<BBMgr_MPF_IECC>);

  static const IMX_NFC_RULE kImxRule;

  /* 37 */ u8 QueryExpOnChipECCState(int blk) override;
};
