// MTK QRV/KB7/JN4 Style: the MTK NAND image placed per socket by layout mode and FMD
// format, with its block-number pages rebuilt per socket (BBMtkQrv.h).
#pragma once

#include "BBMtkQrv.h"

class BBMgr_MTK_QRV : public BBMtkQrv {
 public:
  BB_SCHEME_CLASS(BBMgr_MTK_QRV, BBMtkQrv);
  BBMgr_MTK_QRV(BB_SCHEME_CTOR_PARAMS);
  static constexpr BB_MTK_QRV_RULE kQrvRule{"BBMgr_MTK_QRV", "BBMgr_MTK_QRV", /*v306=*/false};

 protected:
  const BB_MTK_QRV_RULE& QrvRule() const override { return kQrvRule; }
};
