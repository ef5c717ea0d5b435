// X-Loader skip (identifier 114): every operation is the generic partition scheme's.
#include "BBMgr_X-Loader_Skip.h"

BB_SCHEME_REGISTER(BBMgr_XLoader_Skip, 114, "X-Loader Skip", "BBMgr_X-Loader_Skip");

// Prints nothing of its own: the debug channel shows the generic scheme's line.
BBMgr_XLoader_Skip::~BBMgr_XLoader_Skip() = default;
