// The i.MX NAND-controller table family: keys, selection, maps, table pages and read-back.
#include "ImxNfcTableFamily.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Imx31NfcHamming.h"
#include "LM_Phapi.h"
#include "LineColumnEcc.h"
#include "SFKeys.h"
#include "rtos.h"

namespace {

constexpr const char* kKeyBBTEnabled = "BBT Enabled";
constexpr const char* kKeyEccStart = "Internal ECC Starting Block #";
constexpr const char* kNoMemory = "Malloc is not successful.";

constexpr u32 kMarkEntries = 64;
constexpr u32 kMarkLastOffset = kMarkEntries - 2;  // entry 63 holds the end code
constexpr u32 kSector1 = 528;

template <class T>
T* HostAlloc(BadBlockMgr& m, u64 bytes, const char* file) {
  void* p = bytes <= 0xFFFFFFFFu ? m.m_flashapi_p->MemAlloc(static_cast<u32>(bytes)) : nullptr;
  if (p == nullptr) BBRaise(m, 553, __LINE__, file, kNoMemory);
  return static_cast<T*>(p);
}

// A mark offset past the table would write beyond it or over its end code.
[[noreturn]] void MarkOffsetRefuse(BadBlockMgr& m, const IMX_NFC_RULE& r, u32 offset, u32 last) {
  char msg[120];
  std::snprintf(msg, sizeof msg, "%s %u lies outside the special bad block mark table (0 to %u)", kBBMarkKeyOffset,
                static_cast<unsigned>(offset), static_cast<unsigned>(last));
  BBRaise(m, 552, __LINE__, r.file, msg);
}

// The 64 codes, none judged but the end code in the last entry.
u16* MarkTableNew(BadBlockMgr& m, const IMX_NFC_RULE& r) {
  u16* t = HostAlloc<u16>(m, kMarkEntries * sizeof(u16), r.file);
  std::fill(t, t + kMarkEntries, u16{BB_SPMARK_SKIP});
  t[kMarkEntries - 1] = BB_SPMARK_END;
  return t;
}

}  // namespace

void ImxMeccCheck(const u8* sector, u8* check) {
  const LineColumnEcc::Parities p = LineColumnEcc::Compute(sector, 512);
  const u32 odd = p.OddWord();
  const u32 even = p.EvenWord();
  check[0] = static_cast<u8>(~(odd >> 8));
  check[1] = static_cast<u8>(~odd);
  check[2] = static_cast<u8>(~(even >> 8));
  check[3] = static_cast<u8>(~even);
}

BBImxNfcModel::~BBImxNfcModel() {
  for (u8*& page : m_TablePage_p) BBHostFree(*this, page);
  BBHostFree(*this, m_BadBlockInfo_p);
}

bool BBImxNfcModel::HasTablePartition(const IMX_NFC_RULE& r) const {
  return r.form != IMX_TABLE_FORM::none && !(r.bbt_key && m_dwBBTEnabled != 0);
}

BbtPage::Device BBImxNfcModel::PageDevice() const {
  return {m_page_sz_bytes, m_mainarea_sz_bytes, m_dev_word_size, m_dev_blocks};
}

void BBImxNfcModel::Post(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(m_MsgBuf, sizeof m_MsgBuf, format, args);
  va_end(args);
  m_flashapi_p->EvtLogPost(m_MsgBuf);
}

void BBImxNfcModel::Detail(const IMX_NFC_RULE& r, u32 level, const char* format, ...) {
  const bool debug_channel = r.member == IMX_MEMBER::imx25;
  if (!debug_channel && m_dwDebugLevel < level) return;
  char text[200];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (debug_channel) {
    rtos::dbgprintf("%s", text);
  } else {
    m_flashapi_p->EvtLogPost(text);
  }
}

// ---- set-up ----

void BBImxNfcModel::ImxInitialize(const IMX_NFC_RULE& r) {
  m_dwDebugLevel = 1;
  if (r.shared_level != nullptr) {
    m_dwDebugLevel = *r.shared_level;  // read at each power-up step
  } else if (r.member == IMX_MEMBER::imx25) {
    // No keys of its own: its detail lines go to the debug channel.
  } else if (r.first_key_is_ecc_start) {
    m_flashapi_p->SFValueGet(kSFKeyDebugInEvtLog, &m_dwDebugLevel);
    m_dwOnChipEccStart = 0;
    m_flashapi_p->SFValueGet(kKeyEccStart, &m_dwOnChipEccStart);
  } else {
    m_dwBBTEnabled = 0;
    if (r.bbt_key) m_flashapi_p->SFValueGet(kKeyBBTEnabled, &m_dwBBTEnabled);
    m_flashapi_p->SFValueGet(kSFKeyDebugInEvtLog, &m_dwDebugLevel);
  }
  const u32 first = r.first_key_is_ecc_start ? m_dwOnChipEccStart : m_dwBBTEnabled;
  if (r.built_line != nullptr)
    Post(r.built_line, __DATE__, __TIME__, static_cast<int>(first), static_cast<int>(m_dwDebugLevel));
  BadBlockMgr::Initialize();

  if (r.form == IMX_TABLE_FORM::imx31) {
    // Table, pattern and codes in sector 0's data and spare: the 512-byte Hamming value
    // must not cover its own bytes (P below 512), and the table holds fewer than 4P blocks.
    const u32 at = Imx31PatternAt();
    if (at < 512)
      Caller(r, __LINE__).RaiseF(552, "Table page does not fit main areas of %u words (2048 at least)", m_page_size);
    if (m_dev_blocks >= 4 * at)
      Caller(r, __LINE__).RaiseF(552, "Table page does not fit %u blocks (fewer than %u)", m_dev_blocks, 4 * at);
  } else if (r.form != IMX_TABLE_FORM::none) {
    // The table pages and their read-back need the form's geometry, whoever builds the pages.
    BbtPage::CheckDevice(PageDevice(), Caller(r, __LINE__));
  }
  if (r.form != IMX_TABLE_FORM::none) {
    for (u8*& page : m_TablePage_p) {
      if (page == nullptr) page = HostAlloc<u8>(*this, m_page_sz_bytes, r.file);
    }
    if (m_BadBlockInfo_p == nullptr) {
      m_BadBlockInfo_p = HostAlloc<u8>(*this, m_dev_blocks, r.file);
      std::memset(m_BadBlockInfo_p, 0, m_dev_blocks);
    }
    // The generated pages lie in the scheme's buffers, not in the request's.
    m_bVLIncompatible = true;
  }

  KeysRead(r);
  m_dwPartitionNum = 0;
  for (u32 p = 0; p < kPartitions; ++p) {
    if (IsPartitionUsed(p)) m_dwPartitionNum = p + 1;
  }
  if (HasTablePartition(r) && m_dwPartitionNum == 0) BBRaise(*this, 553, __LINE__, r.file, "No partition used for the BB table.");
  SelectionBuild(r);

  for (u32*& map : m_dwBlockMap) {
    if (map == nullptr) map = HostAlloc<u32>(*this, static_cast<u64>(m_dev_blocks) * sizeof(u32), r.file);
    for (u32 b = 0; b < m_dev_blocks; ++b) map[b] = b;
  }
  MarkTableBuild(r);
}

void BBImxNfcModel::KeysRead(const IMX_NFC_RULE& r) {
  char key[BB_PARTITION_KEY_CHARS];
  for (u32 p = 0; p < kPartitions; ++p) {
    BBPartitionKey(key, BB_QMP_KEYS.start_fmt, BB_QMP_KEYS, p);
    SFValueGetPrivate(key, &m_dwPartitionStart[p], __LINE__, r.file);
    BBPartitionKey(key, BB_QMP_KEYS.end_fmt, BB_QMP_KEYS, p);
    SFValueGetPrivate(key, &m_dwPartitionEnd[p], __LINE__, r.file);
    BBPartitionKey(key, BB_QMP_KEYS.length_fmt, BB_QMP_KEYS, p);
    SFValueGetPrivate(key, &m_dwPartitionLength[p], __LINE__, r.file);
    m_dwPartitionSize[p] = m_dwPartitionEnd[p] - m_dwPartitionStart[p] + 1;
    if (m_dwPartitionEnd[p] == 0xFFFFFFFFu) continue;
    if (m_dwPartitionEnd[p] > m_dev_blocks) BBRaise(*this, 553, __LINE__, r.file, "Partition End Address exceeds device size.");
    if (m_dwPartitionEnd[p] < m_dwPartitionStart[p])
      BBRaise(*this, 553, __LINE__, r.file, "Partition Start address exceeds end address.");
    if (m_dwPartitionSize[p] < m_dwPartitionLength[p]) BBRaise(*this, 553, __LINE__, r.file, r.length_msg);
    if (p > 0 && m_dwPartitionStart[p] <= m_dwPartitionEnd[p - 1]) BBRaise(*this, 553, __LINE__, r.file, "Partition overlap.");
  }
}

void BBImxNfcModel::SelectionBuild(const IMX_NFC_RULE& r) {
  FlashProgAPI& host = *m_flashapi_p;
  const u64 dev = m_dev_blocks;
  for (u32 b = 0; b < m_dev_blocks; ++b) host.BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
  const u32 table = HasTablePartition(r) ? m_dwPartitionNum - 1 : kPartitions;
  // Counted in 64 bits and cut to the device: an End of 0xFFFFFFFF passes the key checks.
  const auto select = [&](u64 b) {
    if (b < dev) host.BlockEnableSet(BLOCK_OP_PROGRAM, static_cast<u32>(b), true);
  };
  const bool imx25 = r.member == IMX_MEMBER::imx25;
  for (u32 p = 0; p < kPartitions; ++p) {
    if (!IsPartitionUsed(p)) continue;
    const bool imx31 = r.member == IMX_MEMBER::imx31;
    for (u64 k = 0; k < m_dwPartitionLength[p]; ++k) {
      if (p != table || imx25 || imx31) select(m_dwPartitionStart[p] + k);
      if (p == table && !imx31) select(static_cast<u64>(m_dwPartitionEnd[p]) - k);
    }
  }
  // The i.MX31 member's table block is programmed wherever its partition's Length ends.
  if (r.member == IMX_MEMBER::imx31 && table < kPartitions) select(dev - 1);
  // The i.MX25 member programs its four top blocks whatever the partitions say.
  for (u64 k = 0; imx25 && k < kTablePages && k < dev; ++k) select(dev - 1 - k);
  host.BlockEnableCommit();
}

void BBImxNfcModel::MarkTableBuild(const IMX_NFC_RULE& r) {
  if (m_SpecialBBmark_p != nullptr) return;
  if (r.member == IMX_MEMBER::imx25) {
    // The default position, and "Bad Block Marker Offset" (bytes on a 16-bit bus).
    if (m_dev_word_size != 1 && m_dev_word_size != 2)
      BBRaise(*this, 553, __LINE__, r.file, "device data width specified niether 16 nor 8!?");
    const u32 d = m_dev_word_size == 1 && m_page_size == 512 ? 5 : 0;
    u32 k = d;
    m_flashapi_p->SFValueGet(kBBMarkKeyOffset, &k);
    const u32 last = m_dev_word_size == 1 ? kMarkLastOffset : 2 * kMarkLastOffset + 1;
    if (k > last) MarkOffsetRefuse(*this, r, k, last);
    u16* t = MarkTableNew(*this, r);
    const u16 code = m_dev_word_size == 1 ? BB_SPMARK_LOW_GOOD : BB_SPMARK_WORD_GOOD;
    t[d] = code;
    t[m_dev_word_size == 1 ? k : k / 2] = code;
    m_SpecialBBmark_p = t;
    return;
  }
  u32 valid = 0, offset = 0, masks = 0;
  m_flashapi_p->SFValueGet(kBBMarkKeyValid, &valid);
  m_flashapi_p->SFValueGet(kBBMarkKeyOffset, &offset);
  m_flashapi_p->SFValueGet(kBBMarkKeyMasks, &masks);
  if (m_dev_word_size != 1 && m_dev_word_size != 2)
    BBRaise(*this, 553, __LINE__, r.file, "device data width specified nither 16 nor 8!?");
  if (valid != 0 && offset > kMarkLastOffset) MarkOffsetRefuse(*this, r, offset, kMarkLastOffset);
  u16* t = MarkTableNew(*this, r);
  if (m_dev_word_size == 1) {
    t[m_page_size == 512 ? 5 : 0] = BB_SPMARK_LOW_GOOD;
    if (valid != 0) t[offset] = BB_SPMARK_LOW_GOOD;
  } else {
    const bool small = m_page_size == 256;
    t[0] = BB_SPMARK_WORD_GOOD;
    if (small) t[5] = BB_SPMARK_WORD_GOOD;
    if (valid != 0) {
      t[offset] = BB_SPMARK_WORD_GOOD;
      if (masks == 1 || masks == 2) {
        const u16 code = masks == 1 ? BB_SPMARK_LOW_GOOD : BB_SPMARK_HIGH_GOOD;
        t[offset] = code;
        t[0] = code;
        if (small) t[5] = code;
      }
    }
  }
  m_SpecialBBmark_p = t;
}

// ---- power-up ----

void BBImxNfcModel::LevelRefresh(const IMX_NFC_RULE& r) {
  if (r.shared_level == nullptr) return;
  m_flashapi_p->SFValueGet(kSFKeyDebugInEvtLog, r.shared_level);
  m_dwDebugLevel = *r.shared_level;
}

bool BBImxNfcModel::ImxBadBlocksReadNotify(const IMX_NFC_RULE& r) {
  LevelRefresh(r);
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  if (ImxMapBlocks(r)) return true;
  if (r.member == IMX_MEMBER::imx25 || (r.member == IMX_MEMBER::imx31 && m_dwDebugLevel == 0)) return false;
  for (int s = MAX_SOCKET_NUM - 1; s >= 0; --s) {
    if (!SocketActive(s)) continue;
    for (u32 p = 0; p < m_dwPartitionNum; ++p) PrintPartitionTable(s, p);
  }
  for (int s = MAX_SOCKET_NUM - 1; s >= 0; --s) PrintMappedBlocks(s);
  return false;
}

bool BBImxNfcModel::ImxMapBlocks(const IMX_NFC_RULE& r) {
  if (m_dwBlockMap[0] == nullptr) return false;  // no set-up yet: nothing to map
  LevelRefresh(r);
  const BB_PARTITION_TABLE t = Partitions();
  const BB_PARTITION_MAP_RULE rule{r.file, r.short_line, /*signed_reserve=*/false};
  const u32 table = HasTablePartition(r) ? m_dwPartitionNum - 1 : kPartitions;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    for (u32 b = 0; b < m_dev_blocks; ++b) m_dwBlockMap[s][b] = b;
    for (u32 p = 0; p < kPartitions; ++p) m_dwBadBlksInPartition[s][p] = 0;
    for (u32 p = 0; p < m_dwPartitionNum; ++p) {
      if (!IsPartitionUsed(p)) continue;
      if (p != table && r.member != IMX_MEMBER::imx25) {
        const BB_PARTITION_MAP got = BBPartitionSkipMap(*this, s, p, t, m_dwBlockMap[s], rule);
        m_dwBadBlksInPartition[s][p] = got.bad;
        if (got.stop) return true;
        continue;
      }
      const BB_PARTITION_MAP got = BBPartitionCheck(*this, s, p, t, rule);
      m_dwBadBlksInPartition[s][p] = got.bad;
      if (got.stop) return true;
      // The table blocks' targets must lie on the device, as an ordinary partition's must.
      if (m_dwPartitionEnd[p] >= m_dev_blocks) {
        ExcErrorMsg(32, __LINE__, r.file, r.end_assert);
        return true;
      }
      if (p == table) {
        if (r.member == IMX_MEMBER::imx25 ? TopBlocksMap(r, s, p) : TablePartitionMap(r, s, p)) return true;
        continue;
      }
      if (m_dwPartitionStart[p] >= 0x80000000u) {
        ExcErrorMsg(32, __LINE__, r.file, "assert failed: logBlock>=0");
        return true;
      }
      BBPartitionWalkMap(*this, s, p, t, m_dwBlockMap[s], rule);
    }
  }
  return false;
}

bool BBImxNfcModel::TooManyBad(const IMX_NFC_RULE& r, int s, u32 p) {
  const u32 bad = m_dwBadBlksInPartition[s][p];
  Post(r.too_many_line, static_cast<int>(bad), static_cast<int>(p), static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)));
  return !m_flashapi_p->SocketFailSet(AlgorithmTypes::DEV_OP_READ, static_cast<u8>(1u << s), bad, 0x4444);
}

bool BBImxNfcModel::TablePartitionMap(const IMX_NFC_RULE& r, int s, u32 p) {
  const u32 start = m_dwPartitionStart[p];
  const u32 end = m_dwPartitionEnd[p];
  if (end <= start) return TooManyBad(r, s, p);
  // Main table on the highest good block, the mirror on the next one below: the target
  // finds both by their patterns, and each needs a block of its own.
  const u32 tables = r.member == IMX_MEMBER::imx31 ? 1 : 2;  // main, and the mirror below it
  u32 top[2];
  const u32 found = GoodBlocksPick(s, start, end + 1, tables, BB_PICK_LAST, top);
  if (found == 0) return TooManyBad(r, s, p);
  u32* map = m_dwBlockMap[s];
  map[m_dev_blocks - 1] = top[0];
  if (top[0] != m_dev_blocks - 1) Post(r.mapped_line, static_cast<int>(4 - s), static_cast<int>(top[0]));
  if (found < tables) return TooManyBad(r, s, p);
  if (tables == 2) map[m_dev_blocks - 2] = top[1];
  return KeptBlocksCheck(r, s, p, top, tables);
}

bool BBImxNfcModel::TopBlocksMap(const IMX_NFC_RULE& r, int s, u32 p) {
  const u32 start = m_dwPartitionStart[p];
  if (m_dev_blocks - 1 <= start) return TooManyBad(r, s, p);
  const BadBlkTable* list = m_bad_blk_table_p[s];
  const u32 listed = list != nullptr ? m_bad_blk_listed[s] : 0;
  u32* map = m_dwBlockMap[s];
  u32 tables[kTablePages];
  u32 placed = 0;
  u32 l = m_dev_blocks - 1;
  u64 m = m_dev_blocks - 1;  // one above the candidate, so that the walk never wraps
  for (; placed < kTablePages && l > start; --l) {
    while (m > 0 && BBListedIn(list, listed, static_cast<u32>(m), static_cast<u32>(m) + 1) != 0) --m;
    // A table below the partition's Start would lie on another partition's blocks.
    if (m < start || BBListedIn(list, listed, static_cast<u32>(m), static_cast<u32>(m) + 1) != 0) break;
    const u32 at = static_cast<u32>(m);
    map[l] = at;
    tables[placed++] = at;
    if (l != at) Detail(r, 0, "Mapped socket: %d  BB/PP-table %d blocks to: %d \n", 4 - s, static_cast<int>(l), static_cast<int>(at));
    if (l - at > 4 && TooManyBad(r, s, p)) return true;
    if (m == 0) break;
    --m;
  }
  if (placed < kTablePages) return TooManyBad(r, s, p);
  return KeptBlocksCheck(r, s, p, tables, placed);
}

bool BBImxNfcModel::KeptBlocksCheck(const IMX_NFC_RULE& r, int s, u32 p, const u32* tables, u32 count) {
  // The partition's other selected blocks stay on themselves, where the target reads them:
  // a bad one, or one a table took, cannot hold its image block.
  const bool imx25 = r.member == IMX_MEMBER::imx25;
  const bool imx31 = r.member == IMX_MEMBER::imx31;
  const u32 first_table = m_dev_blocks - (imx25 ? kTablePages : imx31 ? 1 : 2);
  const BadBlkTable* list = m_bad_blk_table_p[s];
  const u32 listed = list != nullptr ? m_bad_blk_listed[s] : 0;
  const auto kept_fails = [&](u64 b) {
    if (b >= first_table) return false;
    if (BBListedIn(list, listed, static_cast<u32>(b), static_cast<u32>(b) + 1) != 0) return true;
    return std::find(tables, tables + count, static_cast<u32>(b)) != tables + count;
  };
  for (u64 k = 0; k < m_dwPartitionLength[p]; ++k) {
    if (!imx31 && k <= m_dwPartitionEnd[p] && kept_fails(m_dwPartitionEnd[p] - k)) return TooManyBad(r, s, p);
    if ((imx25 || imx31) && kept_fails(m_dwPartitionStart[p] + k)) return TooManyBad(r, s, p);
  }
  return false;
}

void BBImxNfcModel::PrintPartitionTable(int s, u32 p) {
  if (p == 0) Post("Skt P StartB EndB Size BB");
  if (!IsPartitionUsed(p)) return;
  Post("%3X %1X %4d %4d %4d %4d", static_cast<unsigned>(4 - s), static_cast<unsigned>(p),
       static_cast<int>(m_dwPartitionStart[p]), static_cast<int>(m_dwPartitionEnd[p]),
       static_cast<int>(m_dwPartitionLength[p]), static_cast<int>(m_dwBadBlksInPartition[s][p]));
}

void BBImxNfcModel::PrintMappedBlocks(int s) {
  const BadBlkTable* list = m_bad_blk_table_p[s];
  if (list == nullptr || m_dwBlockMap[s] == nullptr) return;
  for (u32 i = 0; i < m_bad_blk_listed[s]; ++i) {
    const u32 b = list[i].blk_num;
    if (b >= m_dev_blocks) continue;
    Post("SKT:%d, Blocks mapped %d --> %d", 4 - s, static_cast<int>(b), static_cast<int>(m_dwBlockMap[s][b]));
  }
}

void BBImxNfcModel::ImxBlockNumTranslate(const IMX_NFC_RULE& r, u32 blk, u32* phys) {
  if (blk > m_dev_blocks - 1 || m_dwBlockMap[0] == nullptr) BBRaise(*this, 552, __LINE__, r.file, "Wrong Block # Passed In");
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = m_dwBlockMap[s][blk];
}

// ---- table pages ----

void BBImxNfcModel::ImxPageDataGet(const IMX_NFC_RULE& r, u32 blk, u32 page, DATA_MODE_E& mode, u8** data,
                                   ImagePageInfo& info) {
  ImagePageGet(blk, page, mode, data, info, __LINE__, r.file);
  if (r.member == IMX_MEMBER::imx31) {
    if (blk != m_dev_blocks - 1 || page != 0) return;
    // The image's page is the template: the table, pattern and codes replace its first bytes.
    static constexpr u8 kTemplate[6] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF};
    if (std::memcmp(data[0], kTemplate, sizeof kTemplate) != 0) {
      Post("BB-TABLE not found in image.bin - %d", static_cast<int>(page));
      BBRaise(*this, 552, __LINE__, r.file, "Bbt0 Signature not found in image.bin");
    }
    const u8* image = data[0];
    mode = DATA_MODE_PER_DUT;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
      std::memcpy(m_TablePage_p[s], image, m_page_sz_bytes);
      Imx31PageBuild(s, page, r);
      data[s] = m_TablePage_p[s];
    }
    return;
  }
  if (blk < m_dev_blocks - 2) return;
  const bool imx25 = r.member == IMX_MEMBER::imx25;
  if (page != 0) {
    if (!imx25) return;
    // The rest of the two table blocks is programmed blank.
    std::memset(m_TablePage_p[0], 0xFF, m_page_sz_bytes);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_TablePage_p[0];
    return;
  }
  if (imx25) {
    rtos::dbgprintf("PageDataGet Blk:%d P:%d S:%d\n", static_cast<int>(blk), static_cast<int>(page),
                    static_cast<int>(m_page_sz_bytes));
  } else if (!(r.page_line_for_tables && m_dwBBTEnabled != 0)) {
    Post("PageDataGet Blk:%d P:%d S:%d BBT-enabled? %X", static_cast<int>(blk), static_cast<int>(page),
         static_cast<int>(m_page_sz_bytes), static_cast<unsigned>(m_dwBBTEnabled));
  }
  if (!HasTablePartition(r)) return;
  mode = DATA_MODE_PER_DUT;
  for (u8* buf : m_TablePage_p) std::memset(buf, 0xFF, m_page_sz_bytes);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (!SocketActive(s)) continue;
    TablePageBuild(r, s, blk, blk == m_dev_blocks - 2);
    data[s] = m_TablePage_p[s];
  }
  Detail(r, 1, imx25 ? "Added BB-TABLE in image.bin %d %d %x %x\n" : "Added BB-TABLE in image.bin %d %d %x %x",
         static_cast<int>(blk), static_cast<int>(page), static_cast<unsigned>(data[0][512]),
         static_cast<unsigned>(data[0][513]));
}

void BBImxNfcModel::TablePageBuild(const IMX_NFC_RULE& r, int s, u32 blk, bool mirror) {
  u8* page = m_TablePage_p[s];
  const BbtPage::Device dev = PageDevice();
  const CodeCaller caller = Caller(r, __LINE__);
  const bool imx25 = r.member == IMX_MEMBER::imx25;
  const auto post9 = [&](u32 level, const char* label, const u8* b) {
    if (imx25 || m_dwDebugLevel < level) return;
    Post("%s %X %X %X %X %X %X %X %X %X", label, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8]);
  };
  if (r.form == IMX_TABLE_FORM::reed_solomon) {
    BbtPage::Begin(page, dev, mirror, caller);
  } else {
    // The four-byte code's self-check: its value for 512 FF bytes is FF FF FF FF.
    std::memset(page, 0xFF, m_page_sz_bytes);
    std::memcpy(page + BbtPage::kPatternAt, mirror ? BbtPage::kMirrorPattern : BbtPage::kMainPattern, 4);
    page[BbtPage::kVersionAt] = BbtPage::kVersion;
    u8 computed[BbtPage::kCheckBytes];
    std::memset(computed, 0xFF, sizeof computed);
    ImxMeccCheck(page, computed);
    BbtPage::SelfCheck(page + BbtPage::kSector0Check, computed, caller);
  }
  post9(1, "ecc-SanityChk", page + BbtPage::kSector0Check);
  const BadBlkTable* list = m_bad_blk_table_p[s];
  for (u32 i = 0; list != nullptr && i < m_bad_blk_listed[s]; ++i) {
    const u32 b = list[i].blk_num;
    if (b >= m_dev_blocks) continue;
    BbtPage::MarkBad(page, b);
    Detail(r, 2,
           imx25 ? "skt: %x Tbl:%x: Adding B.Blk# %4d loc:%4x dat:%2x %2x\n"
                 : "Dut: %x Tbl:%x: Adding B.Blk# %4d loc:%4x dat:%2x %2x",
           static_cast<unsigned>(4 - s), static_cast<unsigned>(m_dev_blocks - blk), static_cast<int>(b),
           BbtPage::TableBytePos(b), static_cast<unsigned>(page[BbtPage::TableBytePos(b)]), static_cast<unsigned>(b % 4));
  }
  if (r.form == IMX_TABLE_FORM::reed_solomon) {
    BbtPage::Finish(page, dev);
  } else {
    if (m_dev_word_size == 2) BBMgr_SwapEndian(page, m_page_sz_bytes, nullptr, 16);
    ImxMeccCheck(page, page + BbtPage::kSector0Check);
    ImxMeccCheck(page + kSector1, page + BbtPage::kSector1Check);
  }
  post9(2, "ecc-tbl0Check", page + BbtPage::kSector0Check);
  post9(1, "ecc-tbl1Check", page + BbtPage::kSector1Check);
}

void BBImxNfcModel::Imx31PageBuild(int s, u32 page_no, const IMX_NFC_RULE& r) {
  u8* page = m_TablePage_p[s];
  const u32 at = Imx31PatternAt();
  std::memset(page, 0xFF, at);
  std::memcpy(page + at, BbtPage::kMainPattern, 4);
  page[at + 4] = BbtPage::kVersion;
  page[at + 5] = 0xFF;
  const BadBlkTable* list = m_bad_blk_table_p[s];
  for (u32 i = 0; list != nullptr && i < m_bad_blk_listed[s]; ++i) {
    const u32 b = list[i].blk_num;
    if (b < m_dev_blocks) page[b / 4] = static_cast<u8>(page[b / 4] & ~(3u << (2 * (b % 4))));
  }
  if (m_dev_word_size == 2) BBMgr_SwapEndian(page, m_page_sz_bytes, nullptr, 16);
  const u32 data_value = Imx31Hamming::make_ecc_512byte(page);
  const u32 spare_value = Imx31Hamming::make_ecc_3byte(page + at);
  for (u32 k = 0; k < 3; ++k) page[at + 6 + k] = static_cast<u8>(data_value >> (8 * k));
  for (u32 k = 0; k < 2; ++k) page[at + 9 + k] = static_cast<u8>(spare_value >> (8 * k));
}

u32 BBImxNfcModel::ImxGetPreProgBlock(const IMX_NFC_RULE& r, u32* phys) {
  const u32 blk = m_dev_blocks - 1;
  BlockNumTranslate(blk, phys);
  if (r.member == IMX_MEMBER::imx25)
    rtos::dbgprintf("PreProgram (BB-table) Block # %d \n", static_cast<int>(blk));
  else if (r.member == IMX_MEMBER::imx31)
    Post("GMPF_NFC_IMX_ECC- PreProgram (BB-table) Block # %d ", static_cast<int>(blk));
  else
    Post("PreProgram (BB-table) Block # %d ", static_cast<int>(blk));
  return blk;
}

// ---- read-back ----

int BBImxNfcModel::ImxInitialHandleBBMark() {
  m_dwTablePageFound = -1;
  // Each scan finds its own devices' tables: a table block kept from an earlier device
  // would let a fresh one pass as reprogrammed, with no bad blocks.
  std::fill(m_dwTableBlock, m_dwTableBlock + MAX_SOCKET_NUM, 0u);
  if (m_BadBlockInfo_p != nullptr) std::memset(m_BadBlockInfo_p, 0, m_dev_blocks);
  return 1;
}

int BBImxNfcModel::ImxTableAnalyzeResult(const IMX_NFC_RULE& r, int i, u16** data) {
  const u32 block = m_dev_blocks - kTablePages + static_cast<u32>(i);
  if (r.member == IMX_MEMBER::imx31) return Imx31TableAnalyze(r, i, block, data);
  const bool imx25 = r.member == IMX_MEMBER::imx25;
  if (!imx25 && ((m_dwDebugLevel != 0 && i == 0) || (m_dwDebugLevel > 2 && i < 10)))
    Post(r.search_line, i, static_cast<unsigned>(block), static_cast<unsigned>(m_page_size));
  if (i < 0 || static_cast<u32>(i) >= kTablePages || m_BadBlockInfo_p == nullptr) return 0;
  const BbtPage::Device dev = PageDevice();
  const u16 active = LM_Phapi::ActiveDUTMaskGet();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if ((active >> s & 1u) == 0) continue;
    u8* page = m_TablePage_p[s];
    const bool table = BbtPage::Read(data[s], page, dev, Caller(r, __LINE__));
    Detail(r, 2, r.hello_line, s, static_cast<unsigned>(block), i, static_cast<unsigned>(m_page_size),
           static_cast<unsigned>(active), static_cast<unsigned>(s), static_cast<unsigned>(page[512]),
           static_cast<unsigned>(page[513]));
    if (!table) continue;
    Detail(r, 1, imx25 ? "BB-Signature found in device: %d  block: %d  index: %d\n" : "BB-Signature found in device: %d  block: %d  index: %d",
           4 - s, static_cast<int>(block), i);
    BbtPage::ForEachBad(page, dev, [&](u32 b) {
      if (b != block) {
        m_BadBlockInfo_p[b] = static_cast<u8>(m_BadBlockInfo_p[b] | (1u << s));
        return;
      }
      if (!imx25 && m_dwDebugLevel == 0) return;
      // The i.MX25 member programs the block read again, the others the top block.
      const u32 again = imx25 ? block : m_dev_blocks - 1;
      m_flashapi_p->BlockEnableSet(BLOCK_OP_ERASE, again, true);
      m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, again, true);
      m_flashapi_p->BlockEnableCommit();
      Detail(r, 1,
             imx25 ? "BBmark found: s:%d b:%d i:%d, Enabling Erase & Program for BBTABLE block.\n"
                   : "BBmark found: s:%d b:%d i:%d, Enabling Erase & Program for BBTABLE block.",
             4 - s, static_cast<int>(block), i);
    });
    m_dwTableBlock[s] = block;
    m_dwTablePageFound = i;
  }
  return 1;
}

int BBImxNfcModel::Imx31TableAnalyze(const IMX_NFC_RULE& r, int i, u32 block, u16** data) {
  if (i == 0) Post("GMPF_NFC_IMX_ECC- Searching BBTABLE pageindex:#%d %x", i, static_cast<unsigned>(m_page_size));
  LevelRefresh(r);
  if (i < 0 || static_cast<u32>(i) >= kTablePages || m_BadBlockInfo_p == nullptr) return 0;
  static constexpr u8 kTable[6] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF};
  const BbtPage::Device dev = PageDevice();
  const u32 at = Imx31PatternAt();
  const u16 active = LM_Phapi::ActiveDUTMaskGet();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if ((active >> s & 1u) == 0) continue;
    u8* page = m_TablePage_p[s];
    BbtPage::Flexmemcpy(page, data[s], 0, 0, dev, Caller(r, __LINE__));
    if (m_dev_word_size == 2) BBMgr_SwapEndian(page, m_page_sz_bytes, nullptr, 16);
    if (std::memcmp(page + at, kTable, sizeof kTable) != 0) continue;
    if (m_dwDebugLevel > 1)
      Post("BB-Signature found in device: %d  block: %d  index: %d", 4 - s, static_cast<int>(block), i);
    for (u32 j = 0; j < m_mainarea_sz_bytes && 4 * j < m_dev_blocks && j < at; ++j) {
      if (page[j] == 0xFF) continue;
      for (u32 k = 0; k < 4; ++k) {
        const u32 b = 4 * j + k;
        if (((page[j] >> (2 * k)) & 3u) != 0 || b >= m_dev_blocks) continue;
        if (b != block) {
          m_BadBlockInfo_p[b] = static_cast<u8>(m_BadBlockInfo_p[b] | (1u << s));
          continue;
        }
        if (m_dwDebugLevel == 0) continue;
        // Level 1 keeps the table block out of erase and programme, 2 and more put it in.
        const bool enable = m_dwDebugLevel >= 2;
        Post(enable ? "BBmark found: s:%d b:%d i:%d, Enabling Erase & Program for BBTABLE block."
                    : "BBmark found: s:%d b:%d i:%d, Disabling Erase & Program for BBTABLE block.",
             4 - s, static_cast<int>(block), i);
        m_flashapi_p->BlockEnableSet(BLOCK_OP_ERASE, m_dev_blocks - 1, enable);
        m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, m_dev_blocks - 1, enable);
        m_flashapi_p->BlockEnableCommit();
      }
    }
    m_dwTableBlock[s] = block;
    m_dwTablePageFound = i;
  }
  return 1;
}

bool BBImxNfcModel::ImxGetBadBlockInfo(u8* table) {
  if (table == nullptr || m_dwTablePageFound == -1 || m_BadBlockInfo_p == nullptr) return false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (!SocketActive(s) || m_dwTableBlock[s] != 0) continue;
    Post("Fresh and Reprogram devices are mixed %x", static_cast<unsigned>(m_dwTablePageFound));
    m_flashapi_p->SocketFailSet(AlgorithmTypes::DEV_OP_READ, static_cast<u8>(1u << s), 0x4242, 1);
  }
  std::memcpy(table, m_BadBlockInfo_p, m_dev_blocks);
  return true;
}
