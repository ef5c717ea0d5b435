// i.MX51 boot-area skip scheme (identifier 177).
#include "BBMgr_Skip_MX51.h"

#include <cstdio>
#include <cstring>

#include "BBPartitions.h"
#include "Bch8Gf213Ecc.h"
#include "byteorder.h"
#include "rtos.h"

BB_SCHEME_REGISTER(BBMgr_Skip_MX51, 177, "Skip_MX51", "BBMgr_Skip_MX51");

namespace {

// Four pages of 4,320 bytes per slice; sectors of 538 bytes, the code over bytes 0-523.
constexpr u32 kSliceBytes = 17280;
constexpr u32 kCopyPages = 4;
constexpr u32 kSector = 538;
constexpr u32 kCovered = 524;
constexpr DPS_BOOT_LAYOUT kLayout{"BBMgr_Skip_MX51", kSliceBytes, DpsRecord::kShift538};
constexpr u8 kBootSettings[4] = {0x02, 0x00, 0x00, 0xCB};
constexpr u8 kBADT[4] = {0x42, 0x41, 0x44, 0x54};
constexpr u32 kMarkEntries = 200;
constexpr u32 kMarkEnd = 199;
constexpr u32 kListAt = 8;

}  // namespace

BBMgr_Skip_MX51::BBMgr_Skip_MX51(BB_SCHEME_CTOR_PARAMS) : BBDpsBootSkip(BB_SCHEME_CTOR_ARGS) {
  rtos::dbgprintf("page pattern: %d + %d\n", static_cast<int>(m_dwMainBytes), static_cast<int>(m_dwSpareBytes));
  u32 setting = 0;
  if (!m_flashapi_p->SFValueGet(kBBMarkKeyOffset, &setting)) return;
  const u32 offsets[4] = {0, 0, 96, 183};
  if (setting != 0 && setting != 2 && setting != 3) return;
  if (m_page_size != 4096) Raise(553, __LINE__, _BBFileName, "Invalid setting for \"BB Marker Offset\"");
  m_bb_mark_offset = offsets[setting];
}

BBMgr_Skip_MX51::~BBMgr_Skip_MX51() {
  DtorTrace("BBMgr_Skip_MX51: dtor\n");
  SpecialBBmarkFree(m_SpecialBBmark_p);
}

const DPS_BOOT_LAYOUT& BBMgr_Skip_MX51::DpsLayout() const { return kLayout; }

void BBMgr_Skip_MX51::ECC_Skip_MX51_14BYTE(const u8* data, u8* ecc) { Bch8Gf213::ECC_Skip_MX51_14BYTE(data, ecc); }

// Spare word 0 and, with "Special BB Mark Valid", the word "Bad Block Marker Offset" names:
// a word the table cannot hold before its end code, or one beyond the spare area, is refused.
void BBMgr_Skip_MX51::SpecialMarkBuild() {
  u32 valid = 0, offset = 0;
  m_flashapi_p->SFValueGet(kBBMarkKeyValid, &valid);
  m_flashapi_p->SFValueGet(kBBMarkKeyOffset, &offset);
  if (valid != 0 && (offset >= kMarkEnd || offset >= m_spare_sz_words))
    Raise(553, __LINE__, _BBFileName, "Invalid setting for \"BB Marker Offset\"");
  m_SpecialBBmark_p = SpecialBBmarkNew(kMarkEntries, kMarkEnd, __LINE__, _BBFileName);
  const u16 code = m_data_width == 8 ? BB_SPMARK_LOW_GOOD : BB_SPMARK_WORD_GOOD;
  m_SpecialBBmark_p[0] = code;
  if (m_page_size == 512 / m_dev_word_size) m_SpecialBBmark_p[5] = code;
  if (valid != 0) m_SpecialBBmark_p[offset] = code;
}

void BBMgr_Skip_MX51::Initialize() {
  BadBlockMgr::Initialize();
  if (m_dwMainBytes != 4096 || m_dwSpareBytes != 224) {
    rtos::dbgprintf("BBM Skip_MX51 only support device with 4096 + 224 bytes page size.\n");
    Raise(40, __LINE__, _BBFileName, nullptr);
  }
  DpsAreasCheck();
  DpsMapsAlloc();
  // The reserve D - X - 4 .. D - 5 out, the boot area in; every other block as the host has it.
  for (u32 b = FirstAfterImage(); b < BootFirst(); ++b) m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
  for (u32 b = BootFirst(); b < m_dev_blocks; ++b) m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, true);
  m_flashapi_p->BlockEnableCommit();
  m_bVLIncompatible = true;  // the boot and BADT pages are per socket
  if (!DpsLoad()) {
    m_flashapi_p->EvtLogPost("Wrong DPS Signature in data file");
    rtos::dbgprintf("Wrong DPS Signature.\n");
    Raise(40, __LINE__, _BBFileName, nullptr);
  }
  DpsEntriesRead();
  m_dwBADTBlock = BB_NO_BLOCK;
  for (u32 j = 1; j < DpsRecord::kEntries; ++j) {
    if (m_DPSEntries[j].block == 0 && m_DPSEntries[j - 1].block != 0) {
      m_dwBADTBlock = m_DPSEntries[j - 1].block;
      m_dwBADTEntry = j - 1;
    }
  }
  if (m_dwBADTBlock != BB_NO_BLOCK) {
    // The BADT page is an image-area page: in the reserve or the boot area it would never be
    // written (the boot area's first pages are the record's).
    if (m_dwBADTBlock >= FirstAfterImage()) {
      char msg[120];
      std::snprintf(msg, sizeof msg, "BADT block %u lies beyond the image area (blocks 0 to %u)",
                    static_cast<unsigned>(m_dwBADTBlock), static_cast<unsigned>(FirstAfterImage() - 1));
      Raise(553, __LINE__, _BBFileName, msg);
    }
    u8* head = m_BADTHead;
    if (m_flashapi_p->ImageBufGet(static_cast<u64>(m_dwBlockBytes) * m_dwBADTBlock, &head, 4) < 4)
      Raise(552, __LINE__, _BBFileName, "ImageBufGet Failed");
    if (head != m_BADTHead) std::memcpy(m_BADTHead, head, 4);
  }
  if (m_SpecialBBmark_p == nullptr) SpecialMarkBuild();
  m_PageBuf_p.Allocate(*this, 1, BB_PAGES_FROM_HOST, _BBFileName, __LINE__, "No Enough memory allocated\n");
}

bool BBMgr_Skip_MX51::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  const u32 shift = DpsRecord::kShift538;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    DpsMapBuild(s);
    u8* copy = DpsRecordPatch(s);
    std::memcpy(copy + DpsRecord::kSettingsAt, kBootSettings, sizeof kBootSettings);
    DpsRecord::Put(copy, DpsRecord::kSettingsA, shift, 1);
    DpsRecord::Put(copy, DpsRecord::kSettingsB, shift, 1);
    // The record names the block the BADT page is on, also through a free entry.
    if (m_dwBADTBlock != BB_NO_BLOCK)
      DpsRecord::Put(copy, DpsRecord::EntryBlockAt(m_dwBADTEntry), shift, m_dwBlockMap[s][m_dwBADTBlock]);
    for (u32 n = 0; n < 2; ++n) ECC_Skip_MX51_14BYTE(copy + n * kSector, copy + n * kSector + kCovered);
  }
  // A BADT page whose signature is wrong fails the sockets that would get a list in it.
  if (m_dwBADTBlock == BB_NO_BLOCK) return false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (!SocketActive(s) || m_bad_blk_listed[s] == 0) continue;
    for (u32 i = 0; i < 4; ++i) {
      if (m_BADTHead[i] == kBADT[i]) continue;
      if (SocketFailPost(s, "BBT Signature is not correct in SKT%u",
                         static_cast<unsigned>(SocketNumChange(static_cast<u32>(s) + 1))))
        return true;
    }
  }
  return false;
}

void BBMgr_Skip_MX51::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
  if (DpsBootPage(blk, page, kCopyPages, mode, data)) return;
  ImagePageGet(blk, page, mode, data, info, __LINE__, _BBFileName);
  if (blk != m_dwBADTBlock || page != 0) return;
  const u8* image = data[0];
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    u8* buf = m_PageBuf_p.Page(0, s);
    std::memcpy(buf, image, m_page_sz_bytes);
    const u32 n = m_bad_blk_listed[s];
    if (n == 0 || !SocketActive(s)) continue;
    put_le32(buf + 4, n);
    for (u32 i = 0; i < n && kListAt + 4 * i + 4 <= kCovered; ++i) put_le32(buf + kListAt + 4 * i, m_bad_blk_table_p[s][i].blk_num);
    ECC_Skip_MX51_14BYTE(buf, buf + kCovered);
  }
  m_PageBuf_p.DataGet(0, mode, data);
}
