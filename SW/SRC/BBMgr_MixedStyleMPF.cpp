// Mixed style multiple partition scheme (identifier 156).
#include "BBMgr_MixedStyleMPF.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "BBPartitions.h"
#include "InterleavedSectors.h"
#include "LM_Phapi.h"
#include "TwoBitBbtPage.h"
#include "TwoBitPairs.h"
#include "rtos.h"

// Maps image blocks to device blocks through up to 16 partitions, and writes and reads back the
// bad-block table kept in one of them. Initialize turns the configuration keys into the partition
// arrays, picks the table partition and decides on the block-0 exchange; FindPartition then
// answers from those arrays for translation and page data alike. While programming,
// BlockNumTranslate and PageDataGet apply the same exchange, so address and data stay paired. On
// read-back, BB_InitialHandleBBMark clears the result map, BB_TableQueryPage names the pages,
// BB_TableAnalyzeResult merges them and BB_GetBadBlockInfo hands out the result.
BB_SCHEME_REGISTER(BBMgr_MixedStyleMPF, 156, "Mixed style Multiple Partition", "BBMgr_MixedStyleMPF");

namespace {

constexpr u32 kSignatureAt = 514;  // sector 0 spare bytes 2-5
constexpr u32 kVersionAt = 528 + 512;  // sector 1 spare byte 0
constexpr u8 kVersion = 0x01;
// One table byte describes four blocks, so a sector's 512 data bytes cover 2,048 of them.
constexpr u32 kBlocksPerSector = 4 * Interleave::kSectorMain;

bool TableStyle(u32 style) { return style == 2 || style == 3; }

}  // namespace

BBMgr_MixedStyleMPF::BBMgr_MixedStyleMPF(BB_SCHEME_CTOR_PARAMS)
    : BadBlockMgr(BB_SCHEME_CTOR_ARGS), m_GaloisField(10, CodeCaller{api, _BBFileName, __LINE__}) {
  Rs10::RS10_Generator(m_GaloisField, m_dwRSGenerator);
  rtos::dbgprintf("BBMgr_MixedStyleMPF: construct\n");
}

BBMgr_MixedStyleMPF::~BBMgr_MixedStyleMPF() {
  DtorTrace("BBMgr_MixedStyleMPF: dtor\n");
  for (u8*& page : m_TablePage_p) BBHostFree(*this, page);
  BBHostFree(*this, m_BadBlockInfo_p);
  BBHostFree(*this, m_SwapPage_p);
}

// A missing Start key is stored as kUnused and a missing Length as 0, so leaving out either one
// switches the partition off.
bool BBMgr_MixedStyleMPF::IsPartitionUsed(u32 p) const {
  return m_dwPartitionStart[p] != kUnused && m_dwPartitionLength[p] != 0 && m_dwPartitionLength[p] != kUnused;
}

u32 BBMgr_MixedStyleMPF::FindPartition(int block) {
  const u32 b = static_cast<u32>(block);
  for (u32 p = 0; p < kPartitions; ++p) {
    if (!IsPartitionUsed(p)) continue;
    // The partition is tested in device numbering. With Start 10 and data file start 8, image
    // block 8 becomes device block 10, while image block 5 becomes 7 and is rejected by the range
    // test below.
    const u32 d = DeviceBlock(p, b);
    const u32 start = m_dwPartitionStart[p];
    const u32 end = m_dwPartitionEnd[p];
    if (d < start || d > end) continue;
    // Style 2 keeps its data at the top of the partition, the other styles at the bottom. For
    // Start 100, End 109 and Length 4, style 2 holds blocks 106 to 109 and the others 100 to 103;
    // the rest is reserve. The 64-bit sums keep a large Length from wrapping round.
    const bool holds = m_dwPartitionStyle[p] == 2
                           ? static_cast<s64>(d) > static_cast<s64>(end) - m_dwPartitionLength[p]
                           : static_cast<u64>(d) < static_cast<u64>(start) + m_dwPartitionLength[p];
    if (holds) return p;
  }
  return kNone;
}

// Fills the partition arrays from the numbered keys, which count from 1 while the arrays count
// from 0. A specific key wins over the packed Attribute, and Attribute over the built-in default.
// Data file starts equal the device starts here; Initialize moves them afterwards.
void BBMgr_MixedStyleMPF::KeysRead() {
  for (u32 p = 0; p < kPartitions; ++p) {
    char key[64];
    const auto read = [&](const char* what, u32* value) {
      std::snprintf(key, sizeof key, "QMP Partition %u %s", static_cast<unsigned>(p + 1), what);
      return m_flashapi_p->SFValueGet(key, value);
    };
    u32 v = 0;
    m_dwPartitionStart[p] = read("Start", &v) ? v : kUnused;
    m_dwDataFileStart[p] = m_dwPartitionStart[p];
    m_dwPartitionEnd[p] = read("End", &v) ? v : kUnused;
    m_dwPartitionLength[p] = read("Length", &v) ? v : 0;
    u32 attribute = 0;
    const bool has_attribute = read("Attribute", &attribute);
    m_bNoPadding[p] = false;
    // Attribute packs the style in bits 0 to 6, the no-padding flag in bit 7 and maxBB in the
    // upper 16 bits: 0x00050083 means style 3, no padding, 5 bad blocks allowed. The flag is taken
    // only when the style comes from Attribute too; with neither key the style is 1.
    if (read("Style", &v) && v != kUnused) {
      m_dwPartitionStyle[p] = v;
    } else if (has_attribute && (attribute & 0xFF) != 0xFF) {
      m_dwPartitionStyle[p] = attribute & 0x7F;
      m_bNoPadding[p] = (attribute & 0x80) != 0;
    } else {
      m_dwPartitionStyle[p] = 1;
    }
    const u32 start = m_dwPartitionStart[p];
    const u32 end = m_dwPartitionEnd[p];
    if (read("maxBB", &v) && v != kUnused) {
      m_dwPartitionMaxBB[p] = v;
    } else if (has_attribute && (attribute >> 16) != 0xFFFF) {
      m_dwPartitionMaxBB[p] = attribute >> 16;
    } else if (m_dwPartitionStyle[p] == 0) {
      m_dwPartitionMaxBB[p] = end - start;
    } else if (m_dwPartitionStyle[p] == 3) {
      m_dwPartitionMaxBB[p] = end == start ? 0 : end - start - 1;
    } else {
      // The default allowance is the partition's reserve: blocks 100 to 109 with Length 8 allow 2
      // bad blocks.
      m_dwPartitionMaxBB[p] = end - start + 1 - m_dwPartitionLength[p];
    }
  }
}

void BBMgr_MixedStyleMPF::Initialize() {
  rtos::dbgprintf("*******StdNand was built at %s*******************\n", __DATE__ " " __TIME__);
  // Pages of whole 528-byte sectors: the table's layout.
  Interleave::CheckPage(m_mainarea_sz_bytes, m_spare_sz_bytes, {m_flashapi_p, _BBFileName, __LINE__});
  BadBlockMgr::Initialize();
  m_dwBBMapBlock = kUnused;
  for (u8*& page : m_TablePage_p) {
    // Buffers from an earlier call are kept, so calling Initialize again does not allocate them
    // twice.
    if (page == nullptr) page = static_cast<u8*>(m_flashapi_p->MemAlloc(m_page_buf_sz_bytes));
    if (page == nullptr) BBRaise(*this, 553, __LINE__, _BBFileName, "Out of memory");
  }
  if (m_SwapPage_p == nullptr) m_SwapPage_p = static_cast<u8*>(m_flashapi_p->MemAlloc(m_page_buf_sz_bytes));
  if (m_SwapPage_p == nullptr) BBRaise(*this, 553, __LINE__, _BBFileName, "Out of memory");

  KeysRead();
  for (u32 q = 0; q < kPartitions; ++q) {
    if (!IsPartitionUsed(q) || !m_bNoPadding[q]) continue;
    // Without padding the image omits the reserve, so the data of each partition starting later
    // moves down by that amount. A partition on blocks 0 to 9 with Length 8 has a reserve of 2,
    // and one starting at device block 10 then finds its data at image block 8. Reserves of
    // several such partitions add up.
    const u32 reserve = m_dwPartitionEnd[q] - m_dwPartitionStart[q] + 1 - m_dwPartitionLength[q];
    for (u32 p = 0; p < kPartitions; ++p)
      if (IsPartitionUsed(p) && m_dwPartitionStart[q] < m_dwPartitionStart[p]) m_dwDataFileStart[p] -= reserve;
  }
  m_dwTablePartition = kNone;
  for (u32 p = 0; p < kPartitions; ++p) {
    if (!IsPartitionUsed(p)) continue;
    if (m_dwPartitionEnd[p] != kUnused && m_dwPartitionEnd[p] > m_dev_blocks)
      BBRaise(*this, 553, __LINE__, _BBFileName, "Partition End Address exceeds device size.");
    // The used table-style partition of lowest index becomes the one whose copies are read back.
    if (m_dwTablePartition == kNone && TableStyle(m_dwPartitionStyle[p])) m_dwTablePartition = p;
    char line[200];
    int n = std::snprintf(line, sizeof line, "Partition#%d: start = 0x%X, end = 0x%X, length = 0x%X, (datafile start = #%d) ",
                          static_cast<int>(p), m_dwPartitionStart[p], m_dwPartitionEnd[p], m_dwPartitionLength[p],
                          static_cast<int>(m_dwDataFileStart[p]));
    if (m_bNoPadding[p]) n += std::snprintf(line + n, sizeof line - static_cast<u32>(n), "NO PADDING ");
    std::snprintf(line + n, sizeof line - static_cast<u32>(n), "style = 0x%X, maxBB = #%d [IN BLOCK]\n",
                  m_dwPartitionStyle[p], static_cast<int>(m_dwPartitionMaxBB[p]));
    m_flashapi_p->EvtLogPost(line);
  }
  m_flashapi_p->EvtLogPost("style: 0x00, None; 0x01, skip bb; 0x02, BB map skip; 0x03, BB map none; other, not supportted!\n");

  // The table copies are read back from their device blocks as they stand: all of them
  // must lie in the device, and the image must reach their image blocks.
  if (m_dwTablePartition != kNone) {
    const u32 p = m_dwTablePartition;
    char msg[140];
    if (m_dwPartitionEnd[p] >= m_dev_blocks) {
      std::snprintf(msg, sizeof msg, "QMP Partition %u End: the bad block table partition ends beyond the device (%u blocks)",
                    static_cast<unsigned>(p + 1), static_cast<unsigned>(m_dev_blocks));
      BBRaise(*this, 553, __LINE__, _BBFileName, msg);
    }
    // If this failed to hold, End - Length + 1 would fall below Start and the first style 2 copy
    // would lie outside the partition.
    if (static_cast<u64>(m_dwPartitionStart[p]) + m_dwPartitionLength[p] > static_cast<u64>(m_dwPartitionEnd[p]) + 1) {
      std::snprintf(msg, sizeof msg, "QMP Partition %u Length: the bad block table copies do not fit the partition",
                    static_cast<unsigned>(p + 1));
      BBRaise(*this, 553, __LINE__, _BBFileName, msg);
    }
    const u32 first_copy = m_dwPartitionStyle[p] == 3 ? m_dwPartitionStart[p]
                                                      : m_dwPartitionEnd[p] - m_dwPartitionLength[p] + 1;
    // The first copy's device block is turned back into image numbering, the inverse of
    // DeviceBlock. With Start 1000, data file start 990 and the first copy at 1020, the image must
    // reach from block 1010 on.
    ImageReachCheck(first_copy - m_dwPartitionStart[p] + m_dwDataFileStart[p], m_dwPartitionLength[p],
                    "bad block table partition", __LINE__, _BBFileName);
  }

  for (u32 b = 0; b < NumBlocksProgGet(); ++b) {
    const u32 p = FindPartition(static_cast<int>(b));
    if (p == kNone) {
      m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
      m_flashapi_p->BlockEnableCommit();
    } else if (TableStyle(m_dwPartitionStyle[p])) {
      // Each table block found overwrites the one before, so the highest image block in a
      // table-style partition remains and becomes the exchange partner of block 0.
      m_dwBBMapBlock = b;
      rtos::dbgprintf("Found BBMAP block, setting program flag for block #%d\n", static_cast<int>(b));
      m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, true);
      m_flashapi_p->BlockEnableCommit();
    }
  }
  // Image block 0 trades places with the last table block only when it is programmed itself.
  m_bExchange = m_dwBBMapBlock != kUnused && FindPartition(0) != kNone;

  // The result map has one byte per device block, in which bit s stands for socket s.
  if (m_BadBlockInfo_p == nullptr) m_BadBlockInfo_p = static_cast<u8*>(m_flashapi_p->MemAlloc(m_dev_blocks));
  if (m_BadBlockInfo_p == nullptr) BBRaise(*this, 32, __LINE__, _BBFileName, "assert failed: m_BadBlockInfo_p");
  std::memset(m_BadBlockInfo_p, 0, m_dev_blocks);
  m_bbmarkmask = 0xFF00;
  // This is spare byte 1 of the last whole sector: a 2,112-byte page has four sectors, and 2112 -
  // 15 = 2097 is one past that sector's spare start at 2096.
  m_dwBBMarkLocation = m_page_buf_sz_bytes / Interleave::kSectorBytes * Interleave::kSectorBytes - 15;
  if (m_dev_word_size == 2)
    m_flashapi_p->EvtLogPost(
        "Warning: Mixed style for 16bit device has not been implemented yet. Only support remapping function under 16bit "
        "mode.\n");
  // Rounded up, as a page describes four blocks per main byte: with 2,048 main bytes, 8,192 blocks
  // need one page and 8,193 need two. The total below counts these pages once per copy, and is 0
  // without a table partition.
  m_BBTablepagesPerBlock = (m_dev_blocks + 4 * m_mainarea_sz_bytes - 1) / (4 * m_mainarea_sz_bytes);
  m_BBTablepages = m_dwTablePartition != kNone ? m_BBTablepagesPerBlock * m_dwPartitionLength[m_dwTablePartition] : 0;
  rtos::dbgprintf("m_BBTablepagesPerBlock = #%d, m_BBTablepages = #%d\n", static_cast<int>(m_BBTablepagesPerBlock),
                  static_cast<int>(m_BBTablepages));
  char line[96];
  std::snprintf(line, sizeof line, "BB Mark Location = #%d, m_bbmarkmask = 0x%X\n",
                static_cast<int>((m_dwBBMarkLocation - m_mainarea_sz_words) / m_dev_word_size), m_bbmarkmask);
  m_flashapi_p->EvtLogPost(line);
}

u32 BBMgr_MixedStyleMPF::NumBlocksProgGet() { return std::min(m_dev_blocks, m_img_blocks); }

u32 BBMgr_MixedStyleMPF::NumBlocksReadGet() { return NumBlocksProgGet(); }

bool BBMgr_MixedStyleMPF::Programming() const {
  const u32 op = m_flashapi_p->CurOpInfoGet()[0];
  return op == AlgorithmTypes::DEV_OP_PROGRAM || op == AlgorithmTypes::DEV_OP_PROG_VERIFY;
}

// The swap is its own inverse and applies during programming alone; reads and other operations see
// each block in its own place. PageDataGet has to swap under the same condition, or one block's
// data would land at the other's address.
u32 BBMgr_MixedStyleMPF::Exchanged(u32 blk) const {
  if (!m_bExchange || !Programming()) return blk;
  if (blk == 0) return m_dwBBMapBlock;
  if (blk == m_dwBBMapBlock) return 0;
  return blk;
}

// A block in no partition holds nothing of the image: programming it is an error, any other
// operation finds no block for it (a read gives erased bytes).
void BBMgr_MixedStyleMPF::BlockNumTranslate(u32 blk, u32* phys) {
  const u32 b = Exchanged(blk);
  const u32 p = FindPartition(static_cast<int>(b));
  if (p == kNone) {
    if (Programming()) BBRaise(*this, 40, __LINE__, _BBFileName, nullptr);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = BB_NO_BLOCK;
    return;
  }
  const u32 d = DeviceBlock(p, b);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = d;
  // All sockets start from the same device block. Styles 0 and 3 leave it there even when it is
  // bad, and PageDataGet withholds the data instead; the skipping styles move each socket by its
  // own bad-block list.
  switch (m_dwPartitionStyle[p]) {
    case 0:
    case 3: break;
    case 1: BlockNumTranslate_Skip(d, phys, m_dwPartitionStart[p]); break;
    case 2: Skip_Rev(d, phys, m_dwPartitionEnd[p]); break;
    default: BBRaise(*this, 40, __LINE__, _BBFileName, nullptr);
  }
}

// Counted down from the partition's end: the k-th block below End lands on the k-th good
// block below End.
void BBMgr_MixedStyleMPF::Skip_Rev(u32 logical, u32* phys, u32 end) {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    s64 c = logical;
    s64 hi = end;
    // Each pass counts the bad blocks in the stretch just covered and steps down by that many,
    // then examines only the newly entered stretch, until it holds none. With End 109, bad blocks
    // 108 and 106 and logical block 107, the first pass finds 108 and moves to 106, the second
    // finds 106 and moves to 105, and the third finds nothing. The partition's Start is not
    // consulted here; BadBlocksReadNotify compares the reserve with the bad blocks beforehand.
    for (;;) {
      const s64 lo = c;
      u32 n = 0;
      for (u32 i = 0; i < m_bad_blk_listed[s]; ++i) {
        const s64 x = m_bad_blk_table_p[s][i].blk_num;
        if (x >= lo && x <= hi) ++n;
      }
      hi = c - 1;
      c -= n;
      if (n == 0 || c < 0) break;
    }
    const bool outside = c < 0 || c >= static_cast<s64>(m_dev_blocks);
    // Running off the device is an error for an active socket, while an inactive one just gets no
    // block.
    if (outside && SocketActive(s)) BBRaise(*this, 40, __LINE__, _BBFileName, nullptr);
    phys[s] = outside ? BB_NO_BLOCK : static_cast<u32>(c);
  }
}

// Overwrites the table's fields in a page already copied to m_TablePage_p[s], leaving the other
// spare bytes as the image has them. The bad-block list is the socket's own, so the result can
// differ from socket to socket.
void BBMgr_MixedStyleMPF::TablePageBuild(int s, u32 page, u32 device_block) {
  u8* buf = m_TablePage_p[s];
  // The fields are laid out in byte order, so the page is converted before they are written and
  // converted back at the end; BB_TableAnalyzeResult makes the same conversion before it looks at
  // them.
  BBMgr_SwapEndian(buf, m_page_buf_sz_bytes, buf, static_cast<u8>(m_data_width));
  std::memcpy(buf + kSignatureAt, device_block == m_dev_blocks - 1 ? "Bbt0" : "1tbB", 4);
  const u32 first = page * 4 * m_mainarea_sz_bytes;
  const TwoBitLayout layout = TwoBitPairs::Sectors(first);
  const u32 sectors = m_page_buf_sz_bytes / Interleave::kSectorBytes;
  for (u32 k = 0; k < sectors; ++k) {
    u8* sector = buf + Interleave::kSectorBytes * k;
    // All blocks start as good, which also leaves the entries beyond the device at FF.
    std::memset(sector, 0xFF, Interleave::kSectorMain);
    if (k == 1) buf[kVersionAt] = kVersion;
    const u64 from = static_cast<u64>(first) + kBlocksPerSector * k;
    if (from <= m_dev_blocks) {
      for (u32 i = 0; i < m_bad_blk_listed[s]; ++i) {
        const u32 x = m_bad_blk_table_p[s][i].blk_num;
        // Bad block 2051 on page 0 belongs to sector 1, which starts at 2048. It is the fourth
        // block of that sector's first byte, so bits 6 and 7 are cleared and the byte reads 3F.
        if (x >= from && x < from + kBlocksPerSector && x < m_dev_blocks) TwoBitPairs::MarkBad(buf, layout, x);
      }
    }
    // The check bytes cover the finished data, so this has to follow the marking.
    Rs10::RS10_Encode(sector, sector + Rs10::kCheckAt);
  }
  BBMgr_SwapEndian(buf, m_page_buf_sz_bytes, buf, static_cast<u8>(m_data_width));
}

void BBMgr_MixedStyleMPF::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
  u32 b = blk;
  if (m_bExchange && Programming() && (blk == 0 || blk == m_dwBBMapBlock)) {
    // The other block's page comes from the host's image into the swap page.
    b = blk == 0 ? m_dwBBMapBlock : 0;
    const u64 offset = (static_cast<u64>(b) * m_pages_per_blk + page) * m_page_sz_bytes;
    u8* p = m_SwapPage_p;
    if (page >= m_pages_per_blk || m_flashapi_p->ImageBufGet(offset, &p, m_page_sz_bytes) < m_page_sz_bytes)
      BBRaise(*this, 40, __LINE__, _BBFileName, nullptr);
    mode = DATA_MODE_COMMON;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = p;
  } else {
    BadBlockMgr::PageDataGet(blk, page, mode, data, info);
  }
  // A block in no partition is never programmed: its page is the image's.
  const u32 p = FindPartition(static_cast<int>(b));
  if (p == kNone) return;
  // From here on b, not blk, decides the style and the device block, so an exchanged page is
  // treated as the block it really goes to.
  const u32 d = DeviceBlock(p, b);
  const u32 style = m_dwPartitionStyle[p];
  if (style == 0 || style == 3) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
      for (u32 i = 0; i < m_bad_blk_listed[s]; ++i) {
        if (m_bad_blk_table_p[s][i].blk_num != d) continue;
        // A null pointer withholds the page from this socket alone, which is why the mode has to
        // become per socket.
        data[s] = nullptr;
        mode = DATA_MODE_PER_DUT;
        break;
      }
    }
  }
  // Pages past the end of the table stay as the image has them. With 2,048 main bytes and 4,096
  // blocks, page 1 would start at block 8192, so only page 0 is built.
  if (!TableStyle(style) || static_cast<u64>(page) * 4 * m_mainarea_sz_bytes > m_dev_blocks) return;
  mode = DATA_MODE_PER_DUT;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (data[s] == nullptr) continue;
    // The sockets may share one source page, so each builds its table in a private copy; writing
    // in place would mix their bad blocks and alter the image.
    std::memcpy(m_TablePage_p[s], data[s], m_page_buf_sz_bytes);
    TablePageBuild(s, page, d);
    data[s] = m_TablePage_p[s];
  }
}

// Gives the image's own page, without a socket's generated table or the block-0 exchange. A block
// in no partition yields null.
void BBMgr_MixedStyleMPF::PageDataGetRead(u32 blk, u32 page, u8*& out, ImagePageInfo& info) {
  if (FindPartition(static_cast<int>(blk)) == kNone) {
    out = nullptr;
    return;
  }
  DATA_MODE_E mode;
  u8* data[MAX_SOCKET_NUM] = {};
  BadBlockMgr::PageDataGet(blk, page, mode, data, info);
  out = data[0];
}

bool BBMgr_MixedStyleMPF::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (!SocketActive(s)) continue;
    u32 count[kPartitions] = {};
    for (u32 i = 0; i < m_bad_blk_listed[s]; ++i) {
      const u32 x = m_bad_blk_table_p[s][i].blk_num;
      // A bad block is charged to the first used partition that contains it, so overlapping
      // partitions do not count it twice.
      for (u32 p = 0; p < kPartitions; ++p) {
        if (!IsPartitionUsed(p) || x < m_dwPartitionStart[p] || x > m_dwPartitionEnd[p]) continue;
        ++count[p];
        break;
      }
    }
    for (u32 p = 0; p < kPartitions; ++p) {
      if (!IsPartitionUsed(p)) continue;
      // A skipping partition whose reserve cannot take its bad blocks would put data on
      // another partition's blocks (or off the device), whatever its maxBB allows.
      const u32 style = m_dwPartitionStyle[p];
      const u64 room = static_cast<u64>(m_dwPartitionEnd[p]) + 1 - m_dwPartitionStart[p];
      // Blocks 0 to 99 with Length 95 have room for 5 bad blocks; a sixth gives 6 + 95 = 101, more
      // than 100, and fails the socket even if maxBB is 10.
      const bool short_of_room = (style == 1 || style == 2) && count[p] + static_cast<u64>(m_dwPartitionLength[p]) > room;
      if (count[p] <= m_dwPartitionMaxBB[p] && !short_of_room) continue;
      char line[128];
      // The operator reads the host's socket number.
      const int socket = static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1));
      if (count[p] > m_dwPartitionMaxBB[p])
        std::snprintf(line, sizeof line, "There are too many bad blocks(%d) in partition#%d on DUT%d, only #%d BB allowed\n",
                      static_cast<int>(count[p]), static_cast<int>(p), socket, static_cast<int>(m_dwPartitionMaxBB[p]));
      else
        std::snprintf(line, sizeof line, "Partition#%d cannot hold its data with %d bad blocks on DUT%d\n", static_cast<int>(p),
                      static_cast<int>(count[p]), socket);
      m_flashapi_p->EvtLogPost(line);
      // A false result ends the whole check with true at once; otherwise the remaining sockets are
      // still examined.
      if (!m_flashapi_p->SocketFailSet(AlgorithmTypes::DEV_OP_BADBLOCK, static_cast<u8>(1u << s), 0, 1)) return true;
      break;  // the socket is out of the job
    }
  }
  return false;
}

// Worked out for this object's partitions.
bool BBMgr_MixedStyleMPF::BBMDisturbBlankCheck() {
  for (u32 p = 0; p < kPartitions; ++p)
    if (IsPartitionUsed(p) && (m_dwPartitionStyle[p] == 0 || m_dwPartitionStyle[p] == 3)) return true;
  return false;
}

int BBMgr_MixedStyleMPF::BB_QueryStyle() { return m_dwTablePartition != kNone ? BBMARK_TABLE : BBMARK_DEFAULT; }

// Has to run before the table pages are analyzed: BB_TableAnalyzeResult only adds bits to the map
// and only raises the last page, so results of an earlier device would otherwise remain.
int BBMgr_MixedStyleMPF::BB_InitialHandleBBMark() {
  for (s32& last : m_dwLastTablePage) last = -1;
  if (m_BadBlockInfo_p != nullptr) std::memset(m_BadBlockInfo_p, 0, m_dev_blocks);
  return 1;
}

int BBMgr_MixedStyleMPF::BB_TableGetNumPages() { return static_cast<int>(m_BBTablepages); }

int BBMgr_MixedStyleMPF::BB_TableQueryPage(int i, int& blk, int& page) {
  // This test also covers the case of no table partition: the page total is then 0, and the arrays
  // are not indexed with kNone, which lies one past their end.
  if (i < 0 || static_cast<u32>(i) >= m_BBTablepages) return 0;
  const u32 p = m_dwTablePartition;
  // Pages are numbered copy by copy. With two pages per copy and a style 2 partition ending at
  // 1023 with Length 4, i = 5 is copy 2, page 1, in block 1020 + 2 = 1022.
  const u32 copy = static_cast<u32>(i) / m_BBTablepagesPerBlock;
  page = static_cast<int>(static_cast<u32>(i) % m_BBTablepagesPerBlock);
  blk = static_cast<int>(m_dwPartitionStyle[p] == 3 ? m_dwPartitionStart[p] + copy
                                                    : m_dwPartitionEnd[p] - m_dwPartitionLength[p] + 1 + copy);
  rtos::dbgprintf("BBMgr_MixedStyleMPF::BB_TableQueryPage check blk#%d, page#%d(0 based)\n", blk, page);
  return 1;
}

// The signature is looked for in sector 0, where the writer puts it; every sector's check
// bytes must match, and a socket's page counts up to its first sector that fails.
int BBMgr_MixedStyleMPF::BB_TableAnalyzeResult(int i, u16** data) {
  if (i < 0 || static_cast<u32>(i) >= m_BBTablepages) return 0;
  const u32 page = static_cast<u32>(i) % m_BBTablepagesPerBlock;
  const u32 first = page * 4 * m_mainarea_sz_bytes;
  const u32 sectors = m_page_buf_sz_bytes / Interleave::kSectorBytes;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (!SocketActive(s)) continue;
    u8* buf = m_TablePage_p[s];
    std::memset(buf, 0xFF, m_page_sz_bytes);
    BBTable_Flexmemcpy(buf, reinterpret_cast<u8*>(data[s]), 0, static_cast<u8>(m_data_width));
    BBMgr_SwapEndian(buf, m_page_buf_sz_bytes, buf, static_cast<u8>(m_data_width));
    if (std::memcmp(buf + kSignatureAt, "Bbt0", 4) != 0 && std::memcmp(buf + kSignatureAt, "1tbB", 4) != 0) {
      rtos::dbgprintf("BBMgr_MixedStyleMPF::BB_TableAnalyzeResult signature check error\n");
      continue;
    }
    for (u32 k = 0; k < sectors; ++k) {
      const u64 from = static_cast<u64>(first) + kBlocksPerSector * k;
      if (from > m_dev_blocks) break;
      // Sectors accepted before the failing one stay merged, and the other copies can still supply
      // the rest.
      if (!Rs10::RS10_Check(buf + Interleave::kSectorBytes * k)) {
        rtos::dbgprintf("BBMgr_MixedStyleMPF::BB_TableAnalyzeResult ECC check error\n");
        break;
      }
      const u32 end = static_cast<u32>(std::min<u64>(from + kBlocksPerSector, m_dev_blocks));
      const TwoBitLayout sector = TwoBitPairs::Flat(Interleave::kSectorBytes * k, static_cast<u32>(from));
      TwoBitPairs::ForEachBad(buf, sector, end, TwoBitRule::bad_unless_11,
                              [&](u32 x) { m_BadBlockInfo_p[x] = static_cast<u8>(m_BadBlockInfo_p[x] | 1u << s); });
      if (m_dwLastTablePage[s] < static_cast<s32>(page)) m_dwLastTablePage[s] = static_cast<s32>(page);
    }
  }
  return 1;
}

// Copies out one byte per device block, so the caller's table must have room for m_dev_blocks
// bytes. It refuses, leaving the table untouched, unless each active socket has an accepted sector
// on the last page of a copy.
bool BBMgr_MixedStyleMPF::BB_GetBadBlockInfo(u8* table) {
  if (table == nullptr) return false;
  const u16 active = LM_Phapi::ActiveDUTMaskGet();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    if ((active >> s & 1u) != 0 && m_dwLastTablePage[s] < static_cast<s32>(m_BBTablepagesPerBlock) - 1) return false;
  std::memcpy(table, m_BadBlockInfo_p, m_dev_blocks);
  return true;
}
