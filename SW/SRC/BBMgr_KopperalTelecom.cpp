// KOPPERAL (identifier 218).
#include "BBMgr_KopperalTelecom.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "BadBlockMgr_Ecc.h"
#include "byteorder.h"
#include "rtos.h"

BB_SCHEME_REGISTER(BBMgrKOPPERAL, 218, "KOPPERAL", "BBMgr_KopperalTelecom");

namespace {

constexpr u32 kEccAt = 6;       // spare bytes 6-8: the code of main bytes 0-511
constexpr u32 kCodedBytes = 512;

}  // namespace

BBMgrKOPPERAL::~BBMgrKOPPERAL() {
  DtorTrace("BBMgrKOPPERAL: dtor\n");
  for (u32*& map : dwBlockMap) {
    if (map != nullptr) m_flashapi_p->MemFree(map);
    map = nullptr;
  }
}

void BBMgrKOPPERAL::Calculate_ECC(const u8* data, u8* ecc) { BadBlockMgrEcc::EccGen3(data, true, ecc); }

void BBMgrKOPPERAL::SetSpareAreaValues(const u8* data, u8* spare) { Calculate_ECC(data, spare + kEccAt); }

void BBMgrKOPPERAL::Initialize() {
  // The table pages are the scheme's own, per socket.
  m_bVLIncompatible = true;
  const u32 d = m_dev_blocks;
  m_reserve_blocks = 20 * (d / 1024);
  m_usRBAStart = d - m_reserve_blocks - 2;
  m_user_start = 0;
  m_table_blk[0] = d - 2;
  m_table_blk[1] = d - 1;
  rtos::dbgprintf("%d , %d \n", static_cast<int>(d - 2), static_cast<int>(d - 1));
  char line[96];
  std::snprintf(line, sizeof line, "Device Total Blocks=%d, Reserved Area Blocks = %d", static_cast<int>(d),
                static_cast<int>(m_reserve_blocks));
  m_flashapi_p->EvtLogPost(line);
  std::snprintf(line, sizeof line, "User Block Start=%d", static_cast<int>(m_user_start));
  m_flashapi_p->EvtLogPost(line);
  if (m_img_blocks > d) Raise(553, __LINE__, _BBFileName, "Image blks exceed device blks");
  if (m_blk_bad_max > m_reserve_blocks) m_blk_bad_max = m_reserve_blocks;
  BadBlockMgr::Initialize();

  for (u32*& map : dwBlockMap) {
    if (map == nullptr) map = static_cast<u32*>(m_flashapi_p->MemAlloc(d * sizeof(u32)));
    if (map == nullptr) Raise(553, __LINE__, _BBFileName, "Out of memory");
    std::memset(map, 0xFF, d * sizeof(u32));
  }
  m_table.Allocate(*this, 1, BB_PAGES_FROM_HOST, _BBFileName, __LINE__, "Out of memory");

  // The table page holds the header and four bytes per allowed bad block in its main area,
  // the code of its first 512 main bytes in its spare bytes 6-8.
  if (m_mainarea_sz_bytes < kCodedBytes || m_spare_sz_bytes < kEccAt + 3 ||
      4 + 4 * static_cast<u64>(m_blk_bad_max) > m_mainarea_sz_bytes) {
    char msg[120];
    std::snprintf(msg, sizeof msg, "Bad block table page does not fit a page of %u main and %u spare bytes",
                  static_cast<unsigned>(m_mainarea_sz_bytes), static_cast<unsigned>(m_spare_sz_bytes));
    Raise(552, __LINE__, _BBFileName, msg);
  }
  // The table blocks are the image's last two blocks.
  ImageReachCheck(d - 2, 2, "table blocks", __LINE__, _BBFileName);

  for (u32 b : m_table_blk) {
    m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, true);
    rtos::dbgprintf("%d devices set enabled for BBT program\n", static_cast<int>(b));
  }
  m_flashapi_p->BlockEnableCommit();
  for (u32 b = m_usRBAStart; b < d - 2; ++b) m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
  m_flashapi_p->BlockEnableCommit();
}

u32 BBMgrKOPPERAL::NumBlocksProgGet() { return m_dev_blocks; }

u32 BBMgrKOPPERAL::NumBlocksReadGet() { return m_dev_blocks; }

void BBMgrKOPPERAL::BlockNumTranslate(u32 blk, u32* phys) {
  if (blk >= m_dev_blocks) Raise(40, __LINE__, _BBFileName, nullptr);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = dwBlockMap[s][blk];
}

bool BBMgrKOPPERAL::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  const bool stop = MapBlocks();
  BMPBufferGenerate();
  return stop;
}

bool BBMgrKOPPERAL::MapBlocks() {
  const u32 d = m_dev_blocks;
  rtos::dbgprintf("MapBlocks()\n");
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    rtos::dbgprintf("BadBlockNum[%d] = %d\n", s, static_cast<int>(m_bad_blk_listed[s]));
  rtos::dbgprintf("m_usRBAStart#%d\n", static_cast<int>(m_usRBAStart));
  bool stop = false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    BadBlkTable* list = m_bad_blk_table_p[s];
    const u32 listed = m_bad_blk_listed[s];
    const int skt = static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1));
    const auto bad = [&](u32 b) { return BBListedIn(list, listed, b, b + 1) != 0; };
    m_stBadBlkInfo[s].marker = kMarker;
    u32 top = d - 3;
    u32 count = 0;
    u32 unplaced = BB_NO_BLOCK;  // the first user block the reserve could not take
    for (u32 i = 0; i < listed; ++i) {
      const u32 b = list[i].blk_num;
      // A reserve or table block gets no replacement; it stands for itself, never for
      // block 0.
      list[i].repl_blk_num = b;
      if (b > m_usRBAStart) continue;
      // Reserve blocks above the reserve's first one are used; the bad ones are passed
      // over and counted.
      while (top > m_usRBAStart && bad(top)) {
        --top;
        ++count;
      }
      if (top <= m_usRBAStart) {
        if (unplaced == BB_NO_BLOCK) unplaced = b;
        continue;
      }
      list[i].repl_blk_num = top;
      rtos::dbgprintf("Skt#%d: fill a Replace Block of Invalid Block:: InvalidBlock#%d, RelocatedBlock#%d\n", skt,
                      static_cast<int>(b), static_cast<int>(top));
      --top;
      ++count;
    }
    m_stBadBlkInfo[s].dwBadBlkCnt = static_cast<u16>(count);
    rtos::dbgprintf("dwBadBlkCnt : %4X \n", static_cast<unsigned>(count));
    rtos::dbgprintf("m_stBadBlkInfo[skt].dwBadBlkCnt : %4X (%4X)\n", static_cast<unsigned>(SwapEndian(static_cast<u16>(count))),
                    static_cast<unsigned>(listed));

    u32* map = dwBlockMap[s];
    for (u32 b = 0; b < d; ++b) map[b] = b;
    for (u32 i = 0; i < listed; ++i) {
      const BadBlkTable& e = list[i];
      if (e.blk_num >= d || e.repl_blk_num == e.blk_num) continue;
      map[e.blk_num] = e.repl_blk_num;
      rtos::dbgprintf("Skt#%d: Rererved alloc Blk#%d to Blk#%d\n", skt, static_cast<int>(e.blk_num),
                      static_cast<int>(e.repl_blk_num));
    }
    rtos::dbgprintf("fill a dwBlockMap End\n");
    rtos::dbgprintf("dwDeviceBlk : %d\n", static_cast<int>(d - 2));
    for (u32 b : m_table_blk) map[b] = b;

    // A socket failed before is not reported again; one report per socket.
    if (!SocketActive(s)) continue;
    // The reserve ran out: a bad block left without replacement would take another
    // block's data.
    if (unplaced != BB_NO_BLOCK) {
      if (SocketFailPost(s, "Not enough reserved blocks to replace bad block %d on DUT%d \n", static_cast<int>(unplaced),
                         skt))
        stop = true;
      continue;
    }
    for (u32 b : m_table_blk) {
      if (!bad(b)) continue;
      if (SocketFailPost(s, "Not enough blocks for bad block table area %d on DUT%d \n", static_cast<int>(b), skt))
        stop = true;
      break;
    }
  }

  rtos::dbgprintf("============Bad Block ReAlocate Debug Log============\n");
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    rtos::dbgprintf("SOCKET = %d\n", static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)));
    for (u32 b = 0; b < d; ++b)
      if (dwBlockMap[s][b] != b) rtos::dbgprintf("Log Block#%d\t Phy Block#%d\n", static_cast<int>(b), static_cast<int>(dwBlockMap[s][b]));
    rtos::dbgprintf("-------------------------\n");
  }
  rtos::dbgprintf("============Bad Block ReAlocate Debug Log============\n");
  return stop;
}

void BBMgrKOPPERAL::BMPBufferGenerate() {
  rtos::dbgprintf("BBMgrRBA4TRESSIL::BMPBufferGenerate()\n");
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    m_table.Fill(0, s, 0xFF);
    u8* page = m_table.Page(0, s);
    // Marker high byte first, then the count and the entries little-endian.
    page[0] = static_cast<u8>(m_stBadBlkInfo[s].marker >> 8);
    page[1] = static_cast<u8>(m_stBadBlkInfo[s].marker);
    put_le16(page + 2, m_stBadBlkInfo[s].dwBadBlkCnt);
    rtos::dbgprintf("BBMgrRBA4TRESSIL::Make BadBlock Table Data\n");
    u32 at = 4;
    for (u32 i = 0; i < m_bad_blk_listed[s]; ++i) {
      const BadBlkTable& e = m_bad_blk_table_p[s][i];
      if (e.blk_num >= m_table_blk[0]) continue;
      put_le16(page + at, static_cast<u16>(e.blk_num));
      put_le16(page + at + 2, static_cast<u16>(e.repl_blk_num));
      at += 4;
    }
    // The 64-byte spare image goes where the device's spare area is, as far as it reaches.
    u8 spare[kSpareImageBytes];
    std::memset(spare, 0xFF, sizeof spare);
    SetSpareAreaValues(page, spare);
    std::memcpy(page + m_mainarea_sz_bytes, spare, std::min<u32>(kSpareImageBytes, m_spare_sz_bytes));

    rtos::dbgprintf("=========== Bad Block Information Page View ===================\n");
    for (u32 l = 0; l < 10; ++l) {
      rtos::dbgprintf("0x%8Xh : ", static_cast<unsigned>(16 * l));
      for (u32 j = 0; j < 16; ++j) rtos::dbgprintf("%3X ", static_cast<unsigned>(page[16 * l + j]));
      rtos::dbgprintf("\n");
    }
    rtos::dbgprintf("=========== Bad Block Information Spare View ===================\n");
    for (u32 l = 0; l < 4; ++l) {
      for (u32 j = 0; j < 16; ++j) rtos::dbgprintf("%3X", static_cast<unsigned>(spare[16 * l + j]));
      rtos::dbgprintf("\n");
    }
    rtos::dbgprintf("================================================================\n");
    // The byte-order rule of generated pages: a 16-bit device holds the same words
    // whatever byte order the host uses for image words.
    GeneratedPageOrder(page, m_page_sz_bytes);
  }
}

void BBMgrKOPPERAL::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
  BadBlockMgr::PageDataGet(blk, page, mode, data, info);
  if (page != 0 || (blk != m_table_blk[0] && blk != m_table_blk[1])) return;
  rtos::dbgprintf("Map Block = %d\n", static_cast<int>(blk));
  m_table.DataGet(0, mode, data);
}

// The reserve's image blocks hold nothing of the image (they are out of the program
// selection, and the device holds replaced blocks' data there): nothing is read for them,
// so they read back erased.
void BBMgrKOPPERAL::PageDataGetRead(u32 blk, u32 page, u8*& out, ImagePageInfo& info) {
  if (blk >= m_usRBAStart && blk < m_table_blk[0]) {
    out = nullptr;
    return;
  }
  BadBlockMgr::PageDataGetRead(blk, page, out, info);
}
