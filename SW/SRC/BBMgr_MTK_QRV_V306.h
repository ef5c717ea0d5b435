// MTK QRV/KB7/JN4 Style V306: the QRV/KB7/JN4 scheme with a B-Image kept last among the
// code images and a U-Image before it, code images rotated by one block (attribute 0x40)
// in the FMD 5 format, the ex-header patched in place on each of its pages, and the FMD 5
// remap records cleared at every power-up (BBMtkQrv.h). It writes no trace output.
#pragma once

#include "BBMtkQrv.h"

class BBMgr_MTK_QRV_V306 : public BBMtkQrv {
 public:
  BB_SCHEME_CLASS(BBMgr_MTK_QRV_V306, BBMtkQrv);
  static constexpr BB_MTK_QRV_RULE kQrvRule{"BBMgr_MTK_QRV_V306", nullptr, /*v306=*/true};

 protected:
  const BB_MTK_QRV_RULE& QrvRule() const override { return kQrvRule; }
};
