// BBM ICERA: the ICERA header and bad-block bitmap scheme with the 16-bit sector code
// (2 check bytes per 528-byte chunk); the scheme itself is BBIceraScheme.
#pragma once

#include "BBIceraScheme.h"

class BBMgr_ICERA : public BBIceraScheme {
 public:
  BB_SCHEME_CLASS(BBMgr_ICERA, BBIceraScheme);

 protected:
  const ICERA_RULE& IceraRule() const override;
};
