// MPF MECC: the i.MX NFC table partition scheme with a four-byte check code on its table
// pages in place of the controller's Reed-Solomon bytes: the line-column Hamming code of
// each of the first two sectors' 512 data bytes, as its even and odd words, at sector
// bytes 519-522.
#pragma once

#include "ImxNfcTableFamily.h"

class BBMgr_MPF_MECC : public BBImxNfcTableRule<BBMgr_MPF_MECC> {
 public:
  BB_SCHEME_CLASS(BBMgr_MPF_MECC, BBImxNfcTableRule<BBMgr_MPF_MECC>);

  static const IMX_NFC_RULE kImxRule;

  // The four check bytes of the sector at page + offset.
  static void ComputeECC_V1(unsigned char* page, unsigned char* check, int offset);
};
