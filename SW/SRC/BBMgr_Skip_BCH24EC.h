// Skip BCH24-EC: the skip scheme under its own identifier and class; the page data is the
// image's (no ECC of its own).
#pragma once

#include "BBMgr_Skip.h"

class BBMgr_Skip_BCH24EC : public BBMgr_Skip {
 public:
  BB_SCHEME_CLASS(BBMgr_Skip_BCH24EC, BBMgr_Skip);
};
