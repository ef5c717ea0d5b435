// i.MX51 2K-page skip scheme (identifier 197).
#include "BBMgr_Skip_iMX51_2Kpage.h"

#include <cstdio>
#include <cstring>

#include "BBPartitions.h"
#include "Bch4Gf213Ecc.h"
#include "rtos.h"

BB_SCHEME_REGISTER(BBMgr_Skip_iMX51_2Kpage, 197, "Skip_iMX51_2Kpage", "BBMgr_Skip_iMX51_2Kpage");

namespace {

constexpr u32 kTablePage = 2112;           // one page per table, mirror then main, per socket
constexpr u32 kSocketBytes = 2 * kTablePage;
constexpr u32 kTableBufBytes = MAX_SOCKET_NUM * kSocketBytes;
constexpr u32 kTableBytes = 512;           // blocks 0-2047
constexpr u32 kTableBlocks = 4 * kTableBytes;
constexpr u32 kPatternAt = 512;
constexpr u32 kMessage = 520;
constexpr u8 kMirrorPattern[8] = {0x31, 0x74, 0x62, 0x42, 0x01, 0xFF, 0xFF, 0xFF};
constexpr u8 kMainPattern[8] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF, 0xFF};

u32 PartitionBlock(u32 bytes, u32 block_bytes) { return bytes / block_bytes; }

}  // namespace

BBMgr_Skip_iMX51_2Kpage::BBMgr_Skip_iMX51_2Kpage(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS) {
  m_dwMainBytes = m_dev_word_size * m_page_size;
  m_dwSpareBytes = m_spare_sz_bytes;
  m_dwPageBytes = m_dwMainBytes + m_dwSpareBytes;
  m_dwBlockBytes = m_pages_per_blk * m_dwPageBytes;
  u32 offset = 0;
  if (m_flashapi_p->SFValueGet(kBBMarkKeyOffset, &offset)) {
    // The engine reads its mark from this spare word of every block: a word outside the
    // spare area would be read from beyond the page.
    if (offset >= m_spare_sz_words) {
      char msg[120];
      std::snprintf(msg, sizeof msg, "\"%s\" %u lies outside the spare area of %u words", kBBMarkKeyOffset,
                    static_cast<unsigned>(offset), static_cast<unsigned>(m_spare_sz_words));
      Raise(552, __LINE__, _BBFileName, msg);
    }
    m_bb_mark_offset = offset;
  }
}

BBMgr_Skip_iMX51_2Kpage::~BBMgr_Skip_iMX51_2Kpage() {
  DtorTrace("BBMgr_Skip_iMX51_2Kpage: dtor\n");
  for (u32*& map : m_dwBlockMap) BBHostFree(*this, map);
  BBHostFree(*this, m_TableBuf_p);
}

void BBMgr_Skip_iMX51_2Kpage::ECC_Skip_iMX51_8BYTE(const unsigned char* sector, unsigned char* check) {
  const u64 r = Bch4Gf213::Remainder(sector, kMessage, BchCode::BitOrder::MsbFirst, {true, true});
  const u64 y = (~r & ((u64{1} << 52) - 1)) << 12 | 0xFFF;
  for (u32 i = 0; i < 8; ++i) check[i ^ 1] = static_cast<u8>(y >> (56 - 8 * i));
}

void BBMgr_Skip_iMX51_2Kpage::ParseBlockNum(u32 block, u32& byte, u8& value) {
  byte = block / 4;
  value = static_cast<u8>(~(3u << (2 * (block % 4))));
}

u8* BBMgr_Skip_iMX51_2Kpage::MirrorPage(int s) const { return m_TableBuf_p + kSocketBytes * static_cast<u32>(s); }
u8* BBMgr_Skip_iMX51_2Kpage::MainPage(int s) const { return MirrorPage(s) + kTablePage; }

void BBMgr_Skip_iMX51_2Kpage::BlockNumTranslate(u32 blk, u32* phys) {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = m_dwBlockMap[s][blk];
}

void BBMgr_Skip_iMX51_2Kpage::Initialize() {
  BadBlockMgr::Initialize();
  SFValueGetPrivate(kSFKeySMPNumber, &m_dwPartitionNum, __LINE__, _BBFileName);
  if (m_dwPartitionNum == 0 || m_dwPartitionNum > kMaxPartitions) {
    char msg[96];
    std::snprintf(msg, sizeof msg, "\"%s\" %u: 1 to %u partitions", kSFKeySMPNumber,
                  static_cast<unsigned>(m_dwPartitionNum), static_cast<unsigned>(kMaxPartitions));
    Raise(552, __LINE__, _BBFileName, msg);
  }
  const u32 b = m_pages_per_blk * m_dwMainBytes;  // partition bytes count the main area only
  for (u32 p = 0; p < m_dwPartitionNum; ++p) {
    char key[3][BB_PARTITION_KEY_CHARS];
    BBPartitionKey(key[0], kSFKeySMPStartFmt, BB_SMP_KEYS, p);
    BBPartitionKey(key[1], kSFKeySMPEndFmt, BB_SMP_KEYS, p);
    BBPartitionKey(key[2], kSFKeySMPLengthFmt, BB_SMP_KEYS, p);
    u32 start = 0, end = 0, length = 0;
    SFValueGetPrivate(key[0], &start, __LINE__, _BBFileName);
    SFValueGetPrivate(key[1], &end, __LINE__, _BBFileName);
    SFValueGetPrivate(key[2], &length, __LINE__, _BBFileName);
    m_dwPartitionStart[p] = PartitionBlock(start, b);
    // End names the partition's last byte; 0xFFFFFFFF gives block 0xFFFFFFFF, the device's end.
    m_dwPartitionEnd[p] = static_cast<u32>(end + 1) / b - 1;
    m_dwPartitionLength[p] = static_cast<u32>((static_cast<u64>(length) + b - 1) / b);
    m_dwPartitionSize[p] = m_dwPartitionEnd[p] - m_dwPartitionStart[p] + 1;
    if (m_dwPartitionEnd[p] > m_dev_blocks && m_dwPartitionEnd[p] != 0xFFFFFFFFu)
      Raise(553, __LINE__, _BBFileName, "Partition End Address exceeds device size.");
    // Image blocks from D - X on have no block on any socket.
    const u64 data_end = static_cast<u64>(m_dwPartitionStart[p]) + m_dwPartitionLength[p];
    if (data_end > static_cast<u64>(m_dev_blocks) - m_blk_bad_max) {
      char msg[240];
      std::snprintf(msg, sizeof msg, "\"%s\" / \"%s\": data up to block %llu reach beyond the %u blocks the image maps",
                    key[0], key[2], static_cast<unsigned long long>(data_end - 1),
                    static_cast<unsigned>(m_dev_blocks - m_blk_bad_max));
      Raise(553, __LINE__, _BBFileName, msg);
    }
  }
  if (m_dwMainBytes != 2048) {
    rtos::dbgprintf("BBM Skip_iMX51_2Kpage only support device with 2048 bytes page size.\n");
    Raise(40, __LINE__, _BBFileName, nullptr);
  }
  // The table pages are 2,112 bytes: a larger spare area would be served from beyond them.
  if (m_dwPageBytes != kTablePage) {
    char msg[96];
    std::snprintf(msg, sizeof msg, "Pages of %u + %u bytes do not fit the 2048 + 64-byte table page",
                  static_cast<unsigned>(m_dwMainBytes), static_cast<unsigned>(m_dwSpareBytes));
    Raise(552, __LINE__, _BBFileName, msg);
  }
  BBPartitionMapsAlloc(*this, m_dwBlockMap, _BBFileName);

  // Selection: each partition's data on, the rest of it off; after the last partition every
  // block off but the two table blocks. Blocks past the device are never named.
  const u32 d = m_dev_blocks;
  const auto last = [d](u32 end) { return end >= d ? d - 1 : end; };
  for (u32 p = 0; p < m_dwPartitionNum; ++p) {
    const u64 start = m_dwPartitionStart[p];
    const u64 data_end = start + m_dwPartitionLength[p];
    for (u64 blk = start; blk < data_end && blk < d; ++blk) m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, static_cast<u32>(blk), true);
    for (u64 blk = data_end; blk <= last(m_dwPartitionEnd[p]); ++blk)
      m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, static_cast<u32>(blk), false);
  }
  const u32 end = m_dwPartitionEnd[m_dwPartitionNum - 1];
  for (u64 blk = static_cast<u64>(last(end)) + 1; blk < d; ++blk)
    m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, static_cast<u32>(blk), blk >= d - 2);
  if (end >= d) {
    m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, d - 2, true);
    m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, d - 1, true);
  }
  // Image blocks D - X .. D - 3 have no block on any socket: none stays selected.
  for (u32 blk = d - m_blk_bad_max; blk < d - 2; ++blk) {
    if (!m_flashapi_p->BlockEnableGet(BLOCK_OP_PROGRAM, blk)) continue;
    char line[96];
    std::snprintf(line, sizeof line, "Image block %u has no block on any socket: not programmed", static_cast<unsigned>(blk));
    m_flashapi_p->EvtLogPost(line);
    m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, blk, false);
  }
  m_flashapi_p->BlockEnableCommit();
  ImageReachCheck(d - 2, 2, "table blocks", __LINE__, _BBFileName);

  if (m_TableBuf_p == nullptr) m_TableBuf_p = static_cast<u8*>(m_flashapi_p->MemAlloc(kTableBufBytes));
  if (m_TableBuf_p == nullptr) Raise(553, __LINE__, _BBFileName, "Out of memory");
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    TablePageBuild(s, MirrorPage(s), kMirrorPattern);
    TablePageBuild(s, MainPage(s), kMainPattern);
  }
  m_bVLIncompatible = true;  // the table pages are per socket
}

// The page of socket s's listed blocks (none before the first power-up), in the byte order
// of generated pages: on a 16-bit device the device then holds the same words with or
// without the job's byte swap.
void BBMgr_Skip_iMX51_2Kpage::TablePageBuild(int s, u8* page, const u8* pattern) {
  std::memset(page, 0xFF, kTablePage);
  for (u32 i = 0; i < m_bad_blk_listed[s]; ++i) {
    u32 byte = 0;
    u8 value = 0;
    ParseBlockNum(m_bad_blk_table_p[s][i].blk_num, byte, value);
    page[byte] &= value;
  }
  std::memcpy(page + kPatternAt, pattern, 8);
  ECC_Skip_iMX51_8BYTE(page, page + kMessage);
  GeneratedPageOrder(page, kTablePage);
}

bool BBMgr_Skip_iMX51_2Kpage::SocketCheck(int s, bool& failed) {
  failed = false;
  const u32 d = m_dev_blocks;
  const u32 host = SocketNumChange(static_cast<u32>(s) + 1);
  const BadBlkTable* list = m_bad_blk_table_p[s];
  const u32 listed = m_bad_blk_listed[s];
  for (u32 i = 0; i < listed; ++i) {
    const u32 blk = list[i].blk_num;
    if (blk >= d - 2) {
      failed = true;
      return SocketFailPost(s, "Bad block table block %u is bad on Skt%u", static_cast<unsigned>(blk),
                            static_cast<unsigned>(host));
    }
    // Its pair would lie on the table's pattern or code bytes, or past the page.
    if (blk >= kTableBlocks) {
      failed = true;
      return SocketFailPost(s, "Bad block %u lies beyond the table's 2048 blocks on Skt%u", static_cast<unsigned>(blk),
                            static_cast<unsigned>(host));
    }
  }
  // With X - 1 or X listed blocks the image area's top reaches the table blocks.
  for (u32 blk = 0; blk < d - m_blk_bad_max; ++blk) {
    const u32 phys = m_dwBlockMap[s][blk];
    if (phys < d - 2 || !m_flashapi_p->BlockEnableGet(BLOCK_OP_PROGRAM, blk)) continue;
    failed = true;
    return SocketFailPost(s, "Image block %u lands on table block %u on Skt%u", static_cast<unsigned>(blk),
                          static_cast<unsigned>(phys), static_cast<unsigned>(host));
  }
  return false;
}

bool BBMgr_Skip_iMX51_2Kpage::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  const u32 d = m_dev_blocks;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    u32* map = m_dwBlockMap[s];
    std::memset(map, 0xFF, 4 * static_cast<std::size_t>(d));
    for (u32 blk = 0; blk < d - m_blk_bad_max; ++blk) {
      BBMgr_Skip::BlockNumTranslate(blk, m_dwTransBuf, 0);
      map[blk] = m_dwTransBuf[s];
    }
    // The table blocks stay where the target looks for them.
    map[d - 2] = d - 2;
    map[d - 1] = d - 1;
  }
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (!SocketActive(s)) continue;
    bool failed = false;
    if (SocketCheck(s, failed)) return true;
    if (failed) continue;
    TablePageBuild(s, MirrorPage(s), kMirrorPattern);
    TablePageBuild(s, MainPage(s), kMainPattern);
  }
  return false;
}

void BBMgr_Skip_iMX51_2Kpage::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
  ImagePageGet(blk, page, mode, data, info, __LINE__, _BBFileName);
  if (page != 0 || blk < m_dev_blocks - 2) return;
  mode = DATA_MODE_PER_DUT;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = blk == m_dev_blocks - 2 ? MirrorPage(s) : MainPage(s);
}
