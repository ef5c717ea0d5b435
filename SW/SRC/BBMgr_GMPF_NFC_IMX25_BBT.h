// Generic MPF NFC IMX25 BBT: the i.MX NFC table partition scheme of the i.MX25 controller:
// the last used partition always holds the tables; its four top image blocks are always
// programmed, walked down from the device's last block over each socket's bad blocks, and
// the top two carry the socket's main and mirror table pages with the controller's
// Reed-Solomon check bytes (the rest of those two blocks blank). Its detail lines go to the
// debug channel.
#pragma once

#include "ImxNfcTableFamily.h"

class BBMgr_GMPF_NFC_IMX25_BBT : public BBImxNfcTableRule<BBMgr_GMPF_NFC_IMX25_BBT> {
 public:
  BB_SCHEME_CLASS(BBMgr_GMPF_NFC_IMX25_BBT, BBImxNfcTableRule<BBMgr_GMPF_NFC_IMX25_BBT>);

  static const IMX_NFC_RULE kImxRule;

  // The nine check bytes of the 528-byte sector at page + offset, also printed on the debug
  // channel.
  static void ComputeNFC_ECC_IMX25(unsigned char* page, unsigned char* check, int offset);
};
