// Qualcomm MSM6100 EFS style: boot/code and EFS regions around a padding area that carries
// no data. A socket fails when its device FS start block is bad, or when its bad blocks at
// or below the FS start outnumber the padding.
#pragma once

#include "BBEfsRegions.h"

class BBMgr_QualcommEFS : public BBEfsModel {
 public:
  BB_SCHEME_CLASS(BBMgr_QualcommEFS, BBEfsModel);

  /* 0 */ void Initialize() override;
  /* 11 */ bool BadBlocksReadNotify() override;

 protected:
  bool EfsSocketCheck(int s, char (&line)[160]) override;
};
