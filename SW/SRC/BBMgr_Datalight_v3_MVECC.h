// FlashFX Pro 3.0 with MarvelECC: the FlashFX volume (FfxVolume.h) with R = device blocks x
// 24 / 1024, its map built by the run walk, and the Monahans six-byte ECC of every 512-byte
// sector of the BMP pages at spare bytes 40 + 6n to 45 + 6n (result bytes 0 to 5 of the
// byte string; a 16-bit device's pair exchange turns them into 1, 0, 3, 2, 5, 4). The spare
// area must hold 40 + 6 x sectors bytes.
#pragma once

#include "FfxVolume.h"

class BBMgrDatalight_v3MVECC : public BBFfxVolume {
 public:
  BB_SCHEME_CLASS(BBMgrDatalight_v3MVECC, BBFfxVolume);

  /* 0 */ void Initialize() override;

  // The Monahans six-byte ECC of a 512-byte sector (Monahans6ByteEcc.h).
  static void ECC_Monahans_6BYTE(const u8* data, u8* ecc, u8 type);

  static constexpr u32 kEccAt = 40;

 protected:
  bool MapWalk(int s, u32* table) override;
  void BmpCodes(int s) override;
};
