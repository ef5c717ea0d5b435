// Skip with Atmel BBM Largepage (identifier 181): a registration of the skip scheme's
// factory under its own identifier, display name and file name.
#include "BBMgr_Skip.h"

BB_SCHEME_ALIAS(181, "Skip with Atmel BBM Largepage", "BBMgr_Skip_Atmel_Largepage", &BBMgr_Skip::Construct);
