// Generic MPF NFC_IMX_ECC & BBT: the i.MX NFC table partition scheme of the i.MX31-style
// controller: one two-bit table page per socket on the last used partition's highest good
// block (image block N - 1, no mirror), built over the image's template page of that block:
// the table from byte 0, "Bbt0" 01 FF at P = main words / 4, then the controller's Hamming
// values of bytes 0-511 and of the pattern's first three bytes. Its detail level is one
// value for all its objects, read again at each power-up step.
#pragma once

#include "ImxNfcTableFamily.h"

class BBMgr_GMPF_NFC_IMX_ECC_BBT : public BBImxNfcTableRule<BBMgr_GMPF_NFC_IMX_ECC_BBT> {
 public:
  BB_SCHEME_CLASS(BBMgr_GMPF_NFC_IMX_ECC_BBT, BBImxNfcTableRule<BBMgr_GMPF_NFC_IMX_ECC_BBT>);

  static const IMX_NFC_RULE kImxRule;
};
