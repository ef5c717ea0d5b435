// Qualcomm MSM EFS skip: boot/code and EFS regions whose padding continues the boot/code
// region: a padding image block takes the next good block after the one before it as long
// as that lies below the device FS start; from the first that would not, the padding is
// unmapped and leaves the erase selection. A socket fails when its bad blocks at or below
// the FS start outnumber the padding.
#pragma once

#include "BBEfsRegions.h"

class BBMgr_QualcommSkipEFS : public BBEfsModel {
 public:
  BB_SCHEME_CLASS(BBMgr_QualcommSkipEFS, BBEfsModel);

  /* 0 */ void Initialize() override;
  /* 11 */ bool BadBlocksReadNotify() override;

  // The padding blocks inside the device that the last map took out of the erase
  // selection, so that the next power-up, with other devices, starts from the job's own.
  BBSelectionTaken m_PaddingEraseOff;

 protected:
  bool EfsSocketCheck(int s, char (&line)[160]) override;
  void EfsPaddingMap(int s) override;
  void EfsMapBegin() override;
};
