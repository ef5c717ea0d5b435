// X-Loader skip: the generic multiple partition scheme under its own identifier and class.
#pragma once

#include "BBMgr_GenericMPF.h"

class BBMgr_XLoader_Skip : public BBMgr_GenericMPF {
 public:
  BB_SCHEME_CLASS(BBMgr_XLoader_Skip, BBMgr_GenericMPF);
};
