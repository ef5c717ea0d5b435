// Tarnovile2 (identifier 51).
#include "BBMgr_Tarnovile2.h"

BB_SCHEME(BBMgr_Tarnovile2, 51, "Tarnovile2", "BBMgr_Tarnovile2");

const TARNOVILE_PLAN& BBMgr_Tarnovile2::Plan() const {
  static constexpr TARNOVILE_PLAN kPlan{"BBMgr_Tarnovile2", /*single_s0=*/false, /*pair_image=*/65,
                                        /*run_length=*/3, /*runs=*/1, /*tail_block=*/192, /*end_region=*/330,
                                        /*fixed_groups=*/3};
  return kPlan;
}
