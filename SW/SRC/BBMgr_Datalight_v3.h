// Datalight FlashFX Pro 3.0: the FlashFX volume (FfxVolume.h) with R = device blocks x 24
// / 1024, its map built by the top-down walk: bad RBA blocks marked, the pair on the first
// two adjacent free RBA entries from the top, and the UBA bad blocks replaced by the highest
// free RBA blocks in list order. 16-bit devices get the volume's special-mark table.
#pragma once

#include "FfxVolume.h"

class BBMgrDatalight_v3 : public BBFfxVolume {
 public:
  BB_SCHEME_CLASS(BBMgrDatalight_v3, BBFfxVolume);

  /* 0 */ void Initialize() override;
  // Slot 43: the top-down walk of socket s into table; answers the upper block of the pair.
  virtual u32 BlockMapGenerate(int socket, u32* table, bool fromTop);

  // The line-column Hamming code of length bytes, complemented (FfxEcc.h).
  static u32 DclEccGenerate(const u8* data, u32 length);

 protected:
  // The volume's set-up under the scheme's source-file name.
  void V3SetUp(const char* file);
  bool MapWalk(int s, u32* table) override;

 private:
  bool m_walk_stop = false;
};
