// Boot Rom (identifier 225).
#include "BBMgr_BootRom.h"

#include "BBMonahansFamily.h"
#include "rtos.h"

BB_SCHEME(BBMgr_BootRom, 225, "Boot Rom", "BBMgr_BootRom");

BBMgr_BootRom::BBMgr_BootRom(BB_SCHEME_CTOR_PARAMS) : BBNrTableScheme(BB_SCHEME_CTOR_ARGS), m_dwRBAEndBlock(dev_blocks) {
  m_dwReservedBlocks = dev_blocks * 2 / 100;
}

const char* BBMgr_BootRom::FileName() const { return _BBFileName; }

void BBMgr_BootRom::Initialize() {
  rtos::dbgprintf("BBMgr_BootRom::Initialize () m_dev_word_size = #%dByte\n", static_cast<int>(m_dev_word_size));
  BadBlockMgr::Initialize();
  GeometryCheck(1, __LINE__);
  // The code covers the page's first 2,080 bytes.
  if (m_page_sz_bytes < 2080) Raise(552, __LINE__, _BBFileName, "The boot-ROM ECC covers 2080 bytes, more than a page of this device");
  ReservedBlocksRead(kSFKeyRBASize, "Missed Special Feature 'RBA area: Number of blocks'",
                     "the value of 'RBA area: Number of blocks' is over range!", __LINE__);
  u32 v = 0;
  if (m_flashapi_p->SFValueGet("Reserved block direction", &v)) m_bReserveTopDown = v == 1 ? 1 : 0;
  m_dwRBAStartBlock = m_dev_blocks - m_dwReservedBlocks;
  if (m_flashapi_p->SFValueGet(kSFKeyRBAStart, &v)) {
    m_dwRBAStartBlock = v;
    if (static_cast<u64>(v) + m_dwReservedBlocks < m_dev_blocks) m_dwRBAEndBlock = v + m_dwReservedBlocks;
  }
  ReservedAreaDeselect();
  BuffersTake(__LINE__);
}

void BBMgr_BootRom::TableCodePlace(u8* page) {
  NrBootRomCodePlace(page, m_mainarea_sz_bytes, m_dev_word_size == 2, false);
}
