// Generic MPF NFC BBT ECC: sixteen QMP partitions on each socket's good blocks and, in the
// last used partition, a two-bit bad-block table page per socket for the i.MX NAND
// controller: main ("Bbt0") on the partition's highest good block, mirror ("1tbB") on the
// next one below, with the controller's Reed-Solomon check bytes; or, with "BBT Enabled",
// the image's own table pages in an ordinary partition. The bad-block scan reads the
// tables back from page 0 of the top four blocks.
#pragma once

#include "ImxNfcTableFamily.h"

class BBMgr_GMPF_NFC_IMX35_BBT : public BBImxNfcTableRule<BBMgr_GMPF_NFC_IMX35_BBT> {
 public:
  BB_SCHEME_CLASS(BBMgr_GMPF_NFC_IMX35_BBT, BBImxNfcTableRule<BBMgr_GMPF_NFC_IMX35_BBT>);

  static const IMX_NFC_RULE kImxRule;

  // The nine check bytes of the 528-byte sector at page + offset.
  static void ComputeNFC_ECC_IMX35(unsigned char* page, unsigned char* check, int offset);
};
