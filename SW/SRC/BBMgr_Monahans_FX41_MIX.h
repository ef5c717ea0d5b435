// Monahans_FX41_MIX: the device divided between two registered schemes, built through the
// registry into the static pool: blocks 0 .. M - 1 for the Monahans relocation-table scheme
// (108, in the device's numbering, its reserve the device's last R blocks), blocks M ..
// D - R - 1 for a FlashFX Pro 4.1 volume (210, in its own numbering: the composite's less
// M). Page 0 of the volume's two block-map blocks carries FF FF 8A 0C 13 0F BB BB from spare
// byte 0. 2,048-byte main areas only. The inner schemes are given back in the reverse order
// of their creation (the pool is a stack), and the engine's scheme stays the composite.
#pragma once

#include "BadBlockMgr.h"

class BBMgr_Monahans_FX41_MIX : public BadBlockMgr {
 public:
  BB_SCHEME_CLASS(BBMgr_Monahans_FX41_MIX, BadBlockMgr);
  // Builds the registered scheme `id` with the record.
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params, int id);

  /* 0 */ void Initialize() override;
  /* 1 */ void BlockNumTranslate(u32 blk, u32* phys) override;
  /* 2 */ u32 NumBlocksProgGet() override;
  /* 3 */ u32 NumBlocksReadGet() override;
  /* 6 */ void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override;
  /* 8 */ u32 ReportBadBlock(u16 mask, u32 blk) override;
  /* 10 */ void NewDevicesNotify() override;
  /* 11 */ bool BadBlocksReadNotify() override;
  /* 37 */ u8 QueryExpOnChipECCState(int blk) override;

  static constexpr u32 kMainBytes = 2048;

  BadBlockMgr* m_MonahansBBM_p = nullptr;
  BadBlockMgr* m_FX41BBM_p = nullptr;
  u32 m_dwMonahansBlocks = 0;  // M
  u32 m_dwReservedBlocks = 0;  // R

 private:
  BB_SCHEME_PARAMS Params(u32 less) const;
  void FailedSocketsDrop(BadBlockMgr* inner);
  // F + M: the composite's image block after the volume's last programmed block.
  u32 VolumeEnd();
};
