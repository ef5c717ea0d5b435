// MTK File Trans format: the MTK image of code partitions and file-system regions, with
// its boot page, partition table, block-map tables and marker pages (BBMtkImage.h).
#pragma once

#include "BBMtkImage.h"

class BBMgr_MTK : public BBMtkImage {
 public:
  BB_SCHEME_CLASS(BBMgr_MTK, BBMtkImage);
  BBMgr_MTK(BB_SCHEME_CTOR_PARAMS);
  static constexpr BB_MTK_IMAGE_RULE kImageRule{"BBMgr_MTK", "MTK Partition %u MFlag", /*fdm45=*/false, /*traces=*/true};

 protected:
  const BB_MTK_IMAGE_RULE& ImageRule() const override { return kImageRule; }
};
