// Multi-partition scheme with NFC and a Linux bad-block table (identifier 160).
#include "BBMgr_NFC_GMPF_LinBBT.h"

#include <cstdio>
#include <cstring>

#include "NfcReedSolomon.h"
#include "TwoBitBbtPage.h"
#include "TwoBitPairs.h"
#include "rtos.h"

BB_SCHEME_REGISTER(BBMgr_NFC_GMPF_LinBBT, 160, "Multi-Partition w NFC an BBT", "BBMgr_NFC_GMPF_LinBBT");

// The table is built with the object, so that every geometry it judges is known at set-up.
BBMgr_NFC_GMPF_LinBBT::BBMgr_NFC_GMPF_LinBBT(BB_SCHEME_CTOR_PARAMS) : BBQmpModel(BB_SCHEME_CTOR_ARGS) {
  if (m_dev_word_size != 1 && m_dev_word_size != 2)
    BBRaise(*this, 553, __LINE__, _BBFileName, "device data width specified niether 16 nor 8!?");
  m_SpecialBBmark_p = BBMarkTableAlloc(*this, BB_NFC_MARK_ENTRIES, _BBFileName);
  BBNfcMarkTableFill(*this, m_SpecialBBmark_p, _BBFileName);
}

// The maps and the table go back with the model.
BBMgr_NFC_GMPF_LinBBT::~BBMgr_NFC_GMPF_LinBBT() {
  DtorTrace("BBMgr_NFC_GMPF_LinBBT: dtor\n");
  for (u8*& page : m_BBTPage_p) BBHostFree(*this, page);
}

// The model's set-up; then the mark table's positions against the spare area, and the table
// page against the main area: on a main area of 512 bytes the pattern and the check bytes
// would be spare bytes 0 to 15, where the marks are judged.
void BBMgr_NFC_GMPF_LinBBT::Initialize() {
  QmpInitialize(kQmpRule);
  BBMarkTableSpareCheck(*this, m_SpecialBBmark_p, BB_NFC_MARK_ENTRIES, _BBFileName);
  if (m_mainarea_sz_bytes < kPageBytesUsed) {
    char msg[120];
    std::snprintf(msg, sizeof msg, "Linux table page needs a main area of %u bytes (this one: %u)",
                  static_cast<unsigned>(kPageBytesUsed), static_cast<unsigned>(m_mainarea_sz_bytes));
    BBRaise(*this, 552, __LINE__, _BBFileName, msg);
  }
  m_dwBBTBlock = m_dev_blocks;
  for (u32 p = 0; p < kPartitions; ++p)
    if (IsPartitionUsed(p)) m_dwBBTBlock = m_dwPartitionStart[p];
  if (m_dwBBTBlock == m_dwPartitionStart[0]) m_dwBBTBlock = m_dev_blocks;
  for (u8*& page : m_BBTPage_p) {
    if (page == nullptr) page = static_cast<u8*>(m_flashapi_p->MemAlloc(m_page_sz_bytes));
    if (page == nullptr) BBRaise(*this, 553, __LINE__, _BBFileName, "No Enough memory allocated\n");
  }
}

void BBMgr_NFC_GMPF_LinBBT::BlockNumTranslate(u32 blk, u32* phys) { BlockNumTranslate(blk, phys, 0); }

// The socket maps. A block no partition maps (a gap, a reserve walk that left the device)
// answers no block: the engine leaves it out, and a read gives erased bytes for it.
void BBMgr_NFC_GMPF_LinBBT::BlockNumTranslate(u32 blk, u32* phys, u32 start) {
  if (blk >= m_dev_blocks) BBRaise(*this, 40, __LINE__, _BBFileName, nullptr);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = m_dwBlockMap[s][blk];
}

void BBMgr_NFC_GMPF_LinBBT::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
  if (blk >= NumBlocksProgGet() || page >= m_pages_per_blk) BBRaise(*this, 40, __LINE__, _BBFileName, nullptr);
  BadBlockMgr::PageDataGet(blk, page, mode, data, info);
  if (blk < m_dwBBTBlock || page != 0) return;
  rtos::dbgprintf("\n Location of BBT is Block# %d; page %d\n", static_cast<int>(blk), static_cast<int>(page));
  mode = DATA_MODE_PER_DUT;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_BBTPage_p[s];
}

// Image blocks that are no partition's data hold nothing of the image on the device: they
// read back erased.
void BBMgr_NFC_GMPF_LinBBT::PageDataGetRead(u32 blk, u32 page, u8*& out, ImagePageInfo& info) {
  if (!Partitions().holds_data(blk)) {
    out = nullptr;
    return;
  }
  BadBlockMgr::PageDataGetRead(blk, page, out, info);
}

// The framework's rules; per socket still in the job the table page, or the failure of a
// socket whose list the table cannot hold; then the maps. True as soon as the host answers
// that the job ends.
bool BBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify() {
  rtos::dbgprintf("\nBBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify()\n");
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  rtos::dbgprintf("\nBBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify(); Build BBT\n");
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    const u32 host_socket = SocketNumChange(static_cast<u32>(s) + 1);
    if (SocketActive(s) && m_bad_blk_listed[s] > m_blk_bad_max) {
      char line[96];
      std::snprintf(line, sizeof line, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                    static_cast<int>(m_bad_blk_listed[s]), static_cast<int>(host_socket), static_cast<int>(m_blk_bad_max));
      if (SocketFailPost(s, "%s", line)) return true;
      continue;
    }
    if (!TablePageBuild(s) && SocketActive(s)) {
      if (SocketFailPost(s, "Bad block beyond block %d has no place in the table page on DUT%d \n",
                         static_cast<int>(kTableBlocks - 1), static_cast<int>(host_socket)))
        return true;
    }
  }
  rtos::dbgprintf("\nCall:  BBMgr_NFC_GMPF_LinBBT::MapBlocks()\n");
  return MapBlocks();
}

bool BBMgr_NFC_GMPF_LinBBT::TablePageBuild(int s) {
  u8* page = m_BBTPage_p[s];
  if (page == nullptr) return true;  // no set-up yet
  std::memset(page, 0xFF, m_page_sz_bytes);
  const bool x8 = m_dev_word_size == 1;
  for (u32 k = 0; k < 4; ++k) page[kPatternAt + (x8 ? k : k ^ 1)] = BbtPage::kMainPattern[k];
  page[kPatternAt + (x8 ? 4 : 5)] = BbtPage::kVersion;
  bool held = true;
  const BadBlkTable* list = m_bad_blk_table_p[s];
  for (u32 i = 0; i < m_bad_blk_listed[s]; ++i) {
    if (list[i].blk_num < kTableBlocks)
      TwoBitPairs::MarkBad(page, TwoBitPairs::Flat(), list[i].blk_num);
    else
      held = false;
  }
  NfcReedSolomon::ComputeNFC_ECC_IMX35(page, page + kCheckAt, 0);
  rtos::dbgprintf("\n ECC for Socket# %d: ", static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)));
  for (u32 k = 0; k < BbtPage::kCheckBytes; ++k) rtos::dbgprintf("%02X ", page[kCheckAt + k]);
  return held;
}

bool BBMgr_NFC_GMPF_LinBBT::FillBadBlocksWithZeros() { return true; }

bool BBMgr_NFC_GMPF_LinBBT::HasSpecialBBmark() { return m_SpecialBBmark_p != nullptr; }
