// Skip with Atmel BBM Largepage (identifier 181): a registration of the skip scheme's
// factory under its own identifier, display name and file name.
#include "BBMgr_Skip.h"

namespace {

const char* const _BBSchemeName = "Skip with Atmel BBM Largepage";
constexpr u32 _BBUniqueID = 181;
const char* const _BBFileName = "BBMgr_Skip_Atmel_Largepage";
const BadBlockMgr::BB_SCHEME_CTR _fpBBSchemeCtr = &BBMgr_Skip::Construct;

BB_SCHEME_REGISTRATION();

}  // namespace
