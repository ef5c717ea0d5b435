// Skip MPF ZQMR (identifier 237).
#include "BBMgr_Skip_MPF_ZQMR.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Bch8Gf213Ecc.h"

// Serves per-socket bad-block pages for the first four pages of block 0 and leaves every other
// page to the base manager. Initialize refuses other page sizes, reads the partition keys and
// reserves the page buffers. BadBlocksReadNotify then maps the blocks and fills the buffers from
// the bad-block tables, which has to happen before PageDataGet hands them out.
BB_SCHEME(BBMgr_MPF_ZMQR, 237, "Skip MPF ZQMR", "BBMgr_Skip_MPF_ZQMR");

namespace {

constexpr u8 kListMagic[4] = {0xBA, 0xDD, 0xB1, 0x0C};

// The check of one sector, x^103 first.
void SectorCheck(const u8* data, u32 length, u8* out) {
  const auto r = Bch8Gf213::Remainder(data, length, BchCode::BitOrder::MsbFirst);
  for (u32 j = 0; j < BBMgr_MPF_ZMQR::kCheckBytes; ++j) {
    u8 v = 0;
    for (u32 b = 0; b < 8; ++b) {
      // Byte 0 takes remainder bits 96 to 103 and byte 12 bits 0 to 7, so j = 0, b = 7 reads bit
      // 103, which is bit 39 of r[1].
      const u32 i = 96 - 8 * j + b;  // bit b of check byte j
      v = static_cast<u8>(v | (((r[i / 64] >> (i % 64)) & 1u) << b));
    }
    out[j] = v;
  }
}

// The checks start at page bytes 2052, 2066, 2080 and 2094; the last ends at 2106, inside the
// 2,112-byte page.
constexpr BB_PAGE_CODE kCodes[BBMgr_MPF_ZMQR::kSectors] = {
    {0, 512, 2048 + 4, 13, SectorCheck},
    {512, 512, 2048 + 4 + 14, 13, SectorCheck},
    {1024, 512, 2048 + 4 + 28, 13, SectorCheck},
    {1536, 512, 2048 + 4 + 42, 13, SectorCheck},
};

}  // namespace

BBMgr_MPF_ZMQR::BBMgr_MPF_ZMQR(BB_SCHEME_CTOR_PARAMS) : BBQmpModel(BB_SCHEME_CTOR_ARGS) {
  m_dwMainBytes = m_dev_word_size * m_page_size;
  m_dwSpareBytes = m_dev_word_size * m_spare_sz_words;
  m_dwPageBytes = m_dwMainBytes + m_dwSpareBytes;
}

u16 BBMgr_MPF_ZMQR::Crc16(const u8* data, u32 len) {
  u16 crc = kCrcInit;
  for (u32 i = 0; i < len; ++i) {
    for (int b = 7; b >= 0; --b) {
      // The outgoing top bit must be read before the shift drops it. From 0x4F4E a first data bit
      // of 1 differs from the top bit 0, so 0x9E9C is XORed with 0x8005 and gives 0x1E99.
      const bool out = (crc & 0x8000) != 0;
      const bool in = ((data[i] >> b) & 1u) != 0;
      crc = static_cast<u16>(crc << 1);
      if (out != in) crc ^= 0x8005;
    }
  }
  return crc;
}

// The pages' CRC range, sectors and work space are those of 2048 + 64-byte pages.
void BBMgr_MPF_ZMQR::Initialize() {
  if (m_dwMainBytes != kMainBytes || m_dwSpareBytes != kSpareBytes) {
    char msg[120];
    std::snprintf(msg, sizeof msg, "List and status pages need pages of 2048 + 64 bytes (this one: %u + %u)",
                  static_cast<unsigned>(m_dwMainBytes), static_cast<unsigned>(m_dwSpareBytes));
    BBRaise(*this, 552, __LINE__, _BBFileName, msg);
  }
  BadBlockMgr::Initialize();
  BBPartitionKeysRead(*this, BB_QMP_KEYS, Partitions(), _BBFileName);
  // Required, though they change nothing.
  BBPartitionNumberedKeysRead(*this, "QMP Partition %u Attribute", BB_QMP_KEYS, m_dwPartitionAttribute, kPartitions, _BBFileName);
  QmpSelectData(kQmpRule);
  // Set after the partition selection, so block 0 is programmed for its list and status pages even
  // where no partition selects it.
  m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, 0, true);
  m_flashapi_p->BlockEnableCommit();
  m_dwWorkSpaceSize = m_flashapi_p->WorkSpaceGet(reinterpret_cast<void**>(&m_WorkSpace_p));
  m_pages.Allocate(*this, 2, BB_PAGES_IN_WORK_SPACE, _BBFileName, __LINE__);
  BBPartitionMapsAlloc(*this, m_dwBlockMap, _BBFileName);
}

// Block 0 carries the list and status pages: where no partition maps it, it stays on block 0.
void BBMgr_MPF_ZMQR::BlockNumTranslate(u32 blk, u32* phys) {
  // The partition map comes first, so a socket whose map places block 0 elsewhere keeps that
  // block.
  BBQmpModel::BlockNumTranslate(blk, phys);
  if (blk != 0) return;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    if (phys[s] == BB_NO_BLOCK) phys[s] = 0;
}

bool BBMgr_MPF_ZMQR::BadBlocksReadNotify() {
  bool stop = BadBlockMgr::BadBlocksReadNotify();
  if (!stop) stop = MapBlocks();
  // A list longer than its page holds would push the CRC past the main area.
  for (int s = 0; s < MAX_SOCKET_NUM && !stop; ++s) {
    // With 1,020 entries the CRC takes bytes 2046 and 2047, the last of the main area.
    if (!SocketActive(s) || m_bad_blk_listed[s] <= kListMax) continue;
    stop = SocketFailPost(s, "Bad block list of %d blocks exceeds the list page (%d) on DUT%d \n",
                          static_cast<int>(m_bad_blk_listed[s]), static_cast<int>(kListMax),
                          static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)));
  }
  // Runs even after a stop and for inactive sockets, so the buffers hold built pages in every
  // case.
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) PagesBuild(s);
  return stop;
}

void BBMgr_MPF_ZMQR::PagesBuild(int s) {
  if (m_pages.Kinds() == 0) return;
  // An overlong list still reaches this point after its failure report; the clamp keeps the
  // entries and CRC inside the main area.
  const u32 n = std::min(m_bad_blk_listed[s], kListMax);
  u8* list = m_pages.Page(kListPage, s);
  std::memset(list, 0xFF, m_pages.PageBytes());
  std::memcpy(list, kListMagic, 4);
  list[4] = static_cast<u8>(n >> 8);
  list[5] = static_cast<u8>(n);
  for (u32 j = 0; j < n; ++j) {
    const u32 b = m_bad_blk_table_p[s][j].blk_num;
    list[6 + 2 * j] = static_cast<u8>(b >> 8);
    list[7 + 2 * j] = static_cast<u8>(b);
  }
  // With n = 2 the CRC covers bytes 0 to 9 and goes to bytes 10 and 11.
  const u16 crc = Crc16(list, 6 + 2 * n);
  list[6 + 2 * n] = static_cast<u8>(crc);
  list[7 + 2 * n] = static_cast<u8>(crc >> 8);
  // Finish comes after the CRC is stored, because the sector checks cover the CRC bytes too.
  m_pages.Finish(kListPage, s, kCodes, kSectors);

  u8* status = m_pages.Page(kStatusPage, s);
  std::memset(status, 0xFF, m_pages.PageBytes());
  std::memcpy(status, "STAT", 4);
  status[4] = static_cast<u8>(n >> 8);
  status[5] = static_cast<u8>(n);
  const u8 counts[4] = {0x00, 0x01, 0x00, 0x01};
  std::memcpy(status + 6, counts, 4);
  std::memset(status + 10, 0x00, 6);
  std::memset(status + 1266, 0x00, 4);
  // kStatusCrcAt is both the length covered and the place of the CRC, so all fields below byte
  // 2020 must be set by now.
  const u16 status_crc = Crc16(status, kStatusCrcAt);
  status[kStatusCrcAt] = static_cast<u8>(status_crc);
  status[kStatusCrcAt + 1] = static_cast<u8>(status_crc >> 8);
  m_pages.Finish(kStatusPage, s, kCodes, kSectors);
}

void BBMgr_MPF_ZMQR::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
  // Pages 0 to 2 share one list buffer and page 3 takes the status buffer; info is left as the
  // caller passed it.
  if (blk == 0 && page < 4 && m_pages.Kinds() != 0) return m_pages.DataGet(page < 3 ? kListPage : kStatusPage, mode, data);
  BadBlockMgr::PageDataGet(blk, page, mode, data, info);
}
