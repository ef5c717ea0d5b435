// The MTK QRV/KB7/JN4 schemes' rebuilt pages and their spare ECC.
//
// A rebuilt page starts as the image's page. On a 16-bit device whose image words are
// stored most significant byte first the copy is exchanged in byte pairs first, patched in
// its little-endian byte view, given its spare ECC and exchanged back, so that the device
// holds the same words whichever byte order the host uses.
#include <algorithm>
#include <cstring>

#include "BBMtkQrv.h"
#include "MtkSpareLayout.h"
#include "byteorder.h"

namespace {

constexpr u32 kBootCopies = 8;
constexpr u32 kBootCopyBytes = 64;
constexpr u32 kBootEntries = 6;
constexpr u32 kBootXorAt = 24;
constexpr u32 kBootEntriesAt = 50;
constexpr u32 kListEntries = 10;
constexpr u32 kListEntryBytes = 16;
constexpr u32 kListCountAt = 160;
constexpr u32 kSpaceEntries = 14;
constexpr u32 kSpaceEntryBytes = 12;
constexpr u32 kSpaceSlotBefore = 10;  // the U-Image slot stands before the eleventh entry
constexpr u32 kSpaceSlotBytes = 16;
constexpr u32 kSpaceZeroBytes = 76;
constexpr u32 kSpaceSumWords = 67;
constexpr u32 kExBlocksAt = 32;
constexpr u32 kExBlocks = 10;
constexpr u32 kExLastAt = 72;
constexpr u32 kPatternBias = 12;  // a pattern page's count: the region's bad blocks + 12
constexpr u32 kPatternAt[2] = {64, 320};
constexpr const char kListHeader[] = "MTK_FOTA_SUPER_BLOCK_HEADER_V01";

void SwapPairs(u8* b, u32 n) {
  for (u32 i = 0; i + 1 < n; i += 2) std::swap(b[i], b[i + 1]);
}

}  // namespace

u32 BBMtkQrv::BlockValue(int s, u64 blk) const {
  if (blk >= m_dev_blocks) return BB_NO_BLOCK;
  return Fmd5() ? m_dwRemapIdxMap[s][blk] : m_dwBlockMap[s][blk];
}

// ---- Ex-header ----

// The image's 128 ex-header bytes at main-area position m_ex_addr of block m_ex_header0;
// a part that crosses into the next page comes from the start of that page's main area.
void BBMtkQrv::GetExtBlkData(u8* buffer) const {
  const u32 main = m_mainarea_sz_bytes;
  const u32 g = m_ex_addr / main;
  const u32 o = m_ex_addr % main;
  const u64 at = (static_cast<u64>(m_ex_header0) * m_pages_per_blk + g) * m_page_sz_bytes + o;
  if (o + kExHeaderBytes <= main) {
    ImageRead(at, buffer, kExHeaderBytes);
  } else {
    ImageRead(at, buffer, main - o);
    ImageRead(at - o + m_page_sz_bytes, buffer + (main - o), kExHeaderBytes - (main - o));
  }
  // Into the little-endian view of the pages it is patched into.
  if (GeneratedPageSwaps()) SwapPairs(buffer, kExHeaderBytes);
}

// Bytes 32-71: the block values of image blocks i, i + 1, ... up to partition 1's last data
// block (i its Start, 0 when the ex-header lies in block 0); 72-75 that last block's value.
void BBMtkQrv::MakeExHeaderPage(u8* ex, int s) const {
  const u64 last = static_cast<u64>(m_dwPartitionStartBlock[1]) + m_dwPartitionSize[1];  // one past
  const u64 first = m_ex_header0 == 0 ? 0 : m_dwPartitionStartBlock[1];
  for (u32 t = 0; t < kExBlocks && first + t < last; ++t) put_le32(ex + kExBlocksAt + 4 * t, BlockValue(s, first + t));
  put_le32(ex + kExLastAt, last != 0 ? BlockValue(s, last - 1) : BB_NO_BLOCK);
}

bool BBMtkQrv::ExHeaderPage(u32 blk, u32 page) const {
  if (blk != m_ex_header0 && blk != m_ex_header1) return false;
  return page == m_ex_addr / m_mainarea_sz_bytes || page == (m_ex_addr + kExHeaderBytes) / m_mainarea_sz_bytes;
}

void BBMtkQrv::ExHeaderPageBuild(int s, u32 blk, u32 page, u8* main) {
  (void)blk;
  const u32 size = m_mainarea_sz_bytes;
  const u32 o = m_ex_addr % size;
  const u32 g = m_ex_addr / size;
  const u32 head = std::min(kExHeaderBytes, size - o);  // bytes on page g
  if (!QrvRule().v306) {
    if (page == g) std::memcpy(main + o, m_ExHeader_p[s], head);
    if (page != g) std::memcpy(main, m_ExHeader_p[s] + head, kExHeaderBytes - head);
    return;
  }
  // The revision patches the ex-header bytes the page holds, around the image's own.
  if (head == kExHeaderBytes) {
    MakeExHeaderPage(main + o, s);
    return;
  }
  if (page == g) {
    std::memcpy(m_ExHeaderBuf_p, main + o, head);
    MakeExHeaderPage(m_ExHeaderBuf_p, s);
    std::memcpy(main + o, m_ExHeaderBuf_p, head);
  } else {
    std::memcpy(m_ExHeaderBuf_p + head, main, kExHeaderBytes - head);
    MakeExHeaderPage(m_ExHeaderBuf_p, s);
    std::memcpy(main, m_ExHeaderBuf_p + head, kExHeaderBytes - head);
  }
}

// ---- Boot header, block maps ----

void BBMtkQrv::BootHeaderBuild(int s, u8* main) const {
  u32 x = 0;
  if (LayoutMode() == 1) {
    u8 ex[kExHeaderBytes];
    std::memcpy(ex, QrvRule().v306 ? m_ExHeaderImage : m_ExHeader_p[s], kExHeaderBytes);
    // The revision builds it from the image's bytes for each socket.
    if (QrvRule().v306) MakeExHeaderPage(ex, s);
    for (u32 w = 0; w < kExHeaderBytes / 4; ++w) x ^= get_le32(ex + 4 * w);
  }
  const u32 h = m_num_header_blks;
  for (u32 c = 0; c < kBootCopies; ++c) {
    u8* copy = main + kBootCopyBytes * c;
    if (LayoutMode() == 1) put_le32(copy + kBootXorAt, get_le32(copy + kBootXorAt) ^ x);
    for (u32 j = 0; j < kBootEntries; ++j) {
      const u64 b = static_cast<u64>(h) + 1 + j;
      const u32 phys = b >= m_dwPartitionStartBlock[1] ? 0 : Phys(s, b);
      put_le16(copy + kBootEntriesAt + 2 * j, static_cast<u16>(phys & 0xFFFF));
    }
  }
}

// The code partition whose block-map table page this is, or -1; first_entry receives the
// page's first entry.
int BBMtkQrv::BlockMapPart(u32 blk, u32 page, u32& first_entry) const {
  const u32 mode = LayoutMode();
  const u32 from = mode == 3 ? 2 : mode == 2 ? 3 : 4;
  const u32 flags = QrvRule().v306 && mode == 1 ? (kAttrMFlash | kAttrRotate) : kAttrMFlash;
  const u64 n = m_mainarea_sz_bytes / 4;
  for (u32 k = from; k < m_num_code_partitions; ++k) {
    if (m_dwPartitionStartBlock[k] != blk || (m_dwPartitionAttribute[k] & flags) == 0) continue;
    u32 p = page;
    if (mode == 1 && (m_dwPartitionAttribute[k] & kAttrTablePage1) != 0) {
      if (page == 0) return -1;
      p = page - 1;
    }
    if (p * n > m_dwPartitionSize[k]) return -1;
    first_entry = static_cast<u32>(p * n);
    return static_cast<int>(k);
  }
  return -1;
}

void BBMtkQrv::BlockMapBuild(int s, u32 k, u32 first_entry, u8* main) const {
  const u32 n = m_mainarea_sz_bytes / 4;
  const u32 c = std::min(n, m_dwPartitionSize[k] - first_entry);
  for (u32 i = 0; i < c; ++i)
    put_le32(main + 4 * i, BlockValue(s, static_cast<u64>(m_dwPartitionStartBlock[k]) + 1 + first_entry + i));
}

// ---- FOTA super block ----

namespace {

// The list and space pages' parameters.
struct Fota {
  u32 e_list, e_space;  // first partition index
  u32 b;                // code limit
  u32 list_count, space_count;
  int u;                // the U-Image left out of the entries, -1: none
  bool U;               // the slot lists partition c - 1 as the U-Image (the scheme)
  bool B;               // the slot lists partition c - 1 as the B-Image (the revision)
};

}  // namespace

u32 BBMtkQrv::FotaBlock() const {
  const u32 i = LayoutMode() == 1 ? 2 : 1;
  return i < m_num_code_partitions ? m_dwPartitionStartBlock[i] : BB_NO_BLOCK;
}

static Fota FotaParams(const BBMtkQrv& q, bool v306, u32 mode) {
  const u32 c = q.m_num_code_partitions;
  const u32 last_attr = c != 0 ? q.m_dwPartitionAttribute[c - 1] : 0;
  Fota f{};
  f.u = -1;
  f.b = c;
  if (v306) f.B = (last_attr & BBMtkQrv::kAttrBImage) != 0;
  else f.U = (last_attr & BBMtkQrv::kAttrUImage) != 0;
  switch (mode) {
    case 3: f.e_list = f.e_space = 1; f.list_count = c - 1; f.space_count = 0; break;
    case 2: f.e_list = f.e_space = 2; f.list_count = f.space_count = c - 2; break;
    default:
      f.e_list = 2;
      f.e_space = 3;
      if (v306) {
        if (f.B) f.b = c - 1;
        const int u = q.m_UImageIdx;
        if (u > 0 && static_cast<u32>(u) < f.b) f.u = u;
        const u32 drop = f.u >= 0 ? 1 : 0;
        f.list_count = f.b - 2 - drop;
        f.space_count = f.b - 3 - drop;
      } else if (f.U) {
        f.b = c - 1;
        f.list_count = c - 3;
        f.space_count = c - 4;
      } else {
        f.list_count = c - 2;
        f.space_count = c - 3;
      }
  }
  return f;
}

void BBMtkQrv::ListHeaderBuild(u8* main) const { std::memcpy(main, kListHeader, sizeof kListHeader - 1); }

void BBMtkQrv::ListPageBuild(int s, u8* main) const {
  const Fota f = FotaParams(*this, QrvRule().v306, LayoutMode());
  for (u32 k = 0; k < kListEntries; ++k) {
    const u32 i = f.e_list + k;
    u8* entry = main + kListEntryBytes * k;
    if (static_cast<int>(i) == f.u) continue;  // the image's, all 16 bytes
    const bool zero = i >= f.b || (LayoutMode() == 1 && k == 0);
    put_le32(entry + 8, zero ? 0 : BlockValue(s, m_dwPartitionStartBlock[i]));
    const u32 a = Attr(i);
    if ((a & kAttrMFlash) != 0) std::memcpy(entry + 12, "ENFB", 4);
    else if ((a & kAttrResb) != 0) std::memcpy(entry + 12, "RESB", 4);
  }
  for (u32 k = 0; k < kListEntries; ++k) {
    const u32 i = f.e_list + k;
    if (i < f.b && static_cast<int>(i) != f.u && (Attr(i) & kAttrFirstEntry) != 0)
      put_le32(main + 8, BlockValue(s, m_dwPartitionStartBlock[i]));
  }
  put_le32(main + kListCountAt, f.list_count);
}

void BBMtkQrv::SpacePageBuild(int s, u8* main) const {
  const Fota f = FotaParams(*this, QrvRule().v306, LayoutMode());
  const u32 c = m_num_code_partitions;
  const auto first_of = [&](u32 i) { return BlockValue(s, m_dwPartitionStartBlock[i]); };
  const auto last_of = [&](u32 i) { return BlockValue(s, static_cast<u64>(m_dwPartitionStartBlock[i]) + m_dwPartitionSize[i] - 1); };
  const auto pair_of = [&](u8* at, bool listed, u32 i) {
    if (!listed) {
      std::memset(at, 0xFF, 8);
      return;
    }
    put_le32(at, first_of(i));
    put_le32(at + 4, last_of(i));
  };
  put_le32(main + 4, f.space_count);
  u8* at = main + 8;
  for (u32 k = 0; k < kSpaceEntries; ++k) {
    const u32 i = f.e_space + k;
    if (k == kSpaceSlotBefore) {
      if (QrvRule().v306) {
        pair_of(at, f.u >= 0, static_cast<u32>(f.u));
        pair_of(at + 8, f.B, c - 1);
      } else {
        pair_of(at, f.U, c - 1);
        std::memset(at + 8, 0xFF, 8);
      }
      at += kSpaceSlotBytes;
    }
    if (i >= f.b || static_cast<int>(i) == f.u) {
      std::memset(at, 0, kSpaceEntryBytes);
    } else {
      const u32 first = first_of(i), last = last_of(i);
      put_le32(at, first);
      put_le32(at + 4, last);
      put_le32(at + 8, m_dwPartitionMaxblocks[i] != 0 ? first + m_dwPartitionMaxblocks[i] - 1 : last);
    }
    at += kSpaceEntryBytes;
  }
  std::memset(at, 0, kSpaceZeroBytes);
  at += kSpaceZeroBytes;
  u32 sum = 0;
  for (u32 w = 0; w < kSpaceSumWords; ++w) sum += get_le32(main + 4 * w);
  put_le32(at, sum);
}

// ---- FS pages ----

int BBMtkQrv::MapBlockRegion(u32 blk) const {
  if (m_logical_remap_blk == nullptr) return -1;
  for (u8 r = 0; r < m_region_num; ++r)
    if (m_logical_remap_blk[r].log_blk_num == blk) return r;
  return -1;
}

// Page p of region r's mapping table: the slot of each replaced data block and its group's
// next-slot counter, where their table positions lie on the page.
void BBMtkQrv::MappingTablePageBuild(int s, u32 r, u32 page, u8* main) const {
  const u64 from = static_cast<u64>(page) * m_mainarea_sz_bytes;
  const u64 to = from + m_mainarea_sz_bytes;
  const u32 size = m_logical_remap_blk[r].mapping_table_size;
  const auto put = [&](u64 t, u16 v) {
    if (t >= from && t + 2 <= to) put_le16(main + (t - from), v);
  };
  for (u32 i = 0; i < m_FSRemapCount[s]; ++i) {
    const FSRemapEntry& e = m_FSRemapTable[s][i];
    if (e.region != r) continue;
    put(MtkRegionTable::SlotPos(e.index), e.slot);
    put(MtkRegionTable::NextSlotPos(size, e.group), e.next_slot);
  }
}

// ---- Spare ----

// Spare layout 1 ("ECC Version" not 2) or 2, ordinary or map form; one sector on a main
// area other than 2048 bytes, four on 2048.
//   1 ordinary  GetECCVal of sector i at 44 + 4i (one sector: 8), then the checksum
//   1 map       GetECCVal of sector i at 8 + 16i (one sector: 0); FMD 4's value at 4 (12)
//   2 ordinary  make_ecc_256_ECC2 of the halves at q = 8 + 16i and q + 3
//   2 map       ordinary, and make_ecc_8_ECC2 of spare q - 8 .. q - 1 at q + 6
void BBMtkQrv::SpareSet(u8* page, bool map, bool with_value, u32 value) const {
  const u32 main = m_mainarea_sz_bytes;
  u8* spare = page + main;
  const u32 sectors = main == 2048 ? 4 : 1;
  const bool four = sectors == 4;
  if (m_ECC_Version == 2) {
    for (u32 i = 0; i < sectors; ++i) {
      u8* q = spare + 8 + 16 * i;
      MtkSpare::make_ecc_256_ECC2(q, page + 512 * i);
      MtkSpare::make_ecc_256_ECC2(q + 3, page + 512 * i + 256);
      if (map) MtkSpare::make_ecc_8_ECC2(q + 6, q - 8);
    }
    return;
  }
  for (u32 i = 0; i < sectors; ++i) {
    const u32 at = map ? (four ? 8 + 16 * i : 0) : (four ? 44 + 4 * i : 8);
    MtkSpare::GetECCVal(page + 512 * i, spare + at);
  }
  if (!map) {
    MtkSpare::StoreSpareChecksum(spare, m_spare_sz_bytes);
  } else if (with_value) {
    put_le32(spare + (four ? 4 : 12), value);
  }
}

// ---- Page data ----

void BBMtkQrv::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
  const BB_MTK_QRV_RULE& rule = QrvRule();
  ImagePageGet(blk, page, mode, data, info, __LINE__, rule.file);
  enum { kImage, kBoot, kBlockMap, kListHeader, kSpace, kList, kExHeader, kPattern, kMapTable } kind = kImage;
  u32 part = 0, first_entry = 0, region = 0;
  const u32 lm = LayoutMode();
  if (blk == m_num_header_blks && page == 0) {
    kind = kBoot;
  } else if (blk < m_FS_Start_L) {
    const u32 fota = FotaBlock();
    if (lm == 1 && ExHeaderPage(blk, page)) {
      kind = kExHeader;
    } else if (lm == 3 && blk == fota && page == m_pages_per_blk - 1) {
      kind = kList;
    } else if ((lm == 2 || lm == 1) && blk == fota && page < 3) {
      kind = page == 0 ? kListHeader : page == 1 ? kSpace : kList;
    } else if (lm != 0) {
      const int k = BlockMapPart(blk, page, first_entry);
      if (k >= 0) {
        kind = kBlockMap;
        part = static_cast<u32>(k);
      }
    }
  } else if (m_bFSArea && Fmd5()) {
    const int r = MapBlockRegion(blk);
    if (r >= 0 && static_cast<u64>(page) * m_mainarea_sz_bytes < m_logical_remap_blk[r].mapping_table_size) {
      kind = kMapTable;
      region = static_cast<u32>(r);
    }
  } else if (m_bFSArea && lm != 1 && page == 0) {
    const u64 patterns = static_cast<u64>(m_FS_Start_L) + m_logical_blk_num;
    if (blk >= patterns && blk < patterns + m_region_num) {
      kind = kPattern;
      region = static_cast<u32>(blk - patterns);
    }
  }
  if (kind == kImage) return;

  const bool swap = GeneratedPageSwaps();
  m_pages.ImageCopy(0, blk, page, info);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    u8* p = m_pages.Page(0, s);
    // Every pattern page is the page in front of the map table, patched.
    if (kind == kPattern) std::memcpy(p, m_pattern_data, m_page_sz_bytes);
    if (swap) SwapPairs(p, m_page_sz_bytes);
    bool map = false, with_value = false, spare = true;
    u32 value = 0;
    switch (kind) {
      case kBoot: BootHeaderBuild(s, p); break;
      case kBlockMap: BlockMapBuild(s, part, first_entry, p); break;
      case kListHeader: ListHeaderBuild(p); spare = false; break;
      case kSpace: SpacePageBuild(s, p); break;
      case kList: ListPageBuild(s, p); break;
      case kExHeader: ExHeaderPageBuild(s, blk, page, p); break;
      case kPattern:
        value = m_BadBlksInRegion[s] != nullptr ? m_BadBlksInRegion[s][region] + kPatternBias : kPatternBias;
        for (u32 at : kPatternAt) put_le32(p + at, value);
        map = with_value = true;
        break;
      case kMapTable: MappingTablePageBuild(s, region, page, p); map = true; break;
      default: break;
    }
    if (spare) SpareSet(p, map, with_value, value);
    if (swap) SwapPairs(p, m_page_sz_bytes);
  }
  m_pages.DataGet(0, mode, data);
}
