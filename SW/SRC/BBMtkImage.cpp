// The MTK image schemes' partitions, placement, failures and generated pages.
#include "BBMtkImage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "LM_Phapi.h"
#include "MtkSpareLayout.h"
#include "byteorder.h"
#include "rtos.h"

namespace {

constexpr u32 kMarkerBias = 12;        // a marker page's count: the region's bad blocks + 12
constexpr u32 kBootCopies = 8;
constexpr u32 kBootEntries = 6;
constexpr u32 kTableEntries = 10;      // entries of the partition table and super-block page 2
constexpr const char kSuperHeader[] = "MTK_FOTA_SUPER_BLOCK_HEADER_V01";
constexpr u32 kSuperChecksumWords = 67;

}  // namespace

BBMtkImage::~BBMtkImage() {
  for (u32*& counts : m_BadBlksInRegion) {
    rtos::heap_free(counts);
    counts = nullptr;
  }
  rtos::heap_free(m_used_p);
  m_used_p = nullptr;
  m_unmapped.Free(*this);
}

// ---- Set-up ----

void BBMtkImage::Initialize() {
  const BB_MTK_IMAGE_RULE& rule = ImageRule();
  BadBlockMgr::Initialize();
  // The spare layouts are those of 8-bit devices of 512 + 16 and 2048 + 64 bytes.
  if (m_data_width != 8) Raise(552, __LINE__, rule.file, "MTK spare layouts are defined for 8-bit devices only");
  MtkSpare::CheckPage(m_mainarea_sz_bytes, m_spare_sz_bytes, {m_flashapi_p, rule.file, static_cast<u16>(__LINE__)});

  KeysRead();
  // The file-system partition: the first whose CodeFlag is 0; the ones before it hold code.
  u32 fs = kPartitions;
  for (u32 i = 0; i < kPartitions && fs == kPartitions; ++i)
    if (m_dwCodeFlag[i] == 0) fs = i;
  // Without one nothing is mapped and every block would be programmed onto one block.
  if (fs == kPartitions) Raise(553, __LINE__, rule.file, "No file system partition: every CodeFlag is nonzero");
  if (m_dwPartitionStartBlock[fs] == BB_PARTITION_UNUSED) {
    m_FS_Start = m_dev_blocks;
  } else {
    m_bFSPresent = true;
    m_FS_Start = m_dwPartitionStartBlock[fs];
    m_region_num = m_dwPartitionSize[fs] / kRegionBlocks;
    m_Codepart_num = fs;
    m_logical_blk_num = rule.fdm45 ? m_dwPartitionMaxblocks[fs] : m_dwMFlag[fs];
    if (rule.traces)
      rtos::dbgprintf("m_region_num = %d, m_logical_blk_num = %d, m_Codepart_num = %d\n", static_cast<int>(m_region_num),
                      static_cast<int>(m_logical_blk_num), static_cast<int>(m_Codepart_num));
  }
  SettingsCheck(fs);

  BBPartitionMapsAlloc(*this, m_dwBlockMap, rule.file);
  for (u32* map : m_dwBlockMap) std::fill(map, map + m_dev_blocks, BB_NO_BLOCK);
  m_pages.Allocate(*this, 1, BB_PAGES_FROM_HEAP, rule.file, __LINE__);
  for (int s = 0; s < MAX_SOCKET_NUM && m_bFSPresent && m_region_num != 0; ++s) {
    if (m_BadBlksInRegion[s] != nullptr) continue;
    m_BadBlksInRegion[s] = static_cast<u32*>(rtos::heap_alloc(m_region_num * sizeof(u32)));
    if (m_BadBlksInRegion[s] == nullptr) Raise(553, __LINE__, rule.file, "No enough memory allocated\n");
    std::fill(m_BadBlksInRegion[s], m_BadBlksInRegion[s] + m_region_num, 0u);
  }
  if (m_used_p == nullptr) {
    m_used_p = static_cast<u8*>(rtos::heap_alloc(m_dev_blocks));
    if (m_used_p == nullptr) Raise(553, __LINE__, rule.file, "No enough memory allocated\n");
  }
  m_unmapped.Alloc(*this, 0, NumBlocksProgGet(), rule.file);
  // The generated pages are per socket.
  m_bVLIncompatible = true;
  SelectionSet();
}

void BBMtkImage::KeysRead() {
  const BB_MTK_IMAGE_RULE& rule = ImageRule();
  char key[64];
  const auto get = [&](const char* fmt, u32 n, u32* value) {
    std::snprintf(key, sizeof key, fmt, static_cast<unsigned>(n));
    SFValueGetPrivate(key, value, __LINE__, rule.file);
  };
  for (u32 n = 1; n <= kPartitions; ++n) {
    const u32 i = n - 1;
    get("MTK Partition %u Start", n, &m_dwPartitionStartBlock[i]);
    get("MTK Partition %u Size", n, &m_dwPartitionSize[i]);
    get("MTK Partition %u CodeFlag", n, &m_dwCodeFlag[i]);
    get(rule.flag_key, n, &m_dwMFlag[i]);
    if (rule.fdm45) get("MTK Partition %u Max blocks", n, &m_dwPartitionMaxblocks[i]);
    if (m_dwPartitionStartBlock[i] != BB_PARTITION_UNUSED && m_dwPartitionStartBlock[i] > m_dev_blocks)
      Raise(553, __LINE__, rule.file, "Partition Address exceeds device size.");
  }
  if (rule.fdm45) {
    SFValueGetPrivate("Version", &m_dwVersion, __LINE__, rule.file);
    SFValueGetPrivate("Feature set", &m_dwFeatureSet, __LINE__, rule.file);
  }
}

// What would index the maps past the device, place blocks the regions cannot hold or
// write a table past its block.
void BBMtkImage::SettingsCheck(u32 fs) const {
  const BB_MTK_IMAGE_RULE& rule = ImageRule();
  char msg[160];
  const auto refuse = [&](const char* text) { Raise(553, __LINE__, rule.file, text); };
  // The code partitions (those in front of the file-system slot) are mapped block by block.
  for (u32 i = 0; i < fs; ++i) {
    const u32 start = m_dwPartitionStartBlock[i];
    if (start == BB_PARTITION_UNUSED || static_cast<u64>(start) + m_dwPartitionSize[i] <= m_dev_blocks) continue;
    std::snprintf(msg, sizeof msg, "MTK Partition %u (Start %u, Size %u) exceeds device size.", static_cast<unsigned>(i + 1),
                  static_cast<unsigned>(start), static_cast<unsigned>(m_dwPartitionSize[i]));
    refuse(msg);
  }
  // A block-map table holds one entry per block of its partition, from page 0 of its Start block.
  const u64 per_block = static_cast<u64>(m_mainarea_sz_bytes / 4) * m_pages_per_blk;
  for (u32 u = 0; u < m_Codepart_num; ++u) {
    if (m_dwCodeFlag[u] != 1 || m_dwMFlag[u] != 1 || m_dwPartitionSize[u] <= per_block) continue;
    std::snprintf(msg, sizeof msg, "Block map table of MTK Partition %u (%u entries) exceeds its block of %u entries",
                  static_cast<unsigned>(u + 1), static_cast<unsigned>(m_dwPartitionSize[u]), static_cast<unsigned>(per_block));
    refuse(msg);
  }
  if (!m_bFSPresent) return;
  const u32 L = m_logical_blk_num;
  if (m_region_num == 0 && L != 0) {
    std::snprintf(msg, sizeof msg, "File system partition of %u blocks has no region for its %u logical blocks",
                  static_cast<unsigned>(m_dwPartitionSize[m_Codepart_num]), static_cast<unsigned>(L));
    refuse(msg);
  }
  if (static_cast<u64>(L) > static_cast<u64>(kRegionUsable) * m_region_num) {
    std::snprintf(msg, sizeof msg, "%u logical blocks exceed the %llu usable blocks of %u file system regions",
                  static_cast<unsigned>(L), static_cast<unsigned long long>(static_cast<u64>(kRegionUsable) * m_region_num),
                  static_cast<unsigned>(m_region_num));
    refuse(msg);
  }
  if (static_cast<u64>(m_FS_Start) + static_cast<u64>(kRegionBlocks) * m_region_num > m_dev_blocks)
    refuse("Partition Address exceeds device size.");
  // The marker blocks must be among the blocks programmed.
  if (FsTableAt() > m_dev_blocks - m_blk_bad_max) {
    std::snprintf(msg, sizeof msg, "File system marker blocks end at image block %u, beyond the %u blocks programmed",
                  static_cast<unsigned>(FsTableAt() - 1), static_cast<unsigned>(m_dev_blocks - m_blk_bad_max));
    refuse(msg);
  }
}

void BBMtkImage::SelectionSet() {
  FlashProgAPI& api = *m_flashapi_p;
  u64 code_end = 0;
  for (u32 u = 0; u < m_Codepart_num; ++u) {
    const u32 start = m_dwPartitionStartBlock[u];
    if (start == BB_PARTITION_UNUSED) continue;
    api.BlockEnableSet(BLOCK_OP_PROGRAM, start, true);
    code_end = std::max<u64>(code_end, static_cast<u64>(start) + m_dwPartitionSize[u]);
  }
  if (m_bFSPresent) {
    for (u32 r = 0; r < m_region_num; ++r) api.BlockEnableSet(BLOCK_OP_PROGRAM, m_FS_Start + m_logical_blk_num + r, true);
    for (u64 b = code_end; b < m_FS_Start; ++b) api.BlockEnableSet(BLOCK_OP_PROGRAM, static_cast<u32>(b), false);
    for (u32 b = FsTableAt(); b < m_dev_blocks; ++b) api.BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
  }
  api.BlockEnableCommit();
}

// ---- Power-up ----

bool BBMtkImage::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  bool stop = false;
  for (int s = 0; s < MAX_SOCKET_NUM && !stop; ++s) {
    if (!SocketActive(s)) continue;
    const int dut = static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1));
    // The framework has cut the list to the maximum already; kept as the scheme's own rule.
    if (m_bad_blk_listed[s] > m_blk_bad_max) {
      stop = SocketFailPost(s, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                            static_cast<int>(m_bad_blk_listed[s]), dut, static_cast<int>(m_blk_bad_max));
      continue;
    }
    if (!m_bFSPresent) continue;
    const u32 in_fs = BBListedIn(m_bad_blk_table_p[s], m_bad_blk_listed[s], m_FS_Start, m_FS_Start + kRegionBlocks * m_region_num);
    const u32 allowance = kRegionUsable * m_region_num - m_logical_blk_num;  // the set-up keeps it from wrapping
    if (in_fs > allowance)
      stop = SocketFailPost(s, "Found too many bad blocks in FS area: %d, on DUT%d, max allowed is %d \n",
                            static_cast<int>(in_fs), dut, static_cast<int>(allowance));
  }
  for (int s = 0; s < MAX_SOCKET_NUM && !stop; ++s) stop = MapBlocks(s);
  return stop || UnmappedTake();
}

// Socket s's map (none for a socket out of the job); it fails where a selected image block has no block of
// its own. Answers the host's verdict.
bool BBMtkImage::MapBlocks(int s) {
  std::fill(m_dwBlockMap[s], m_dwBlockMap[s] + m_dev_blocks, BB_NO_BLOCK);
  if (!SocketActive(s)) return false;
  bool failed = false;
  bool stop = CodeAreaMap(s, failed);
  if (!stop && !failed) stop = FileSystemMap(s, failed);
  if (stop || failed) return stop;
  // No two selected image blocks on one block.
  std::fill(m_used_p, m_used_p + m_dev_blocks, u8{0});
  for (u32 b = 0; b < NumBlocksProgGet(); ++b) {
    const u32 phys = m_dwBlockMap[s][b];
    if (phys >= m_dev_blocks || !m_flashapi_p->BlockEnableGet(BLOCK_OP_PROGRAM, b)) continue;
    if (m_used_p[phys] != 0)
      return SocketFailPost(s, "Image block %u lands on block %u, which holds another image block, on DUT%d",
                            static_cast<unsigned>(b), static_cast<unsigned>(phys), static_cast<int>(SocketNumChange(s + 1)));
    m_used_p[phys] = 1;
  }
  return false;
}

bool BBMtkImage::CodeAreaMap(int s, bool& failed) {
  const BadBlkTable* list = m_bad_blk_table_p[s];
  const u32 listed = m_bad_blk_listed[s];
  u32* map = m_dwBlockMap[s];
  // The good block reached from start by blk - start good blocks, or none past the device.
  const auto walk = [&](u64 blk, u64 start) {
    if (blk >= m_dev_blocks || start >= m_dev_blocks) return BB_NO_BLOCK;
    const u32 p = BBSkipWalk(list, listed, static_cast<u32>(blk), static_cast<u32>(start));
    return p < m_dev_blocks ? p : BB_NO_BLOCK;
  };
  const u32* start = m_dwPartitionStartBlock;
  const u32* size = m_dwPartitionSize;
  const u32* max = m_dwPartitionMaxblocks;
  // Layout B: partitions K .. C - 1 in windows; C the first from index 2 on that is not a
  // code partition, K the first of 2 .. C - 1 with a window.
  u32 C = kPartitions, K = kPartitions;
  u64 skip_end = m_FS_Start;
  if (LayoutB()) {
    for (u32 i = 2; i < kPartitions && C == kPartitions; ++i)
      if (m_dwCodeFlag[i] != 1) C = i;
    K = C;
    for (u32 i = 2; i < C && K == C; ++i)
      if (max[i] != 0) K = i;
    if (K != C) skip_end = start[K];
  }
  for (u64 i = 0; i < skip_end && i < m_dev_blocks; ++i) map[i] = walk(i, 0);
  // A code block pushed into the file-system area has no block of its own there (a
  // selected one fails the socket below).
  const auto code_place = [this](u32 p) { return m_bFSPresent && p != BB_NO_BLOCK && p >= m_FS_Start ? BB_NO_BLOCK : p; };
  u64 window_end[kPartitions] = {};
  for (u32 p = K; p < C; ++p) {
    const u32 prev = p - 1;
    u64 first = BB_NO_BLOCK;
    if (start[prev] != BB_PARTITION_UNUSED) {
      const u32 a = max[prev] != 0 ? Phys(s, start[prev]) : Phys(s, static_cast<u64>(start[prev]) + size[prev] - 1);
      if (a != BB_NO_BLOCK) first = max[prev] != 0 ? static_cast<u64>(a) + max[prev] : static_cast<u64>(a) + 1;
    }
    if (first >= m_dev_blocks || start[p] == BB_PARTITION_UNUSED) continue;
    for (u64 j = 0; j < size[p] && start[p] + j < m_dev_blocks; ++j) map[start[p] + j] = walk(first + j, first);
    if (max[p] != 0) window_end[p] = first + max[p];
  }

  // Every selected code block below the file-system area and inside its window.
  const int dut = static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1));
  const u32 code_blocks = std::min(m_FS_Start, NumBlocksProgGet());
  for (u32 b = 0; b < code_blocks; ++b) {
    const u32 phys = map[b];
    map[b] = code_place(phys);
    if (phys == BB_NO_BLOCK || !m_flashapi_p->BlockEnableGet(BLOCK_OP_PROGRAM, b)) continue;
    if (map[b] == BB_NO_BLOCK) {
      failed = true;
      return SocketFailPost(s, "Code block %u reaches the file system area at block %u on DUT%d", static_cast<unsigned>(b),
                       static_cast<unsigned>(m_FS_Start), dut);
    }
    for (u32 p = K; p < C; ++p) {
      if (window_end[p] == 0 || b < start[p] || b - start[p] >= size[p] || phys < window_end[p]) continue;
      failed = true;
      return SocketFailPost(s, "Code block %u of MTK Partition %u leaves its window of %u blocks on DUT%d", static_cast<unsigned>(b),
                       static_cast<unsigned>(p + 1), static_cast<unsigned>(max[p]), dut);
    }
  }
  return false;
}

u32 BBMtkImage::FsTableValue(u32 l) {
  u8 bytes[4];
  u8* at = bytes;
  const u64 offset = static_cast<u64>(FsTableAt()) * m_pages_per_blk * m_page_sz_bytes + 4ull * l;
  if (m_flashapi_p->ImageBufGet(offset, &at, sizeof bytes) != sizeof bytes) Raise(553, __LINE__, ImageRule().file, "Size unmatch.");
  return get_le32(at);
}

bool BBMtkImage::FileSystemMap(int s, bool& failed) {
  if (!m_bFSPresent) return false;
  const BB_MTK_IMAGE_RULE& rule = ImageRule();
  const BadBlkTable* list = m_bad_blk_table_p[s];
  const u32 listed = m_bad_blk_listed[s];
  u32* map = m_dwBlockMap[s];
  const int dut = static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1));
  const u32 L = m_logical_blk_num;
  const auto region_start = [this](u32 r) { return m_FS_Start + kRegionBlocks * r; };
  for (u32 r = 0; r < m_region_num; ++r) {
    m_BadBlksInRegion[s][r] = BBListedIn(list, listed, region_start(r), region_start(r) + kRegionBlocks);
    if (rule.traces)
      rtos::dbgprintf("m_BadBlksInRegion[%d][%d] = %d\n", s, static_cast<int>(r), static_cast<int>(m_BadBlksInRegion[s][r]));
  }
  for (u32 r = 0; r < m_region_num; ++r) {
    const u32 marker = BBSkipWalk(list, listed, region_start(r), region_start(r));
    if (marker >= region_start(r) + kRegionBlocks) {
      failed = true;
      return SocketFailPost(s, "No good block for the marker of file system region %u on DUT%d", static_cast<unsigned>(r), dut);
    }
    map[m_FS_Start + L + r] = marker;
    if (rule.traces) rtos::dbgprintf("Make Pattern blk %d ==> %d\n", static_cast<int>(m_FS_Start + L + r), static_cast<int>(marker));
  }
  // U(r), the usable blocks of regions 0 .. r; a region of more than 244 bad blocks lowers it.
  const auto usable_to = [&](u32 r) {
    s64 u = 0;
    for (u32 q = 0; q <= r; ++q) u += static_cast<s64>(kRegionUsable) - m_BadBlksInRegion[s][q];
    return u;
  };
  const s64 total = m_region_num != 0 ? usable_to(m_region_num - 1) : 0;
  u32 prev = 0, n = 0;
  for (u32 l = 0; l < L; ++l) {
    const u32 v = FsTableValue(l);
    if (static_cast<s64>(v) >= total) {
      failed = true;
      return SocketFailPost(s, "File system table value %u of logical block %u lies beyond the file system area on DUT%d",
                       static_cast<unsigned>(v), static_cast<unsigned>(l), dut);
    }
    u32 j = 0;
    s64 u = 0;
    for (u32 r = 0; r < m_region_num; ++r) {
      u += static_cast<s64>(kRegionUsable) - m_BadBlksInRegion[s][r];
      if (u <= static_cast<s64>(v)) ++j;
    }
    n = j > prev ? 1 : n + 1;
    prev = j;
    const u32 place = BBSkipWalk(list, listed, region_start(j) + n, region_start(j));
    if (static_cast<u64>(place) >= static_cast<u64>(region_start(j)) + kRegionBlocks) {
      failed = true;
      return SocketFailPost(s, "Logical block %u lands outside file system region %u on DUT%d", static_cast<unsigned>(l),
                       static_cast<unsigned>(j), dut);
    }
    map[m_FS_Start + l] = place;
  }
  return false;
}

// Selected blocks that a socket's map leaves without a block go out of this power-up's
// selection; the last power-up's go back first.
bool BBMtkImage::UnmappedTake() {
  m_unmapped.TakeUnmapped(*this, BLOCK_OP_PROGRAM, m_dwBlockMap);
  return false;
}

// ---- Pages ----

void BBMtkImage::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
  const BB_MTK_IMAGE_RULE& rule = ImageRule();
  ImagePageGet(blk, page, mode, data, info, __LINE__, rule.file);
  enum { kImage, kBoot, kPartitionTable, kSuper, kMapTable, kMarker } kind = kImage;
  u32 part = 0;
  const u32 second = m_dwPartitionStartBlock[1];
  if (blk == 0 && page == 0) {
    kind = kBoot;
  } else if (blk < m_FS_Start) {
    if (LayoutB() && blk == second && page < 3) {
      kind = kSuper;
    } else if (!LayoutB() && blk == second && page == m_pages_per_blk - 1) {
      kind = kPartitionTable;
    } else {
      for (u32 u = 0; u < m_Codepart_num && kind == kImage; ++u) {
        if (m_dwPartitionStartBlock[u] != blk || m_dwCodeFlag[u] != 1 || m_dwMFlag[u] != 1) continue;
        part = u;
        // The first such partition decides; a page past its table is the image's.
        const u64 entries = static_cast<u64>(m_mainarea_sz_bytes / 4);
        kind = static_cast<u64>(page) * entries <= m_dwPartitionSize[u] ? kMapTable : kImage;
        if (kind == kImage) break;
      }
    }
  } else if (m_bFSPresent && blk >= m_FS_Start + m_logical_blk_num && blk < FsTableAt() && page == 0) {
    kind = kMarker;
  }
  if (kind == kImage) return;

  m_pages.ImageCopy(0, blk, page, info);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    u8* main = m_pages.Page(0, s);
    u32 value = 0;
    switch (kind) {
      case kBoot: BootPageBuild(s, main); break;
      case kPartitionTable: PartitionTablePageBuild(s, main); break;
      case kSuper: SuperBlockPageBuild(s, page, main); break;
      case kMapTable: MapTablePageBuild(s, part, page, main); break;
      case kMarker: {
        const u32 r = blk - (m_FS_Start + m_logical_blk_num);
        value = m_BadBlksInRegion[s][r] + kMarkerBias;
        put_le32(main + 64, value);
        put_le32(main + 320, value);
        if (rule.traces)
          rtos::dbgprintf("m_BadBlksInRegion[%d][%d] = %d (%d)\n", s, static_cast<int>(r), static_cast<int>(m_BadBlksInRegion[s][r]),
                          static_cast<int>(value));
        break;
      }
      default: break;
    }
    // Super-block page 0 keeps the image's spare bytes.
    if (kind != kSuper || page != 0) SpareFinish(main, kind == kMarker, value);
  }
  m_pages.DataGet(0, mode, data);
}

void BBMtkImage::SpareFinish(u8* page, bool marker, u32 value) const {
  const CodeCaller caller{m_flashapi_p, ImageRule().file, static_cast<u16>(__LINE__)};
  u8* spare = page + m_mainarea_sz_bytes;
  if (Version2())
    MtkSpare::SetSpareAreaValues_Ver2(page, spare, marker, m_mainarea_sz_bytes, m_spare_sz_bytes, caller);
  else
    MtkSpare::SetSpareAreaValues(page, spare, marker, static_cast<int>(value), m_mainarea_sz_bytes, m_spare_sz_bytes, caller);
}

// Eight copies of the physical blocks of image blocks 1 to 6 (those of partition 1).
void BBMtkImage::BootPageBuild(int s, u8* main) const {
  for (u32 c = 0; c < kBootCopies; ++c) {
    for (u32 j = 1; j <= kBootEntries; ++j) {
      const u32 phys = j < m_dwPartitionSize[0] ? Phys(s, j) : 0;
      put_le16(main + 64 * c + 50 + 2 * (j - 1), static_cast<u16>(phys & 0xFFFF));
    }
  }
}

// The tag of a partition's entry, by its flag; other flags leave the image's bytes.
static void PartitionTagPut(u8* at, u32 flag, bool resb) {
  if (flag == 1) std::memcpy(at, "ENFB", 4);
  if (flag == 2 && resb) std::memcpy(at, "RESB", 4);
}

void BBMtkImage::PartitionTablePageBuild(int s, u8* main) const {
  const bool fdm45 = ImageRule().fdm45;
  for (u32 j = 1; j <= kTableEntries; ++j) {
    u8* entry = main + 16 * (j - 1);
    put_le32(entry + 8, j < m_Codepart_num ? Phys(s, m_dwPartitionStartBlock[j]) : 0);
    PartitionTagPut(entry + 12, m_dwMFlag[j], fdm45);
  }
  if (fdm45)
    put_le32(main + 160, m_Codepart_num - 1);
  else
    put_le16(main + 160, static_cast<u16>(m_Codepart_num - 1));
}

// Page p of partition u's block-map table: entries pE .. pE + E - 1 below its Size, entry k
// the physical block of image block Start + 1 + k. A Size that is a multiple of E ends with
// a full page.
void BBMtkImage::MapTablePageBuild(int s, u32 u, u32 page, u8* main) const {
  const u64 e = m_mainarea_sz_bytes / 4;
  const u64 size = m_dwPartitionSize[u];
  const u64 first = static_cast<u64>(page) * e;
  for (u64 k = first; k < first + e && k < size; ++k)
    put_le32(main + 4 * (k - first), Phys(s, static_cast<u64>(m_dwPartitionStartBlock[u]) + 1 + k));
}

// Layout B's super block: page 0 the header text, page 1 the windows of partitions 3 to 16
// with its checksum, page 2 their physical starts and tags.
void BBMtkImage::SuperBlockPageBuild(int s, u32 page, u8* main) const {
  const u32* start = m_dwPartitionStartBlock;
  if (page == 0) {
    std::memcpy(main, kSuperHeader, sizeof kSuperHeader - 1);
    return;
  }
  if (page == 1) {
    put_le32(main + 4, m_Codepart_num - 2);
    std::memset(main + 128, 0xFF, 16);
    std::memset(main + 192, 0x00, 76);
    for (u32 u = 2; u < kPartitions; ++u) {
      u8* entry = main + (u < 12 ? 8 + 12 * (u - 2) : 144 + 12 * (u - 12));
      if (u >= m_Codepart_num) {
        std::memset(entry, 0x00, 12);
        continue;
      }
      const u32 first = Phys(s, start[u]);
      const u32 last = Phys(s, static_cast<u64>(start[u]) + m_dwPartitionSize[u] - 1);
      put_le32(entry, first);
      put_le32(entry + 4, last);
      put_le32(entry + 8, m_dwPartitionMaxblocks[u] != 0 ? first + m_dwPartitionMaxblocks[u] - 1 : last);
    }
    u32 sum = 0;
    for (u32 w = 0; w < kSuperChecksumWords; ++w) sum += get_le32(main + 4 * w);
    put_le32(main + 4 * kSuperChecksumWords, sum);
    return;
  }
  for (u32 u = 2; u < 2 + kTableEntries; ++u) {
    u8* entry = main + 16 * (u - 2);
    put_le32(entry + 8, u < m_Codepart_num ? Phys(s, start[u]) : 0);
    PartitionTagPut(entry + 12, m_dwMFlag[u], true);
  }
  put_le32(main + 160, m_Codepart_num - 2);
}
