// Selvane Bad Block Management (identifier 118).
#include "BBMgr_SelvaneQ7_Skip.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "InterleavedSectors.h"
#include "ReedSolomon.h"
#include "Rs10Code.h"
#include "byteorder.h"
#include "rtos.h"

BB_SCHEME_REGISTER(BBMgr_SelvaneQ7_Skip, 118, "Selvane Bad Block Management", "BBMgr_SelvaneQ7_Skip");

namespace {

const char* const m_sBootDMSSSize = "Selvane_Skip: Boot and DMSS Size (in blocks)";
const char* const m_sData1Size = "Selvane_Skip: Data 1 Size (in blocks)";
const char* const m_sData2Size = "Selvane_Skip: Data 2 Size (in blocks)";
const char m_nand_nfs_id[8] = {'O', 'K', 'N', 'F', 'S', '1', 'S', '0'};  // no terminator
const char m_OKNFS_SYS_VER[] = "OKNFS_SYS_FAT_100S";                       // 19 bytes with its zero

constexpr u32 kBootLimit = 384;
constexpr u32 kData1Limit = 640;
constexpr u32 kData2Limit = 1023;
constexpr u32 kMinBlocks = 2048;
constexpr u32 kPageBytes = 2048 + 64;

// Plain-form offsets.
constexpr u32 kVersionAt = 0;
constexpr u32 kVersionAgainAt = 15872;
constexpr u32 kWordsAt = 512;
constexpr u32 kDescriptorAt[3] = {528, 692, 856};
constexpr u32 kDescriptor[3][3] = {{0x00010001, 16, 6128}, {0x00010001, 6144, 10240}, {0x00010001, 16384, 16384}};
constexpr u32 kListAt[3] = {2560, 4608, 6656};
constexpr u32 kListCountAt = 8;
constexpr u32 kListEntriesAt = 12;
constexpr u32 kListEndAt = 2040;

// Pages 0 and 1: plain bytes 2000-2003 would land on the device's mark position.
constexpr u32 kMovedFrom = 2000;
constexpr u32 kMarkPages = 2;

// The division of the Selvane RS code. Six check symbols are the remainder of M(x) x^6 by
// g(x); the shared eight-symbol division by x^2 g(x) gives that remainder times x^2, in
// its symbols 2 to 7. The tables are built once, in static storage.
const ReedSolomon::Remainder8& SelvaneDivision() {
  static const ReedSolomon::Remainder8 division = [] {
    const BinaryGaloisField field(10, CodeCaller{nullptr, "BBMgr_SelvaneQ7_Skip", __LINE__});
    // g0 .. g5 as powers of alpha.
    constexpr u32 kExponents[6] = {15, 976, 308, 603, 303, 966};
    std::array<u32, 8> g{};
    for (u32 i = 0; i < 6; ++i) g[i + 2] = field.AlphaFromIndex(kExponents[i]);
    return ReedSolomon::Remainder8(10, g, field);
  }();
  return division;
}

u8 Reverse8(u8 b) {
  u8 r = 0;
  for (int i = 0; i < 8; ++i) r = static_cast<u8>(r | (((b >> i) & 1u) << (7 - i)));
  return r;
}

void ReverseGroups(u8* p, u32 len) {
  for (u32 i = 0; i + 4 <= len; i += 4) {
    std::swap(p[i], p[i + 3]);
    std::swap(p[i + 1], p[i + 2]);
  }
}

}  // namespace

BBMgr_SelvaneQ7_Skip::~BBMgr_SelvaneQ7_Skip() {
  DtorTrace("BBMgr_SelvaneQ7_Skip: dtor\n");
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (m_SystemBlock_p[s] != nullptr) m_flashapi_p->MemFree(m_SystemBlock_p[s]);
    if (m_dwBlockMap[s] != nullptr) m_flashapi_p->MemFree(m_dwBlockMap[s]);
    m_SystemBlock_p[s] = nullptr;
    m_dwBlockMap[s] = nullptr;
  }
  // The written form goes back with m_SystemBlockImage.
}

void BBMgr_SelvaneQ7_Skip::shm_gen_ecc520(const u8* data, u8* out) {
  const ReedSolomon::Remainder8& division = SelvaneDivision();
  ReedSolomon::Remainder8::Register r = 0;
  for (u32 i = 0; i < 520; ++i) division.Step(r, static_cast<u32>(Reverse8(data[i])) << 2);
  // R0 is the coefficient of x^5, R5 that of x^0; the division holds x^(k + 2) in symbol k + 2.
  u64 bits = 0;
  for (u32 k = 0; k < 6; ++k) {
    const u32 sym = division.Symbol(r, 7 - k);
    for (u32 b = 0; b < 10; ++b) bits = bits << 1 | ((sym >> b) & 1u);
  }
  for (u32 i = 0; i < 8; ++i) out[i] = static_cast<u8>(bits >> (56 - 8 * i));
}

void BBMgr_SelvaneQ7_Skip::Initialize() {
  // The fixed areas, the system block's pages and its 2,112-byte sectors need this geometry.
  if (m_mainarea_sz_bytes != kPlainPage || m_page_sz_bytes != kPageBytes || m_dev_blocks < kMinBlocks ||
      m_pages_per_blk < kSystemPages) {
    char msg[140];
    std::snprintf(msg, sizeof msg,
                  "System block needs pages of 2048 + 64 bytes, %u pages a block and %u blocks, not %u + %u, %u, %u",
                  kSystemPages, kMinBlocks, static_cast<unsigned>(m_mainarea_sz_bytes),
                  static_cast<unsigned>(m_spare_sz_bytes), static_cast<unsigned>(m_pages_per_blk),
                  static_cast<unsigned>(m_dev_blocks));
    Raise(552, __LINE__, _BBFileName, msg);
  }
  // An area list has room for 507 entries; an area can pass over every allowed bad block.
  if (m_blk_bad_max > kListEntries) {
    char msg[120];
    std::snprintf(msg, sizeof msg, "A bad-block maximum of %u does not fit an area list (507 entries)",
                  static_cast<unsigned>(m_blk_bad_max));
    Raise(552, __LINE__, _BBFileName, msg);
  }
  m_flashapi_p->SFValueGet(m_sBootDMSSSize, &m_dwBootDMSSSize);
  m_flashapi_p->SFValueGet(m_sData1Size, &m_dwData1Size);
  m_flashapi_p->SFValueGet(m_sData2Size, &m_dwData2Size);
  if (m_dwBootDMSSSize > kBootLimit) Raise(553, __LINE__, _BBFileName, "Too many bytes in Boot and DMSS Code");
  if (m_dwData1Size > kData1Limit) Raise(553, __LINE__, _BBFileName, "Data 1 Size too large");
  if (m_dwData2Size > kData2Limit) Raise(553, __LINE__, _BBFileName, "Data 2 Size too large");

  m_dwData1StartBlock = 384;
  m_dwData2StartBlock = 1024;
  m_dwData2EndBlock = 2047;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (m_dwBlockMap[s] != nullptr) continue;
    m_dwBlockMap[s] = static_cast<u32*>(m_flashapi_p->MemAlloc(m_dev_blocks * sizeof(u32)));
    if (m_dwBlockMap[s] == nullptr) Raise(553, __LINE__, _BBFileName, "Out of memory");
    for (u32 b = 0; b < m_dev_blocks; ++b) m_dwBlockMap[s][b] = BB_NO_BLOCK;
  }

  FlashProgAPI& host = *m_flashapi_p;
  for (u32 b = m_dwBootDMSSSize; b < m_dwData1StartBlock; ++b) host.BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
  for (u32 b = m_dwData1StartBlock + m_dwData1Size; b < m_dwData2StartBlock; ++b)
    host.BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
  for (u32 b = m_dwData2StartBlock + m_dwData2Size; b < m_dwData2EndBlock; ++b)
    host.BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
  host.BlockEnableSet(BLOCK_OP_PROGRAM, 0, true);
  host.BlockEnableCommit();

  BadBlockMgr::Initialize();
  // The system block is per socket, from the scheme's own buffers.
  m_bVLIncompatible = true;
  m_SystemBlockImage.Allocate(*this, kSystemPages, BB_PAGES_FROM_HOST, _BBFileName, __LINE__, "Out of memory");
  rtos::dbgprintf("Initialize Function Out\n");
}

u32 BBMgr_SelvaneQ7_Skip::NumBlocksProgGet() { return SkipNumBlocks(); }

u32 BBMgr_SelvaneQ7_Skip::NumBlocksReadGet() { return NumBlocksProgGet(); }

bool BBMgr_SelvaneQ7_Skip::Unplaced(u32 blk) const {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    if (m_dwBlockMap[s] == nullptr || blk >= m_dev_blocks || m_dwBlockMap[s][blk] == BB_NO_BLOCK) return true;
  return false;
}

// An image block in the unused tail of an area holds nothing. Programming-type passes
// never ask for it (it is out of the selection) and asking is an error; a read of it gives
// erased bytes (PageDataGetRead), so that an image longer than the Boot area reads back.
void BBMgr_SelvaneQ7_Skip::BlockNumTranslate(u32 blk, u32* phys) {
  if (Unplaced(blk)) {
    if (m_flashapi_p->CurOpInfoGet()[0] != AlgorithmTypes::DEV_OP_READ)
      Raise(553, __LINE__, _BBFileName, "A bad block (unused) padding sector is being translated.");
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = BB_NO_BLOCK;
    return;
  }
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = m_dwBlockMap[s][blk];
}

void BBMgr_SelvaneQ7_Skip::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
  const u64 at = (static_cast<u64>(blk) * m_pages_per_blk + page) * m_page_sz_bytes;
  if (at >= static_cast<u64>(m_img_blocks) * m_pages_per_blk * m_page_sz_bytes || blk >= NumBlocksProgGet() ||
      page >= m_pages_per_blk)
    Raise(40, __LINE__, _BBFileName, nullptr);
  rtos::dbgprintf("PageDataGet Function Out BlockNum = %d, PageNum = %d\n", static_cast<int>(blk), static_cast<int>(page));
  ImagePageGet(blk, page, mode, data, info, __LINE__, _BBFileName);
  if (blk == 0 && page < kSystemPages) m_SystemBlockImage.DataGet(page, mode, data);
}

void BBMgr_SelvaneQ7_Skip::PageDataGetRead(u32 blk, u32 page, u8*& out, ImagePageInfo& info) {
  BadBlockMgr::PageDataGetRead(blk, page, out, info);
  if (out != nullptr && Unplaced(blk)) {
    std::memset(out, 0xFF, m_page_sz_bytes);
    out = nullptr;
  }
}

bool BBMgr_SelvaneQ7_Skip::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  BMPBufferGenerate();
  return false;
}

void BBMgr_SelvaneQ7_Skip::BMPBufferGenerate() {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    init_system_block(s);
    fill_q7_system_parameters(s);
    MapBlocks(s);
    gen_nand_system_block_image(s);
  }
}

void BBMgr_SelvaneQ7_Skip::init_system_block(int s) {
  if (m_SystemBlock_p[s] == nullptr) {
    m_SystemBlock_p[s] = static_cast<u8*>(m_flashapi_p->MemAlloc(kSystemBytes));
    if (m_SystemBlock_p[s] == nullptr) Raise(553, __LINE__, _BBFileName, "Out of memory");
  }
  std::memset(m_SystemBlock_p[s], 0xFF, kSystemBytes);
  for (u32 p = 0; p < kSystemPages; ++p) m_SystemBlockImage.Fill(p, s, 0xFF);
}

void BBMgr_SelvaneQ7_Skip::fill_q7_system_parameters(int s) {
  m_CurSystemBlock_p = m_SystemBlock_p[s];
  u8* b = m_CurSystemBlock_p;
  std::memcpy(b + kVersionAt, m_OKNFS_SYS_VER, sizeof m_OKNFS_SYS_VER);
  std::memcpy(b + kVersionAgainAt, m_OKNFS_SYS_VER, sizeof m_OKNFS_SYS_VER);
  put_le32(b + kWordsAt, 3);
  put_le32(b + kWordsAt + 4, 13);
  put_le32(b + kWordsAt + 8, 11);
  for (u32 a = 0; a < 3; ++a) {
    for (u32 i = 0; i < 3; ++i) put_le32(b + kDescriptorAt[a] + 4 * i, kDescriptor[a][i]);
    u8* list = b + kListAt[a];
    std::memcpy(list, m_nand_nfs_id, sizeof m_nand_nfs_id);
    put_le32(list + kListCountAt, 0);
    std::memcpy(list + kListEndAt, m_nand_nfs_id, sizeof m_nand_nfs_id);
  }
}

u32 BBMgr_SelvaneQ7_Skip::getLogicalPartion(u32 block) { return block >= 1024 ? 2 : block >= 384 ? 1 : 0; }

void BBMgr_SelvaneQ7_Skip::add_bad_block(u32 area, u32 block) {
  rtos::dbgprintf("add_bad_block drive = %d, bad_block = %d\n", static_cast<int>(area), static_cast<int>(block));
  u8* list = m_CurSystemBlock_p + kListAt[area];
  const u32 n = get_le32(list + kListCountAt);
  // Initialize held the maximum, and so every area's count, to the list's room.
  if (n >= kListEntries) return;
  put_le32(list + kListEntriesAt + 4 * n, block * 16);
  put_le32(list + kListCountAt, n + 1);
}

void BBMgr_SelvaneQ7_Skip::MapBlocks(int s) {
  rtos::dbgprintf("MapBlocks Function In Socket Count = %d\n", s);
  u32* map = m_dwBlockMap[s];
  for (u32 b = 0; b < m_dev_blocks; ++b) map[b] = BB_NO_BLOCK;
  const u32 prog = NumBlocksProgGet();
  // Per area: its first block, the image blocks it places, and the block that the next
  // physical block may not pass (0: no check).
  struct Area {
    u32 start;
    u32 count;
    u32 limit;
  };
  const Area areas[3] = {{0, m_dwBootDMSSSize, m_dwData1StartBlock},
                         {m_dwData1StartBlock, m_dwData1Size, m_dwData2StartBlock},
                         {m_dwData2StartBlock, prog > m_dwData2StartBlock ? prog - m_dwData2StartBlock : 0, 0}};
  for (const Area& a : areas) {
    // Image blocks beyond the programmed count have no place.
    const u32 count = a.start >= prog ? 0 : a.count < prog - a.start ? a.count : prog - a.start;
    if (count == 0) continue;
    SkipRegionMap(s, {a.start, m_dev_blocks, count}, map + a.start, count);
    const u32 last = map[a.start + count - 1];
    if (a.limit != 0 && (last == BB_NO_BLOCK || last + 1 > a.limit))
      Raise(553, __LINE__, _BBFileName, "Device Block in block map exceeds device FS start.");
    // The bad blocks passed over: those of the list from the area's start to its last block.
    for (u32 i = 0; i < m_bad_blk_listed[s]; ++i) {
      const u32 bad = m_bad_blk_table_p[s][i].blk_num;
      if (bad >= a.start && bad < last) add_bad_block(getLogicalPartion(a.start), bad);
    }
  }
}

void BBMgr_SelvaneQ7_Skip::gen_nand_system_block_image(int s) {
  u8 plain[kPageBytes];
  for (u32 p = 0; p < kSystemPages; ++p) {
    // The page in plain order: main bytes from the system block, spare bytes FF but, in
    // pages 0 and 1, spare bytes 0-3 (sector 0 bytes 512-515) taking main bytes 2000-2003.
    std::memcpy(plain, m_SystemBlock_p[s] + kPlainPage * p, kPlainPage);
    std::memset(plain + kPlainPage, 0xFF, kPageBytes - kPlainPage);
    if (p < kMarkPages) {
      std::memcpy(plain + kPlainPage, plain + kMovedFrom, 4);
      std::memset(plain + kMovedFrom, 0xFF, 4);
    }
    u8* page = m_SystemBlockImage.Page(p, s);
    Interleave::PlainToInterleaved(plain, page, kPlainPage, kPageBytes - kPlainPage, {m_flashapi_p, _BBFileName, __LINE__});
    for (u32 k = 0; k < kPageBytes / Interleave::kSectorBytes; ++k) {
      u8* sector = page + Interleave::kSectorBytes * k;
      ReverseGroups(sector, 520);
      shm_gen_ecc520(sector, sector + 520);
    }
    m_SystemBlockImage.Finish(p, s, nullptr, 0);
  }
}
