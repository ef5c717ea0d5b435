// Skip Bad Blocks within PrivateArea (identifier 107).
#include "BBMgr_Skip_PrivateArea.h"

#include "rtos.h"

BB_SCHEME(BBMgr_Skip_PRA, 107, "Skip Bad Blocks within PrivateArea", "BBMgr_Skip_PrivateArea");

namespace {

const char* const kKeyPrivateArea = "Blocks of Private Area";
constexpr u32 kLargePageSpareWords = 64;

}  // namespace

void BBMgr_Skip_PRA::Initialize() {
  rtos::dbgprintf("BBMgr_Skip_PRA::Initialize ()\n");
  BadBlockMgr::Initialize();
  if (m_spare_sz_words != kLargePageSpareWords) {
    Raise(553, __LINE__, _BBFileName, "Only Large page devices supportted by this BBM now");
  }
  m_dwPrivateAreaBlocks = 33;
  if (!m_flashapi_p->SFValueGet(kKeyPrivateArea, &m_dwPrivateAreaBlocks)) {
    Raise(553, __LINE__, _BBFileName, "Missed Special Feature 'Blocks of Private Area'");
  }
  // Unsigned, as the skip count: a maximum above the device lets any P through.
  if (m_dwPrivateAreaBlocks > m_dev_blocks - m_blk_bad_max) {
    Raise(553, __LINE__, _BBFileName, "the value of 'Blocks of Private Area' is over range!");
  }
  rtos::dbgprintf("Blocks of Private Area=#%d\n", static_cast<int>(m_dwPrivateAreaBlocks));
}

u32 BBMgr_Skip_PRA::NumBlocksProgGet() {
  return m_img_blocks < m_dwPrivateAreaBlocks ? m_img_blocks : m_dwPrivateAreaBlocks;
}
