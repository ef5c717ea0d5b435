// DPS skip scheme (identifier 84): the image skip-mapped from block 0 but for its last four
// programmed blocks, which go to the four highest good blocks of each socket; page 0 of each
// carries a DPS boot record, patched per socket with its blocks and bad-block count, and the
// 16-bit-word Hamming values of its four 528-byte sectors. 8-bit devices of 2048 + 64-byte
// pages only.
#pragma once

#include "BBPageImages.h"
#include "BBSkipRule.h"

class BBMgr_Skip_DPS : public BBSkipRule<BBMgr_Skip_DPS> {
 public:
  BB_SCHEME_CLASS(BBMgr_Skip_DPS, BBSkipRule<BBMgr_Skip_DPS>);
  static constexpr BB_SKIP_RULE kSkipRule{"BBMgr_Skip_DPS", /*every_socket=*/true};

  /* 0 */ void Initialize() override;
  /* 3 */ u32 NumBlocksReadGet() override { return NumBlocksProgGet() - 4; }
  /* 6 */ void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override;
  /* 11 */ bool BadBlocksReadNotify() override;
  /* 19 */ bool HasSpecialBBmark() override { return true; }
  /* 20 */ u16* GetSpecialBBmark() override { return m_SpecialBBmark_p; }
  /* 42 */ void BlockNumTranslate(u32 blk, u32* phys, u32 start) override;

  // The 16-bit-word Hamming value of a sector's 512 data bytes (256 little-endian words): the
  // same 24 bits as the i.MX31 NFC data value, which computes it.
  static u32 make_ecc_256word(const u8* data);

  BBPageImages m_PageBuf_p;
  u16* m_SpecialBBmark_p = nullptr;

 private:
  // Patches the record in socket s's copy of a boot block's page 0; answers the record offset
  // of the first field that the translation moved from inside the device to beyond it, or
  // 0 when there is none.
  u32 RecordPatch(int s, u8* page) const;
};
