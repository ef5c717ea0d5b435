// Skip with partition style, partition 1 without the boot copy (identifier 149; the display
// name is scheme 66's).
#include "BBMgr_Skip_Partition_NO_OMAP_boot.h"

BB_SCHEME(BBMgr_SkipMPF_No_OMAP, 149, "Skip with Partition style", "BBMgr_Skip_Partition_NO_OMAP_boot");
