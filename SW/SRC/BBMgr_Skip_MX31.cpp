// i.MX31 boot-area skip scheme (identifier 134).
#include "BBMgr_Skip_MX31.h"

#include <cstdio>

#include "Imx31NfcHamming.h"
#include "InterleavedSectors.h"

BB_SCHEME(BBMgr_Skip_MX31, 134, "Skip_MX31", "BBMgr_Skip_MX31");

namespace {

constexpr u32 kLargePageMarkOffset = 48;
// Eight pages of 2,112 bytes per slice; the Hamming values of the first 12 sectors (three
// pages) are recomputed in each socket's copy.
constexpr u32 kSliceBytes = 0x4200;
constexpr u32 kCopyPages = 8;
constexpr u32 kCodedSectors = 12;
constexpr DPS_BOOT_LAYOUT kLayout{"BBMgr_Skip_MX31", kSliceBytes, DpsRecord::kShift528};

}  // namespace

BBMgr_Skip_MX31::BBMgr_Skip_MX31(BB_SCHEME_CTOR_PARAMS) : BBDpsBootSkip(BB_SCHEME_CTOR_ARGS) {
  LargePageMarkOffsetSelect(kLargePageMarkOffset, __LINE__, _BBFileName);
}

const DPS_BOOT_LAYOUT& BBMgr_Skip_MX31::DpsLayout() const { return kLayout; }

u32 BBMgr_Skip_MX31::make_ecc_512byte(const u8* data) { return Imx31Hamming::make_ecc_512byte(data); }
u32 BBMgr_Skip_MX31::make_ecc_3byte(const u8* data) { return Imx31Hamming::make_ecc_3byte(data); }
void BBMgr_Skip_MX31::parity_code(u8 byte, u32 bits[9]) { Imx31Hamming::parity_code(byte, bits); }

void BBMgr_Skip_MX31::Initialize() {
  BadBlockMgr::Initialize();
  // The copy is eight whole pages of four 528-byte sectors: any other page would put the
  // record and its codes elsewhere and serve bytes of other pages.
  if (m_dwPageBytes != Interleave::kInPlacePage) {
    char msg[120];
    std::snprintf(msg, sizeof msg, "Pages of %u + %u bytes do not hold the boot area's 2048 + 64-byte pages",
                  static_cast<unsigned>(m_dwMainBytes), static_cast<unsigned>(m_dwSpareBytes));
    Raise(552, __LINE__, _BBFileName, msg);
  }
  DpsAreasCheck();
  DpsMapsAlloc();
  // The reserve between the image area and the boot area is never programmed.
  const u32 reserve = FirstAfterImage();
  for (u32 b = 0; b < m_dev_blocks; ++b)
    m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, b < reserve || b >= BootFirst());
  m_flashapi_p->BlockEnableCommit();
  m_bVLIncompatible = true;  // the boot pages come from the work space
  if (!DpsLoad()) Raise(40, __LINE__, _BBFileName, nullptr);
  DpsEntriesRead();
}

bool BBMgr_Skip_MX31::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    DpsMapBuild(s);
    u8* copy = DpsRecordPatch(s);
    for (u32 n = 0; n < kCodedSectors; ++n) Imx31Hamming::StoreSectorEcc(copy + n * Interleave::kSectorBytes);
  }
  return false;
}

void BBMgr_Skip_MX31::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
  if (DpsBootPage(blk, page, kCopyPages, mode, data)) return;
  ImagePageGet(blk, page, mode, data, info, __LINE__, _BBFileName);
}
