// Skip_QJ_BBT: the skip scheme over the whole device with the two-copy "BBT" table in the
// device's two topmost good blocks (QjBbtTables.h). The image is a picture of the device:
// its data blocks 0 to D - X - 1 lie on each socket's good blocks from block 0, its last two
// blocks are the table copies, and the blocks between are left out of programming.
#pragma once

#include "QjBbtTables.h"

class BBMgr_QJ_BBT : public BBQjBbtCore {
 public:
  BB_SCHEME_CLASS(BBMgr_QJ_BBT, BBQjBbtCore);
  BBMgr_QJ_BBT(BB_SCHEME_CTOR_PARAMS);

  /* 0 */ void Initialize() override;

 protected:
  bool MapData(int s) override;
};
