// The Monahans relocation-table schemes' set-up and codes.
#include "BBMonahansFamily.h"

#include <array>
#include <cstring>

#include "Monahans_BCH.h"
#include "rtos.h"

BBMonahansFamily::BBMonahansFamily(BB_SCHEME_CTOR_PARAMS)
    : BBNrTableScheme(BB_SCHEME_CTOR_ARGS), m_dwNextReservedBlock(dev_blocks) {
  m_dwReservedBlocks = 16;
}

bool BBMonahansFamily::TableCodeFits() const { return m_mainarea_sz_bytes / 512 * 6 + 40 <= m_spare_sz_bytes; }

void BBMonahansFamily::Initialize() {
  char line[96];
  std::snprintf(line, sizeof line, "%s::Initialize () m_dev_word_size = #%%dByte\n", TraceName());
  rtos::dbgprintf(line, static_cast<int>(m_dev_word_size));
  BadBlockMgr::Initialize();
  KeysFirstRead();
  // Pages m_pages_per_blk - 24 on of block 0 are the table's.
  GeometryCheck(24, __LINE__);
  ReservedBlocksRead("MON: Number of Reserved blocks", "Missed Special Feature 'MON: Number of Reserved blocks'",
                     "the value of 'MON: Number of Reserved blocks' is over range!", __LINE__);
  u32 v = 0;
  if (m_flashapi_p->SFValueGet(kSFKeySpareArea, &v) && v != 0) {
    m_bUpdateECC = 1;
    rtos::dbgprintf("Need to Update ECC field\n");
  }
  KeysAfterSpareAreaRead();
  if (m_flashapi_p->SFValueGet("MON: Force filling FF to reserved bad block tables", &v) && v == 1) m_bForceFillFF = 1;
  if (m_flashapi_p->SFValueGet("MON: Next Block of Reserved Area", &v)) m_dwNextReservedBlock = v;
  if (m_bUpdateECC != 0 && !TableCodeFits()) {
    Raise(552, __LINE__, FileName(), "The table page's ECC does not fit the spare area of this device");
  }
  ReservedAreaDeselect();
  BuffersTake(__LINE__);
}

void BBMonahansFamily::SectorCodesStore(u8* page, void (*code)(const u8* sector, u8* ecc, u8 type), bool swap) {
  u8* spare = page + m_mainarea_sz_bytes;
  for (u32 j = 0; j < m_mainarea_sz_bytes / 512; ++j) {
    u8 ecc[6];
    code(page + 512 * j, ecc, static_cast<u8>(m_dev_word_size));
    for (u32 i = 0; i < 6; ++i) spare[40 + 6 * j + i] = ecc[swap ? i ^ 1 : i];
  }
}

void NrBootRomCodePlace(u8* page, u32 main_bytes, bool x16, bool swap_input) {
  constexpr u32 kData = 2080;
  std::array<u8, kData> copy;
  const u8* data = page;
  if (swap_input) {
    for (u32 i = 0; i < kData; ++i) copy[i] = page[i ^ 1];
    data = copy.data();
  }
  u8 code[30];
  CalBootRomEcc(data, code);
  u8* spare = page + main_bytes;
  for (u32 i = 0; i < 30; ++i) spare[32 + i] = x16 ? code[29 - (i ^ 1)] : code[29 - i];
}
