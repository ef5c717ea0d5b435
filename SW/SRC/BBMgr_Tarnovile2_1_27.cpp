// Tarnovile2, revision (identifier 65).
#include "BBMgr_Tarnovile2_1_27.h"

BB_SCHEME(BBMgr_Tarnovile2_1, 65, "Tarnovile2", "BBMgr_Tarnovile2_1_27");

const TARNOVILE_PLAN& BBMgr_Tarnovile2_1::Plan() const {
  static constexpr TARNOVILE_PLAN kPlan{"BBMgr_Tarnovile2_1_27", /*single_s0=*/true, /*pair_image=*/66,
                                        /*run_length=*/4, /*runs=*/2, /*tail_block=*/128, /*end_region=*/0,
                                        /*fixed_groups=*/0};
  return kPlan;
}
