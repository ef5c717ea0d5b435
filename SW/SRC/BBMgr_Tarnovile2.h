// Tarnovile2: the fixed-region management-page scheme with one run of three blocks, the
// region-B tail on block 192, three language groups and a last region of 330 blocks; the
// engine is BBTarnovileScheme.
#pragma once

#include "BBTarnovileScheme.h"

class BBMgr_Tarnovile2 : public BBTarnovileScheme {
 public:
  BB_SCHEME_CLASS(BBMgr_Tarnovile2, BBTarnovileScheme);

 protected:
  const TARNOVILE_PLAN& Plan() const override;
};
