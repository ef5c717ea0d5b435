// DPS skip scheme (identifier 84).
#include "BBMgr_Skip_DPS.h"

#include <cstdio>
#include <cstring>

#include "DpsBootRecord.h"
#include "Imx31NfcHamming.h"
#include "InterleavedSectors.h"

BB_SCHEME_REGISTER(BBMgr_Skip_DPS, 84, "Skip with DPS", "BBMgr_Skip_DPS");

namespace {

constexpr u32 kShift = DpsRecord::kShift528;
constexpr u32 kMarkEntries = 56;
constexpr u32 kMarkEnd = 54;
constexpr u32 kLastEntry = 15;

}  // namespace

BBMgr_Skip_DPS::~BBMgr_Skip_DPS() {
  DtorTrace("BBMgr_Skip_DPS: dtor\n");
  SpecialBBmarkFree(m_SpecialBBmark_p);
}

u32 BBMgr_Skip_DPS::make_ecc_256word(const u8* data) { return Imx31Hamming::make_ecc_512byte(data); }

void BBMgr_Skip_DPS::Initialize() {
  BadBlockMgr::Initialize();
  if (m_SpecialBBmark_p == nullptr) {
    if (m_data_width != 8) Raise(553, __LINE__, _BBFileName, "device data width specified niether 16 nor 8!?");
    // Spare byte 0 and spare byte 5 of the last 528-byte sector: erased means good.
    m_SpecialBBmark_p = SpecialBBmarkNew(kMarkEntries, kMarkEnd, __LINE__, _BBFileName);
    m_SpecialBBmark_p[0] = BB_SPMARK_LOW_GOOD;
    m_SpecialBBmark_p[53] = BB_SPMARK_LOW_GOOD;
  }
  // The record's sectors and entry offsets are those of a 2048 + 64-byte page.
  if (m_page_sz_bytes != Interleave::kInPlacePage) {
    char msg[120];
    std::snprintf(msg, sizeof msg, "Pages of %u + %u bytes do not hold the DPS record's 2048 + 64-byte page",
                  static_cast<unsigned>(m_mainarea_sz_bytes), static_cast<unsigned>(m_spare_sz_bytes));
    Raise(552, __LINE__, _BBFileName, msg);
  }
  const u32 p = NumBlocksProgGet();
  if (p < 4) {
    char msg[120];
    std::snprintf(msg, sizeof msg, "%u programmed blocks hold no boot area of 4 blocks", static_cast<unsigned>(p));
    Raise(553, __LINE__, _BBFileName, msg);
  }
  ImageReachCheck(p - 4, 4, "boot area", __LINE__, _BBFileName);
  m_PageBuf_p.Allocate(*this, 1, BB_PAGES_FROM_HOST, _BBFileName, __LINE__, "Allocation of DPS Failed.");
  m_bVLIncompatible = true;  // page 0 of the boot blocks is patched per socket
}

void BBMgr_Skip_DPS::BlockNumTranslate(u32 blk, u32* phys, u32 start) {
  const u32 p = NumBlocksProgGet();
  if (blk < p - 4) {
    SkipTranslate(blk, phys, start, true, __LINE__, _BBFileName);
    return;
  }
  if (blk >= p) Raise(40, __LINE__, _BBFileName, nullptr);
  // The t-th highest good block, t = 1 for the last programmed block.
  const u32 t = p - blk;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    u32 top[4];
    GoodBlocksPick(s, 0, m_dev_blocks, t, BB_PICK_LAST, top);
    phys[s] = top[t - 1];
    if (phys[s] >= m_dev_blocks) Raise(40, __LINE__, _BBFileName, nullptr);
  }
}

u32 BBMgr_Skip_DPS::RecordPatch(int s, u8* page) const {
  const BadBlkTable* list = m_bad_blk_table_p[s];
  const u32 listed = m_bad_blk_listed[s];
  u32 moved_out = 0;
  const auto note = [&](u32 offset, u32 before, u32 after) {
    if (moved_out == 0 && before < m_dev_blocks && after >= m_dev_blocks) moved_out = offset;
  };

  const u32 first = DpsRecord::Get(page, DpsRecord::kFirstBlockAt, kShift);
  const u32 moved = first < m_dev_blocks ? BBSkipWalk(list, listed, first, 0) : first;
  note(DpsRecord::kFirstBlockAt, first, moved);
  DpsRecord::Put(page, DpsRecord::kFirstBlockAt, kShift, moved);
  DpsRecord::Put(page, DpsRecord::kBadCountAt, kShift, listed);

  // Entries 0 .. n - 1: n ends the first run of rising block numbers (14 when it never ends).
  u32 v[DpsRecord::kEntries];
  for (u32 j = 0; j < DpsRecord::kEntries; ++j) v[j] = DpsRecord::Get(page, DpsRecord::EntryBlockAt(j), kShift);
  u32 n = 14;
  for (u32 j = 1; j < 15; ++j) {
    if (v[j] <= v[j - 1]) {
      n = j;
      break;
    }
  }
  // A value beyond the device names no block; raising it would only wrap 0xFFFFFFFF onto
  // block 0, so it stays as the image holds it.
  for (u32 j = 0; j < n; ++j) {
    if (v[j] >= m_dev_blocks) continue;
    u32 r = v[j];
    for (u32 i = 0; i < listed; ++i)
      if (r >= list[i].blk_num) ++r;
    note(DpsRecord::EntryBlockAt(j), v[j], r);
    DpsRecord::Put(page, DpsRecord::EntryBlockAt(j), kShift, r);
  }
  // Entry 15, lowered past each bad block at or above it, from the highest down.
  u32 r = v[kLastEntry];
  for (u32 i = listed; i-- > 0;)
    if (list[i].blk_num >= r) --r;
  note(DpsRecord::EntryBlockAt(kLastEntry), v[kLastEntry], r);
  DpsRecord::Put(page, DpsRecord::EntryBlockAt(kLastEntry), kShift, r);

  for (u32 k = 0; k < 4; ++k) {
    u8* sector = page + k * Interleave::kSectorBytes;
    const u32 ecc = make_ecc_256word(sector);
    sector[518] = static_cast<u8>(ecc);
    sector[519] = static_cast<u8>(ecc >> 8);
    sector[520] = static_cast<u8>(ecc >> 16);
  }
  return moved_out;
}

// A record field that the socket's translation moves from a block of the device to beyond
// it would send the boot ROM past the device: the socket fails at power-up.
bool BBMgr_Skip_DPS::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  const u32 p = NumBlocksProgGet();
  const u64 block_bytes = static_cast<u64>(m_pages_per_blk) * m_page_sz_bytes;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (!SocketActive(s)) continue;
    for (u32 blk = p - 4; blk < p; ++blk) {
      u8* page = m_PageBuf_p.Page(0, s);
      if (m_flashapi_p->ImageBufGet(block_bytes * blk, &page, m_page_sz_bytes) < m_page_sz_bytes)
        Raise(552, __LINE__, _BBFileName, "ImageBufGet Failed");
      if (page != m_PageBuf_p.Page(0, s)) std::memmove(m_PageBuf_p.Page(0, s), page, m_page_sz_bytes);
      const u32 out = RecordPatch(s, m_PageBuf_p.Page(0, s));
      if (out == 0) continue;
      if (SocketFailPost(s, "DPS record of image block %u: offset %u moves beyond the device on Skt%u",
                         static_cast<unsigned>(blk), static_cast<unsigned>(out),
                         static_cast<unsigned>(SocketNumChange(static_cast<u32>(s) + 1))))
        return true;
      break;
    }
  }
  return false;
}

void BBMgr_Skip_DPS::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
  ImagePageGet(blk, page, mode, data, info, __LINE__, _BBFileName);
  if (blk < NumBlocksProgGet() - 4 || page != 0) return;
  const u8* image = data[0];
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    u8* copy = m_PageBuf_p.Page(0, s);
    std::memcpy(copy, image, m_page_sz_bytes);
    RecordPatch(s, copy);
  }
  m_PageBuf_p.DataGet(0, mode, data);
}
