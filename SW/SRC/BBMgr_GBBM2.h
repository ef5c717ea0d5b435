// Samsung GBBM2: a user area remapped through a reserve area at the device's end, with two
// unlocked control blocks at the reserve's bottom and a locked one at the device's top.
#pragma once

#include "GbbmScheme.h"

class BBMgr_GBBM2 : public BBGbbmCore {
 public:
  BB_SCHEME_CLASS(BBMgr_GBBM2, BBGbbmCore);

  static const GBBM_RULE kRule;
  // The rule of the GBBM2 layout, naming `file` in its errors.
  static GBBM_RULE Rule(const char* file);
  // Key texts of the two OS keys, read and not used.
  static const char* const m_OS_startblk_str;
  static const char* const m_OS_numblks_str;

  /* 0 */ void Initialize() override;

 protected:
  const GBBM_RULE& GbbmRule() const override { return kRule; }
};
