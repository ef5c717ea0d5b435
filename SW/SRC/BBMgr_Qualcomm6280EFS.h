// Qualcomm MSM6280 EFS style: the regions and maps of the MSM6100 EFS scheme; a socket fails
// when its bad blocks anywhere on the device outnumber the padding.
#pragma once

#include "BBMgr_QualcommEFS.h"

class BBMgr_Qualcomm6280EFS : public BBMgr_QualcommEFS {
 public:
  BB_SCHEME_CLASS(BBMgr_Qualcomm6280EFS, BBMgr_QualcommEFS);

 protected:
  bool EfsSocketCheck(int s, char (&line)[160]) override;
};
