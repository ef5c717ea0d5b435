// MTK NAND FDM 4.5: the MTK image of the file-transfer format with five keys a partition,
// spare layout version 2 ("Version" 2) and the windowed code area with its super block
// ("Feature set" bit 0 clear) (BBMtkImage.h).
#pragma once

#include "BBMtkImage.h"

class BBMgr_MTK_FDM45 : public BBMtkImage {
 public:
  BB_SCHEME_CLASS(BBMgr_MTK_FDM45, BBMtkImage);
  BBMgr_MTK_FDM45(BB_SCHEME_CTOR_PARAMS);
  static constexpr BB_MTK_IMAGE_RULE kImageRule{"BBMgr_MTK_FDM45", "MTK Partition %u MRFlag", /*fdm45=*/true,
                                                /*traces=*/false};

 protected:
  const BB_MTK_IMAGE_RULE& ImageRule() const override { return kImageRule; }
};
