// Multiple partition scheme for U-Boot (identifier 184).
#include "BBMgr_MPF_Uboot.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "CodeCaller.h"
#include "InterleavedSectors.h"
#include "NfcReedSolomon.h"
#include "TwoBitBbtPage.h"
#include "TwoBitPairs.h"
#include "rtos.h"

// Places partition data through the generic scheme and makes up the content of the last two device
// blocks itself. The constructor takes every buffer, and Initialize refuses devices and layouts
// the table cannot serve. The mark hooks collect one socket mask per block in m_BadBlockInfo_p,
// which BB_GetBadBlockInfo hands out. Table pages are built from the per-socket bad block lists
// instead, so those must be filled before PageDataGet is asked for a table block. Each request
// builds the plain page, adds check bytes and then interleaves it.
BB_SCHEME_REGISTER(BBMgr_MPF_Uboot, 184, "Multiple Partition Uboot", "BBMgr_MPF_Uboot");

namespace {

constexpr u8 kVersion = 0x01;

}  // namespace

BBMgr_MPF_Uboot::BBMgr_MPF_Uboot(BB_SCHEME_CTOR_PARAMS) : BBMgr_GenericMPF(BB_SCHEME_CTOR_ARGS) {
  const u32 bytes = m_page_sz_bytes;
  const auto take = [](u32 n) { return rtos::heap_alloc(n); };
  m_BlankPage_p = static_cast<u8*>(take(bytes));
  m_BBTablePage_p = static_cast<u8**>(take(MAX_SOCKET_NUM * sizeof(u8*)));
  if (m_BBTablePage_p != nullptr) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) m_BBTablePage_p[s] = static_cast<u8*>(take(bytes));
  }
  m_BBMarkCompData_p = static_cast<u16*>(take(bytes * sizeof(u16)));
  m_BBMarkCompMask_p = static_cast<u16*>(take(bytes * sizeof(u16)));
  m_BadBlockInfo_p = static_cast<u8*>(take(m_dev_blocks));
  // The pointer array is tested before its entries: when it is null, missing is already true and
  // the loop below never reads it.
  bool missing = m_BlankPage_p == nullptr || m_BBTablePage_p == nullptr || m_BBMarkCompData_p == nullptr ||
                 m_BBMarkCompMask_p == nullptr || m_BadBlockInfo_p == nullptr;
  for (int s = 0; !missing && s < MAX_SOCKET_NUM; ++s) missing = m_BBTablePage_p[s] == nullptr;
  if (missing) {
    // The destructor does not run for an object whose constructor raised.
    Release();
    BBRaise(*this, 553, __LINE__, _BBFileName, "Not Enough Available memory.");
  }
  std::memset(m_BlankPage_p, 0xFF, bytes);
  // Set mask bits are not compared: only the mark bytes are, against 00.
  std::fill(m_BBMarkCompData_p, m_BBMarkCompData_p + bytes, u16{0x00FF});
  std::fill(m_BBMarkCompMask_p, m_BBMarkCompMask_p + bytes, u16{0x00FF});
  // This runs before Initialize refuses other page sizes, so a mark offset past the end of a
  // smaller page must be left out.
  for (u32 at : kMarkBytes) {
    if (at >= bytes) continue;
    m_BBMarkCompData_p[at] = 0;
    m_BBMarkCompMask_p[at] = 0;
  }
  std::memset(m_BadBlockInfo_p, 0, m_dev_blocks);
}

BBMgr_MPF_Uboot::~BBMgr_MPF_Uboot() { Release(); }

void BBMgr_MPF_Uboot::Release() {
  // The pages go before the array that holds their addresses. Clearing the members afterwards
  // keeps a repeated call from freeing a buffer twice.
  if (m_BBTablePage_p != nullptr) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) rtos::heap_free(m_BBTablePage_p[s]);
  }
  rtos::heap_free(m_BBTablePage_p);
  rtos::heap_free(m_BlankPage_p);
  rtos::heap_free(m_BBMarkCompData_p);
  rtos::heap_free(m_BBMarkCompMask_p);
  rtos::heap_free(m_BadBlockInfo_p);
  m_BBTablePage_p = nullptr;
  m_BlankPage_p = nullptr;
  m_BBMarkCompData_p = nullptr;
  m_BBMarkCompMask_p = nullptr;
  m_BadBlockInfo_p = nullptr;
}

// The rearrangement and the mark bytes are those of a 2048 + 64-byte page, and the hooks
// compare one byte per bus word: other pages and a 16-bit bus are refused first. The table
// must hold every block's pair in the main area, and no partition's data may reach the two
// table blocks, which are always programmed.
void BBMgr_MPF_Uboot::Initialize() {
  if (m_dev_word_size != 1 || m_mainarea_sz_bytes != kMainBytes || m_spare_sz_bytes != kSpareBytes) {
    char msg[120];
    std::snprintf(msg, sizeof msg, "U-Boot tables need an 8-bit device of 2048 + 64-byte pages (this one: %u-bit, %u + %u)",
                  static_cast<unsigned>(m_data_width), static_cast<unsigned>(m_mainarea_sz_bytes),
                  static_cast<unsigned>(m_spare_sz_bytes));
    BBRaise(*this, 552, __LINE__, _BBFileName, msg);
  }
  BBMgr_GenericMPF::Initialize();
  // Rounded up: a count that is not a multiple of 4 still needs its last byte.
  if (m_mainarea_sz_bytes < (static_cast<u64>(m_dev_blocks) + 3) / 4)
    BBRaise(*this, 553, __LINE__, _BBFileName, "Bad block manager does not support creating tables larger than 1 page.");
  // Without this, m_dev_blocks - 2 would wrap to a huge block number here and in the other
  // methods.
  if (m_dev_blocks < 2) BBRaise(*this, 553, __LINE__, _BBFileName, "Device has no room for the bad block tables.");
  const u32 table0 = m_dev_blocks - 2;
  for (u32 p = 0; p < kPartitions; ++p) {
    // An empty partition is passed over because the - 1 below would give it a wrong last block; at
    // start 0 it would wrap.
    if (!IsPartitionUsed(p) || m_dwPartitionLength[p] == 0) continue;
    const u64 last = static_cast<u64>(m_dwPartitionStart[p]) + m_dwPartitionLength[p] - 1;
    // On 1024 blocks table0 is 1022: start 1000 with length 22 ends at 1021 and passes, while
    // length 23 ends at 1022 and is refused. The 64-bit sum cannot wrap.
    if (last < table0) continue;
    char msg[140];
    std::snprintf(msg, sizeof msg, "QMP Partition %u data (blocks %u to %llu) reaches the bad block tables at blocks %u and %u",
                  static_cast<unsigned>(p + 1), static_cast<unsigned>(m_dwPartitionStart[p]),
                  static_cast<unsigned long long>(last), static_cast<unsigned>(table0),
                  static_cast<unsigned>(table0 + 1));
    BBRaise(*this, 553, __LINE__, _BBFileName, msg);
  }
  ImageReachCheck(table0, 2, "bad block tables", __LINE__, _BBFileName);
  for (u32 b = table0; b < m_dev_blocks; ++b) {
    m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, true);
    m_flashapi_p->BlockEnableCommit();
  }
  u32 detection = 0;
  // A missing key counts as detection off, and then PageDataGet does not examine the image for the
  // mark.
  m_bMarkCheckScan = m_flashapi_p->SFValueGet("bad block detection", &detection) && detection != 0;
}

void BBMgr_MPF_Uboot::BlockNumTranslate(u32 blk, u32* phys) {
  if (blk < m_dev_blocks - 2) return BBMgr_GenericMPF::BlockNumTranslate(blk, phys);
  // The table blocks keep their own number on every socket and are not moved past bad blocks, so
  // TableAreaCheck has to fail a socket that is bad there.
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = blk;
}

void BBMgr_MPF_Uboot::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
  if (blk < m_dev_blocks - 2) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    if (!m_bMarkCheckScan || page != 0) return;
    const u8* bytes = data[0];
    // One byte other than 00 is enough to accept the page: 00, 00, FF passes, and only 00, 00, 00
    // is refused.
    if (std::any_of(std::begin(kMarkBytes), std::end(kMarkBytes), [&](u32 at) { return bytes[at] != 0x00; })) return;
    char line[96];
    std::snprintf(line, sizeof line, "Datafile has invalid bad block mark: blk=%d, page=%d\n", static_cast<int>(blk),
                  static_cast<int>(page));
    m_flashapi_p->EvtLogPost(line);
    BBRaise(*this, 553, __LINE__, _BBFileName, line);
  }
  // Only page 0 of a table block carries data. Returning here also keeps the shared blank page
  // away from InsertECCInPage, which writes into its argument.
  if (page != 0) return GetBlankPage(mode, data);
  // The distance from the device's end is the table type: on 1024 blocks, block 1023 gives 1 and
  // block 1022 gives 2.
  GetBBTable(static_cast<int>(m_dev_blocks - blk), mode, data);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) InsertECCInPage(data[s]);
}

// The partition model's report first; then the table area on every socket still in the job.
bool BBMgr_MPF_Uboot::BadBlocksReadNotify() {
  if (BBMgr_GenericMPF::BadBlocksReadNotify()) return true;
  return TableAreaCheck();
}

bool BBMgr_MPF_Uboot::TableAreaCheck() {
  const u32 table0 = m_dev_blocks - 2;
  // The last four blocks are covered, the two tables and the two blocks before them: from 1020 on
  // a device of 1024. With fewer than four blocks the whole device counts.
  const u32 area = m_dev_blocks >= 4 ? m_dev_blocks - 4 : 0;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (!SocketActive(s)) continue;
    const BadBlkTable* list = m_bad_blk_table_p[s];
    for (u32 i = 0; i < m_bad_blk_listed[s]; ++i) {
      if (list[i].blk_num < area) continue;
      char line[96];
      // The operator reads the host's socket number.
      std::snprintf(line, sizeof line, "Device failed due to bad block in table area: skt:%d blkNum:%d",
                    static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)),
                    static_cast<int>(list[i].blk_num));
      m_flashapi_p->EvtLogPost(line);
      // A false answer means the job ends. Otherwise one report per socket is enough, and the loop
      // goes on with the next socket.
      if (!m_flashapi_p->SocketFailSet(AlgorithmTypes::DEV_OP_BADBLOCK, static_cast<u8>(1u << s), 0, 0)) return true;
      break;
    }
    // Asked again because the report above may have just taken this socket out of the job.
    if (!SocketActive(s)) continue;
    // A partition whose End reaches the table blocks can carry its data onto them on a
    // socket with bad blocks in front: the table would overwrite it.
    for (u32 p = 0; p < kPartitions; ++p) {
      if (!IsPartitionUsed(p)) continue;
      const u32* map = m_dwBlockMap[s];
      u32 hit = BB_NO_BLOCK;
      for (u64 b = m_dwPartitionStart[p]; b < static_cast<u64>(m_dwPartitionStart[p]) + m_dwPartitionLength[p]; ++b) {
        // Initialize checked image block numbers only; here the mapped ones count. If bad blocks
        // shift image block 1019 by three on a 1024-block device, it lands on 1022, a table block.
        // Entries of BB_NO_BLOCK are excluded first, so they are not taken for a hit.
        if (map[b] != BB_NO_BLOCK && map[b] >= table0) {
          hit = static_cast<u32>(b);
          break;
        }
      }
      if (hit == BB_NO_BLOCK) continue;
      if (SocketFailPost(s, "Image block %d lands on bad block table block %d on DUT%d \n", static_cast<int>(hit),
                         static_cast<int>(map[hit]), static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1))))
        return true;
      break;
    }
  }
  return false;
}

int BBMgr_MPF_Uboot::BB_QueryStyle() { return BBMARK_PAGECHECK; }

int BBMgr_MPF_Uboot::BB_InitialHandleBBMark() {
  // BB_MarkAnalyzePageResult stores only non-zero masks, so results of an earlier scan would
  // remain without this.
  std::memset(m_BadBlockInfo_p, 0, m_dev_blocks);
  return 1;
}

int BBMgr_MPF_Uboot::BB_MarkQueryPage(int j, int blk, int& page, u16* compData, u16* compMask) {
  page = j;
  // One entry per bus word is copied from arrays laid out per page byte; the two agree because
  // Initialize accepts only 8-bit devices.
  std::memcpy(compData, m_BBMarkCompData_p, m_page_sz_words * sizeof(u16));
  std::memcpy(compMask, m_BBMarkCompMask_p, m_page_sz_words * sizeof(u16));
  return 1;
}

// result[k] holds the sockets on which word k differed: a socket is bad on this block when
// none of the three mark bytes differed from 00 there.
int BBMgr_MPF_Uboot::BB_MarkAnalyzePageResult(int j, int blk, u16* result) {
  u16 differs = 0;
  for (u32 at : kMarkBytes) differs = static_cast<u16>(differs | result[at]);
  // The inversion turns "differed somewhere" into "all marks were 00": differs = 1101 in binary
  // leaves 0010, so only socket 1 is bad.
  const u8 bad = static_cast<u8>(~differs & 0xF);
  if (bad != 0 && blk >= 0 && static_cast<u32>(blk) < m_dev_blocks) m_BadBlockInfo_p[blk] = bad;
  return 0;
}

int BBMgr_MPF_Uboot::BB_MarkGetNumPages(int blk) { return 1; }

bool BBMgr_MPF_Uboot::BB_GetBadBlockInfo(u8* table) {
  // The caller's table needs one byte for each device block; bit s of a byte stands for socket s.
  std::memcpy(table, m_BadBlockInfo_p, m_dev_blocks);
  return true;
}

// All sockets get the same buffer, so nobody may write through data[s] afterwards.
void BBMgr_MPF_Uboot::GetBlankPage(DATA_MODE_E& mode, u8** data) {
  mode = DATA_MODE_COMMON;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_BlankPage_p;
}

// Each socket has its own page, rebuilt from FF on every call. That matters because
// InsertECCInPage rearranges the page in place and must start from the plain layout.
void BBMgr_MPF_Uboot::GetBBTable(int type, DATA_MODE_E& mode, u8** data) {
  mode = DATA_MODE_PER_DUT;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    GenerateBBTable(type, m_BBTablePage_p[s], m_bad_blk_table_p[s], static_cast<int>(m_bad_blk_listed[s]));
    data[s] = m_BBTablePage_p[s];
  }
}

void BBMgr_MPF_Uboot::GenerateBBTable(int type, u8* page, BadBlkTable* list, int count) {
  // FF makes every pair 11, so all blocks start as good and only the listed ones are changed
  // below.
  std::memset(page, 0xFF, m_page_sz_bytes);
  u8* spare = page + kMainBytes;
  if (type == 1 || type == 2) {
    std::memcpy(spare, type == 1 ? BbtPage::kMainPattern : BbtPage::kMirrorPattern, 4);
    spare[4] = kVersion;
    // Spare byte 7 is the first check byte of sub-page 0, so InsertECCInPage later replaces this
    // 00.
    spare[kCheckAt] = 0x00;
  }
  for (int i = 0; i < count; ++i) {
    // Numbers beyond the device are ignored; together with the size check in Initialize this keeps
    // the marks inside the main area. Block 9, for example, has its pair in byte 2.
    if (list[i].blk_num < m_dev_blocks) TwoBitPairs::MarkBad(page, TwoBitPairs::Flat(), list[i].blk_num);
  }
}

void BBMgr_MPF_Uboot::InsertECCInPage(u8* page) {
  u8 sub[Interleave::kSectorMain + kCheckAt];
  u8 ecc[BbtPage::kCheckBytes];
  for (u32 i = 0; i < kSubPages; ++i) {
    PopulateSubPageBuffer(static_cast<int>(i), page, sub);
    NfcReedSolomon::ComputeNFC_ECC_IMX35(sub, ecc, 0);
    CopyECCToPageBuffer(static_cast<int>(i), page, ecc);
  }
  // This must come last, since the two copy helpers address main and spare bytes at their plain
  // positions.
  RearrangePageBuffer(page);
}

// Gathers the bytes the code protects: for i = 2, main bytes 1024 to 1535 followed by spare bytes
// 32 to 38.
void BBMgr_MPF_Uboot::PopulateSubPageBuffer(int i, u8* page, u8* buf) {
  const u32 k = static_cast<u32>(i);
  std::memcpy(buf, page + Interleave::kSectorMain * k, Interleave::kSectorMain);
  std::memcpy(buf + Interleave::kSectorMain, page + kMainBytes + Interleave::kSectorSpare * k, kCheckAt);
}

// Check bytes go right behind the seven protected spare bytes: for i = 2, spare 39 to 47, which
// are page bytes 2087 to 2095.
void BBMgr_MPF_Uboot::CopyECCToPageBuffer(int i, u8* page, u8* ecc) {
  std::memcpy(page + kMainBytes + Interleave::kSectorSpare * static_cast<u32>(i) + kCheckAt, ecc, BbtPage::kCheckBytes);
}

void BBMgr_MPF_Uboot::RearrangePageBuffer(u8* page) {
  Interleave::PlainToInterleavedInPlace(page, m_page_sz_bytes, {m_flashapi_p, _BBFileName, __LINE__});
}
