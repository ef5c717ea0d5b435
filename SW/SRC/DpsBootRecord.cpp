/*
 * Maps image blocks to each socket's physical blocks and keeps a patched copy of the boot record
 * per socket. DpsLoad must come first, since it sets the work space that DpsEntriesRead parses.
 * DpsMapsAlloc precedes DpsMapBuild, and DpsRecordPatch needs both the entries and the finished
 * map. After that, BlockNumTranslate and DpsBootPage answer from the stored maps and copies.
 */
#include "DpsBootRecord.h"

#include <cstdio>
#include <cstring>

#include "byteorder.h"

namespace DpsRecord {

// With shift 16, entry 8's block field at 488 is read in place, while entry 9's at 536 is read at
// 552.
u32 Get(const u8* page, u32 record_offset, u32 shift) { return get_le32(page + PageOffset(record_offset, shift)); }

void Put(u8* page, u32 record_offset, u32 shift, u32 value) { put_le32(page + PageOffset(record_offset, shift), value); }

bool SignatureOk(const u8* page) { return get_le32(page) == kSignature; }

}  // namespace DpsRecord

BBDpsBootSkip::BBDpsBootSkip(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS) {
  m_dwMainBytes = m_mainarea_sz_bytes;
  m_dwSpareBytes = m_spare_sz_bytes;
  m_dwPageBytes = m_page_sz_bytes;
  m_dwBlockBytes = m_dwPageBytes * m_pages_per_blk;
}

BBDpsBootSkip::~BBDpsBootSkip() {
  for (u32*& map : m_dwBlockMap) {
    if (map != nullptr) m_flashapi_p->MemFree(map);
    map = nullptr;
  }
}

void BBDpsBootSkip::BlockNumTranslate(u32 blk, u32* phys) {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = m_dwBlockMap[s][blk];
}

void BBDpsBootSkip::NewDevicesNotify() {
  BadBlockMgr::NewDevicesNotify();
  if (m_WorkSpace_p == nullptr) return;
  // Puts the image's own bytes back into each copy, so block numbers patched for the previous
  // devices do not linger.
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) std::memcpy(DpsCopy(s), m_WorkSpace_p, DpsLayout().slice_bytes);
}

void BBDpsBootSkip::DpsAreasCheck() const {
  // The 5 is four boot blocks and at least one image block: with 20 allowed bad blocks, 25 blocks
  // just pass. Fewer would make FirstAfterImage zero or wrap around.
  if (static_cast<u64>(m_blk_bad_max) + 5 <= m_dev_blocks) return;
  char msg[120];
  std::snprintf(msg, sizeof msg, "%u blocks hold no image area, reserve of %u blocks and boot area of 4 blocks",
                static_cast<unsigned>(m_dev_blocks), static_cast<unsigned>(m_blk_bad_max));
  Raise(553, __LINE__, DpsLayout().file, msg);
}

void BBDpsBootSkip::DpsMapsAlloc() {
  for (u32*& map : m_dwBlockMap) {
    // A map from an earlier call is kept and only refilled, so repeated calls do not leak.
    if (map == nullptr) map = static_cast<u32*>(m_flashapi_p->MemAlloc(4 * m_dev_blocks));
    if (map == nullptr) Raise(553, __LINE__, DpsLayout().file, "Out of memory");
    std::memset(map, 0xFF, 4 * static_cast<std::size_t>(m_dev_blocks));
  }
}

bool BBDpsBootSkip::DpsLoad() {
  const DPS_BOOT_LAYOUT& l = DpsLayout();
  void* space = nullptr;
  const u32 size = m_flashapi_p->WorkSpaceGet(&space);
  if (space == nullptr || size < static_cast<u64>(l.slice_bytes) * (1 + MAX_SOCKET_NUM))
    Raise(545, __LINE__, l.file, "Work Space not large enough, check Database !!!");
  m_WorkSpace_p = static_cast<u8*>(space);
  ImageReachCheck(BootFirst(), 4, "boot area", __LINE__, l.file);
  u8* buf = m_WorkSpace_p;
  const u64 offset = static_cast<u64>(m_dwBlockBytes) * BootFirst();
  if (m_flashapi_p->ImageBufGet(offset, &buf, l.slice_bytes) < l.slice_bytes)
    Raise(552, __LINE__, l.file, "ImageBufGet Failed");
  // The host may answer with a pointer of its own instead of filling slice 0; memmove also allows
  // for an overlap with the work space.
  if (buf != m_WorkSpace_p) std::memmove(m_WorkSpace_p, buf, l.slice_bytes);
  return DpsRecord::SignatureOk(m_WorkSpace_p);
}

void BBDpsBootSkip::DpsEntriesRead() {
  const DPS_BOOT_LAYOUT& l = DpsLayout();
  for (u32 j = 0; j < DpsRecord::kEntries; ++j) {
    m_DPSEntries[j].tag = DpsRecord::Get(m_WorkSpace_p, DpsRecord::EntryTagAt(j), l.shift);
    m_DPSEntries[j].block = DpsRecord::Get(m_WorkSpace_p, DpsRecord::EntryBlockAt(j), l.shift);
    // The bound matters because DpsRecordPatch uses the block as a map index; free entries are
    // never looked up, so their block may hold anything.
    if (m_DPSEntries[j].tag == DpsRecord::kFreeTag || m_DPSEntries[j].block < m_dev_blocks) continue;
    char msg[120];
    std::snprintf(msg, sizeof msg, "DPS entry %u names image block %u, beyond the device's %u blocks",
                  static_cast<unsigned>(j), static_cast<unsigned>(m_DPSEntries[j].block),
                  static_cast<unsigned>(m_dev_blocks));
    Raise(553, __LINE__, l.file, msg);
  }
}

void BBDpsBootSkip::DpsMapBuild(int s) {
  u32* map = m_dwBlockMap[s];
  std::memset(map, 0xFF, 4 * static_cast<std::size_t>(m_dev_blocks));
  // With 1024 blocks and 20 allowed bad, this fills 0 to 1003. Entry 1000 is FirstAfterImage,
  // which DpsRecordPatch needs; 1004 to 1019 keep the 0xFF fill.
  for (u32 b = 0; b < m_dev_blocks - m_blk_bad_max; ++b) {
    BBMgr_Skip::BlockNumTranslate(b, m_dwTransBuf, 0);
    map[b] = m_dwTransBuf[s];
  }
  // The four highest good blocks, highest first: the last image block's home first.
  u32 top[4];
  GoodBlocksPick(s, 0, m_dev_blocks, 4, BB_PICK_LAST, top);
  // Must follow the loop above, which runs into the boot entries when fewer than four bad blocks
  // are allowed.
  for (u32 k = 0; k < 4; ++k) map[m_dev_blocks - 1 - k] = top[k];
}

u8* BBDpsBootSkip::DpsCopy(int s) const {
  return m_WorkSpace_p + static_cast<std::size_t>(DpsLayout().slice_bytes) * static_cast<u32>(s + 1);
}

u8* BBDpsBootSkip::DpsRecordPatch(int s) {
  const DPS_BOOT_LAYOUT& l = DpsLayout();
  u8* copy = DpsCopy(s);
  // Starting from the untouched slice 0 makes patching repeatable: nothing from an earlier patch
  // survives, including codes a scheme wrote over the copy.
  std::memcpy(copy, m_WorkSpace_p, l.slice_bytes);
  const u32* map = m_dwBlockMap[s];
  DpsRecord::Put(copy, DpsRecord::kFirstBlockAt, l.shift, map[FirstAfterImage()]);
  DpsRecord::Put(copy, DpsRecord::kBadCountAt, l.shift, m_bad_blk_listed[s]);
  for (u32 j = 0; j < DpsRecord::kEntries; ++j) {
    if (m_DPSEntries[j].tag == DpsRecord::kFreeTag) continue;
    DpsRecord::Put(copy, DpsRecord::EntryBlockAt(j), l.shift, map[m_DPSEntries[j].block]);
  }
  return copy;
}

// On false, mode and data are left untouched. blk is only checked for range, so the page alone
// selects the bytes within a copy. The caller must keep pages x m_dwPageBytes within slice_bytes,
// or the pointers reach into the next socket's slice.
bool BBDpsBootSkip::DpsBootPage(u32 blk, u32 page, u32 pages, DATA_MODE_E& mode, u8** data) const {
  if (blk < BootFirst() || blk >= m_dev_blocks || page >= pages || m_WorkSpace_p == nullptr) return false;
  mode = DATA_MODE_PER_DUT;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = DpsCopy(s) + static_cast<std::size_t>(page) * m_dwPageBytes;
  return true;
}
