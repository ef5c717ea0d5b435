// The GBBM v2.2 image-format schemes' shared part: six control blocks per socket, the XSR
// partition table from the partition-info keys, the EPIA page from the EPIA keys, block
// maps of up to four sectors with an ECC for every generated sector of a large page, and
// the generated pages in the host work space.
#pragma once

#include "GbbmScheme.h"

class BBGbbm22Core : public BBGbbmCore {
 public:
  using BBGbbmCore::BBGbbmCore;
  ~BBGbbm22Core() override;

  /* 0 */ void Initialize() override;
  /* 6 */ void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override;

  // Reads "NumOfPartEntry" and the four keys of every partition up to it.
  void InitializePartInfo();

  // The rule of both schemes but for the file the errors name.
  static GBBM_RULE Rule(const char* file);

  u32 m_part_count = 0;
  u32 m_epia_id = 0;
  u32 m_epia_size = 0;

 protected:
  bool GbbmKindBuild(u32 kind, int s, u8* page) override;
  // The partition-entry table from the partition values.
  void GbbmBeforeReplacement() override;

 private:
  // The EPIA text fields, on the heap.
  struct EpiaTexts {
    u8 text[2][Gbbm::kEpiaTextBytes];
  };
  EpiaTexts* m_epia_text_p = nullptr;
};
