// BBM ICERA 4bit ECC: the ICERA header and bad-block bitmap scheme with the four-error BCH
// sector code (8 check bytes per chunk) and the last block of boot-code copy 3 in the header;
// the scheme itself is BBIceraScheme.
#pragma once

#include "BBIceraScheme.h"

class BBMgr_ICERA_4bitECC : public BBIceraScheme {
 public:
  BB_SCHEME_CLASS(BBMgr_ICERA_4bitECC, BBIceraScheme);

 protected:
  const ICERA_RULE& IceraRule() const override;
};
