// QMP with special bad-block mark: the Qualcomm multiple partition scheme, and a bad-block
// detection of its own for devices whose marks lie in the main area: the engine reads the
// pages the scheme names and compares the mark bytes of every socket with the erased value;
// a block is bad on a socket when any mark byte of any checked page reads otherwise there.
// The engine uses it when "bad block detection" asks for the scheme's style.
#pragma once

#include "BBMgr_QualcommMPF.h"

class BBMgr_QMP_spBBM : public BBMgr_QualcommMPF {
 public:
  BB_SCHEME_CLASS(BBMgr_QMP_spBBM, BBMgr_QualcommMPF);
  BBMgr_QMP_spBBM(BB_SCHEME_CTOR_PARAMS);

  /* 0 */ void Initialize() override;
  /* 27 */ int BB_QueryStyle() override;
  /* 28 */ int BB_InitialHandleBBMark() override;
  /* 29 */ int BB_MarkQueryPage(int j, int blk, int& page, u16* compData, u16* compMask) override;
  /* 30 */ int BB_MarkAnalyzePageResult(int j, int blk, u16* result) override;
  /* 31 */ int BB_MarkGetNumPages(int blk) override;
  /* 35 */ bool BB_GetBadBlockInfo(u8* table) override;

  u8* m_BBTable = nullptr;  // general heap, one byte per device block: bit s = mark found on socket s
  u16 m_wBBMPage = 0;       // first page of a block that is checked
  u16 m_wBBMPageCnt = 2;    // pages checked from m_wBBMPage on
  u16 m_wBBMMainOffset = 0; // first main-area bus word of the mark
  u16 m_wBBMBytes = 0;      // the mark's length in bytes (one bus word unless the key says)

 private:
  // The main-area bus words that carry the mark: [first, first + count).
  u32 MarkWords() const;
};
