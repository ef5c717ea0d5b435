// Tarnovile2, revision: the fixed-region management-page scheme with S0 at image block 65,
// two runs of four blocks, the region-B tail on block 128 and "Tarnovile2 - language cnt"
// (4 or 5) language groups at the device's end; the engine is BBTarnovileScheme.
#pragma once

#include "BBTarnovileScheme.h"

class BBMgr_Tarnovile2_1 : public BBTarnovileScheme {
 public:
  BB_SCHEME_CLASS(BBMgr_Tarnovile2_1, BBTarnovileScheme);

 protected:
  const TARNOVILE_PLAN& Plan() const override;
};
