// The MTK QRV/KB7/JN4 schemes' settings, selection and per-socket placement.
#include "BBMtkQrv.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "LM_Phapi.h"
#include "MtkSpareLayout.h"
#include "rtos.h"

namespace {

// Counted in good blocks by Fmd4CodeMap, which adds it to the walk distance, and in remap-table
// entries by Fmd5CodeMap, which adds it to the entry index.
constexpr u32 kCodeFreeBlocks = 5;  // good blocks kept free in front of partition 3
constexpr const char kOutOfBlocks[] = "Not enough blocks on SKT %d \n";

}  // namespace

BBMtkQrv::~BBMtkQrv() {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    BBHostFree(*this, m_dwBlockMap[s]);
    BBHostFree(*this, m_dwRemapIdxMap[s]);
    BBHostFree(*this, m_FSRemapTable[s]);
    rtos::heap_free(m_BadBlksInRegion[s]);
    m_BadBlksInRegion[s] = nullptr;
  }
  // The block tables are reached through the region array, so they are freed before it. The loop
  // relies on m_region_num still being the count that MakeFSData allocated the array with.
  if (m_FSRegion != nullptr) {
    for (u32 r = 0; r < m_region_num; ++r) BBHostFree(*this, m_FSRegion[r].table);
  }
  BBHostFree(*this, m_FSRegion);
  BBHostFree(*this, m_logical_remap_blk);
  rtos::heap_free(m_pattern_data);
  m_pattern_data = nullptr;
  rtos::heap_free(m_used_p);
  m_used_p = nullptr;
  m_unmapped.Free(*this);
}

// ---- Image reads ----

u64 BBMtkQrv::ImageEnd() const {
  // A job size of 0 gives no limit of its own, so the whole device, spare bytes included, stands
  // in. A larger size is cut to the device as well, which gives every bounds check on the image
  // one finite end.
  const u64 bytes = JobImageBytes();
  const u64 device = static_cast<u64>(m_dev_blocks) * m_pages_per_blk * m_page_sz_bytes;
  return bytes != 0 ? std::min(bytes, device) : device;
}

void BBMtkQrv::ImageRead(u64 offset, u8* out, u32 n) const {
  // ImageBufGet takes the address of the pointer and may leave it aimed at another buffer. The
  // copy below runs only in that case, so callers find the bytes in out either way. A short read
  // raises an error instead of returning partial data.
  u8* at = out;
  if (m_flashapi_p->ImageBufGet(offset, &at, n) != n) Raise(553, __LINE__, QrvRule().file, "Size unmatch.");
  if (at != out) std::memcpy(out, at, n);
}

// The image little-endian word at an image byte offset (pairs exchanged first on a 16-bit
// device whose image words are stored most significant byte first).
u32 BBMtkQrv::ImageWord(u64 offset) const {
  u8 b[4];
  ImageRead(offset, b, sizeof b);
  return MtkRegionTable::WordDecode(b, GeneratedPageSwaps());
}

// FMD 5 remap-table entry k: main-area position P = offset + 4 + 4k, each page's spare
// bytes skipped. BB_NO_BLOCK past the image's end.
u32 BBMtkQrv::GetBlkDataInFile(u32 k) const {
  // With 2048 main and 64 spare bytes, an offset of 4096 and k = 0, p is 4100. Two whole pages lie
  // in front of it, so the image byte read is 4100 + 2 * 64 = 4228. The 4 added to the offset
  // steps over the word in front of the entries.
  const u64 p = static_cast<u64>(m_map_table_offset) + 4 + 4ull * k;
  const u64 at = p + (p / m_mainarea_sz_bytes) * m_spare_sz_bytes;
  // The searches in Fmd5CodeMap have no entry count to stop at. This answer past the image's end
  // is what terminates them.
  if (at + 4 > ImageEnd()) return BB_NO_BLOCK;
  return ImageWord(at);
}

// ---- Set-up ----

void BBMtkQrv::Initialize() {
  const BB_MTK_QRV_RULE& rule = QrvRule();
  const CodeCaller caller{m_flashapi_p, rule.file, static_cast<u16>(__LINE__)};
  BadBlockMgr::Initialize();
  if (rule.trace != nullptr) rtos::dbgprintf("%s: Initialize\n", rule.trace);
  // The layouts count main bytes: four sectors on 2048, one on any other size.
  MtkSpare::CheckPage(m_mainarea_sz_bytes, m_spare_sz_bytes, caller);
  // The keys decide which of the steps below run, and SettingsCheck bounds the partition and
  // file-system values that those steps use as block indexes. Both therefore come before any map
  // is filled or selection changed.
  KeysRead();
  SettingsCheck();

  BBPartitionMapsAlloc(*this, m_dwBlockMap, rule.file);
  for (u32* map : m_dwBlockMap) std::fill(map, map + m_dev_blocks, BB_NO_BLOCK);
  // Only FMD 5 places code blocks through the image's remap table. This second map records, per
  // image block, the table entry its block came from, and Fmd5CodeMap measures the partition
  // windows with it.
  if (Fmd5()) {
    BBPartitionMapsAlloc(*this, m_dwRemapIdxMap, rule.file);
    for (u32* map : m_dwRemapIdxMap) std::fill(map, map + m_dev_blocks, BB_NO_BLOCK);
  }
  m_pages.Allocate(*this, 1, BB_PAGES_FROM_HEAP, rule.file, __LINE__);
  // The pattern page: the image page that ends at the map table (only pattern pages use it).
  if (!Fmd5() && m_bFSArea && m_pattern_data == nullptr) {
    m_pattern_data = static_cast<u8*>(rtos::heap_alloc(m_page_sz_bytes));
    if (m_pattern_data == nullptr) Raise(553, __LINE__, rule.file, "No enough memory allocated\n");
    ImageRead(m_map_table_offset - m_page_sz_bytes, m_pattern_data, m_page_sz_bytes);
  }

  FlashProgAPI& api = *m_flashapi_p;
  // The image blocks in front of partition 0 are not programmed. The mapping starts at partition 0
  // as well and gives them no device block.
  for (u32 b = 0; b < m_num_header_blks; ++b) api.BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
  api.BlockEnableCommit();
  if (m_bFSArea) {
    if (Fmd5()) {
      // MakeFSData sets m_region_num to the number of regions it finds in the image, in place of
      // the value KeysRead derived from a key. The capacity check below needs the new count and so
      // must follow it.
      MakeFSData();
      // The FS area's bad-block limit, as FMD 4 counts it, must not wrap.
      if (LayoutMode() != 1 && static_cast<u64>(m_region_num) * kRegionUsable < m_logical_blk_num)
        Caller(__LINE__).RaiseF(553, "%u logical blocks exceed the %u usable blocks of %u file system regions.", m_logical_blk_num,
                                m_region_num * kRegionUsable, static_cast<u32>(m_region_num));
    } else {
      // In image order the pattern blocks, one per region, come right after the logical blocks.
      // With m_FS_Start_L 100, 400 logical blocks and 2 regions, blocks 500 and 501 are selected
      // and everything from 502 on is taken out.
      const u64 patterns = static_cast<u64>(m_FS_Start_L) + m_logical_blk_num;
      for (u32 r = 0; r < m_region_num; ++r) api.BlockEnableSet(BLOCK_OP_PROGRAM, static_cast<u32>(patterns + r), true);
      api.BlockEnableCommit();
      for (u64 b = patterns + m_region_num; b < m_dev_blocks; ++b) api.BlockEnableSet(BLOCK_OP_PROGRAM, static_cast<u32>(b), false);
      api.BlockEnableCommit();
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
      // One record per allowed bad block is enough room, because Fmd5FsMap fails the socket before
      // it would write record m_blk_bad_max. With a maximum of 0 no table exists, and the same
      // test keeps the null pointer from being written through.
      if (Fmd5() && m_FSRemapTable[s] == nullptr && m_blk_bad_max != 0) {
        m_FSRemapTable[s] = static_cast<FSRemapEntry*>(api.MemAlloc(m_blk_bad_max * static_cast<u32>(sizeof(FSRemapEntry))));
        if (m_FSRemapTable[s] == nullptr) Raise(553, __LINE__, rule.file, "No enough memory allocated\n");
        std::memset(static_cast<void*>(m_FSRemapTable[s]), 0xFF, m_blk_bad_max * sizeof(FSRemapEntry));
      }
      // Fmd4FsMap refills these counts for a socket each time it maps its file system; the zeros
      // are only the starting state.
      if (!Fmd5() && m_BadBlksInRegion[s] == nullptr && m_region_num != 0) {
        m_BadBlksInRegion[s] = static_cast<u32*>(rtos::heap_alloc(m_region_num * sizeof(u32)));
        if (m_BadBlksInRegion[s] == nullptr) Raise(553, __LINE__, rule.file, "No enough memory allocated\n");
        std::fill(m_BadBlksInRegion[s], m_BadBlksInRegion[s] + m_region_num, 0u);
      }
    }
  }
  CodeSelectionSet();

  // Layout mode 1: the image's own ex-header bytes, read while the whole image is served.
  if (LayoutMode() == 1) {
    // m_ExHeaderImage stays as the unchanged master copy. BadBlocksReadNotify can restore a
    // socket's ex-header from it before patching in that socket's placement.
    GetExtBlkData(m_ExHeaderImage);
    for (auto& ex : m_ExHeader_p) std::memcpy(ex, m_ExHeaderImage, kExHeaderBytes);
    std::memset(m_ExHeaderBuf_p, 0xFF, kExHeaderBytes);
    const u32 c = m_num_code_partitions;
    // The last code partition is left out of the loop because a U-Image or B-Image may stand
    // there. With v306 a U-Image may also stand earlier, provided the last partition is a B-Image:
    // with four partitions, U-Image at 2 and B-Image at 3, m_UImageIdx becomes 2. A B-Image in
    // front of the last partition is refused under v306.
    for (u32 i = 0; i + 1 < c; ++i) {
      const u32 a = m_dwPartitionAttribute[i];
      if (rule.v306 && (a & kAttrBImage) != 0) Raise(553, __LINE__, rule.file, "B-Image is not the last code image");
      if ((a & kAttrUImage) == 0) continue;
      if (rule.v306 && (m_dwPartitionAttribute[c - 1] & kAttrBImage) != 0) {
        m_UImageIdx = static_cast<int>(i);
        continue;
      }
      Raise(553, __LINE__, rule.file, "U-Image is not the last code image");
    }
  }

  if (m_used_p == nullptr) {
    // One byte per device block, shared by all sockets. OneHomeCheck clears it at the start of
    // each call.
    m_used_p = static_cast<u8*>(rtos::heap_alloc(m_dev_blocks));
    if (m_used_p == nullptr) Raise(553, __LINE__, rule.file, "No enough memory allocated\n");
  }
  m_unmapped.Alloc(*this, 0, NumBlocksProgGet(), rule.file);
  // The generated pages are per socket.
  m_bVLIncompatible = true;
}

void BBMtkQrv::KeysRead() {
  const BB_MTK_QRV_RULE& rule = QrvRule();
  FlashProgAPI& api = *m_flashapi_p;
  const auto get = [&api](const char* key) {
    u32 v = 0;
    // A key that cannot be read counts as 0 and raises nothing here. For "Max Partitions" the
    // check further down turns that 0 into an error.
    if (!api.SFValueGet(key, &v)) v = 0;
    return v;
  };
  m_FMD_Version = get("FMD Version");
  m_ECC_Version = get("ECC Version");
  m_Feature = get("Feature set");
  m_map_table_offset = get("Map Table Offset");
  if (LayoutMode() == 1) {
    // One key carries two block numbers: 0x00050004 gives block 4 for m_ex_header0 and block 5 for
    // m_ex_header1.
    const u32 ex = get("Ex-Header Block");
    m_ex_header0 = static_cast<u16>(ex & 0xFFFF);
    m_ex_header1 = static_cast<u16>(ex >> 16);
    m_ex_addr = get("Ex-Header Addr");
    // Layout mode 1 has no file-system start key. It begins without a file-system area, and the
    // partition loop below switches the area on at the first partition that carries kAttrFs.
    m_bFSArea = false;
    m_FS_Start_L = m_dev_blocks;
  } else {
    m_FS_Start_L = get("FielSystem Start Block");
    // All ones means no file system. Moving m_FS_Start_L to the device's end lets the code-area
    // loops, which run up to m_FS_Start_L, cover the whole device without a special case.
    if (m_FS_Start_L == 0xFFFFFFFFu) {
      m_bFSArea = false;
      m_FS_Start_L = m_dev_blocks;
    } else {
      m_bFSArea = true;
      if (static_cast<u64>(m_map_table_offset) + 4 > ImageEnd())
        Caller(__LINE__).RaiseF(553, "Map Table Offset %u lies beyond the image", m_map_table_offset);
      // The first word at the table offset is the number of logical blocks, and the entries follow
      // 4 bytes later. The check above has made sure that this word lies inside the image.
      m_logical_blk_num = ImageWord(m_map_table_offset);
      m_FS_Start_P = get("FielSystem Start Physical Block");
      m_FS_Blocks_P = get("FileSystem Physical number of Blocks");
      // A region is 256 blocks, so 1030 physical blocks give 4 regions and the last 6 blocks
      // belong to none. The clamp keeps a large key from wrapping in the 16-bit count.
      m_region_num = static_cast<u16>(std::min<u32>(m_FS_Blocks_P >> 8, 0xFFFF));
    }
  }
  const u32 parts = get("Max Partitions");
  if (parts == 0) Raise(553, __LINE__, rule.file, "Image Error: Number of Partitions set to 0.");
  if (parts > kPartitions) Caller(__LINE__).RaiseF(553, "Max Partitions %u exceeds the %u partitions of the table.", parts, kPartitions);
  // In layout mode 1 without v306 the count is left open here. It is fixed by the first
  // file-system partition found in the loop, or set to 0 after it.
  if (LayoutMode() != 1 || rule.v306) m_num_code_partitions = parts;
  char key[64];
  for (u32 n = 0; n < parts; ++n) {
    const auto part_key = [&](const char* fmt) {
      // The partition keys count from 0 here, whereas BBMtkImage numbers its partition keys from
      // 1.
      std::snprintf(key, sizeof key, fmt, static_cast<unsigned>(n));
      return get(key);
    };
    m_dwPartitionStartBlock[n] = part_key("MTK Partition %d Start");
    m_dwPartitionSize[n] = part_key("MTK Partition %d Size");
    m_dwPartitionAttribute[n] = part_key("MTK Partition %d Attribute");
    m_dwPartitionMaxblocks[n] = part_key("MTK Partition %d Max Blks");
    if (m_dwPartitionStartBlock[n] != BB_PARTITION_UNUSED && m_dwPartitionStartBlock[n] > m_dev_blocks)
      Raise(553, __LINE__, rule.file, "Partition Address exceeds device size.");
    // The first file-system partition ends the code partitions. With 6 partitions and the
    // attribute first seen at n = 4, partitions 0 to 3 are code, and 4 and 5 are walked as file
    // system, whatever the attribute of 5 says.
    if (LayoutMode() == 1 && !m_fs_partition_found && (m_dwPartitionAttribute[n] & kAttrFs) != 0) {
      m_fs_partition_found = true;
      m_num_code_partitions = n;
      m_bFSArea = true;
    }
    if (rule.trace != nullptr)
      rtos::dbgprintf("m_dwPartitionMaxblocks[%d] = %4X, MFlash = %X\n", static_cast<int>(n),
                      static_cast<unsigned>(m_dwPartitionMaxblocks[n]), static_cast<unsigned>(m_dwPartitionAttribute[n] & kAttrMFlash));
  }
  // Layout mode 1 without an FS partition keeps the code area on its own: 178 then has no
  // code partition, as its keys say.
  if (LayoutMode() == 1 && !m_fs_partition_found && !rule.v306) m_num_code_partitions = 0;
  // Partition 0's start is also the number of image blocks in front of it. Fmd4CodeMap subtracts
  // it, so that partition 0 begins at the first good block of the device.
  m_num_header_blks = m_dwPartitionStartBlock[0];
  m_num_fs_partitions = parts - m_num_code_partitions;
  if (LayoutMode() == 1 && m_bFSArea) m_FS_Start_L = m_dwPartitionStartBlock[m_num_code_partitions];
}

// What would index the maps past the device or a buffer past its end.
void BBMtkQrv::SettingsCheck() {
  // The limits are compared in 64 bits, so a large start plus a large size cannot wrap around and
  // pass as a small end.
  const u64 dev = m_dev_blocks;
  for (u32 i = 0; i < m_num_code_partitions; ++i) {
    const u32 start = m_dwPartitionStartBlock[i];
    if (start == BB_PARTITION_UNUSED || static_cast<u64>(start) + m_dwPartitionSize[i] > dev)
      Caller(__LINE__).RaiseF(553, "MTK Partition %u (Start %u, Size %u) exceeds device size.", i, start, m_dwPartitionSize[i]);
  }
  if (m_num_header_blks >= dev) Caller(__LINE__).RaiseF(553, "MTK Partition 0 Start %u leaves no block for the image.", m_num_header_blks);
  if (LayoutMode() == 1) {
    if (m_ex_header0 >= dev || m_ex_header1 >= dev)
      Caller(__LINE__).RaiseF(553, "Ex-Header Block %u / %u exceeds device size.", m_ex_header0, m_ex_header1);
    // The ex-header has to fit within the main bytes of a single block; spare bytes do not count
    // towards the room.
    if (static_cast<u64>(m_ex_addr) + kExHeaderBytes > static_cast<u64>(m_pages_per_blk) * m_mainarea_sz_bytes)
      Caller(__LINE__).RaiseF(553, "Ex-Header Addr %u: the ex-header runs past its block.", m_ex_addr);
  }
  if (!m_bFSArea) return;
  // In this mode the file system is described by its partitions, not by the separate file-system
  // keys. Only the partitions' ends are checked, and the key-based rules below are passed over.
  if (LayoutMode() == 1) {
    for (u32 d = 0; d < m_num_fs_partitions; ++d) {
      const u32 p = m_num_code_partitions + d;
      const u32 start = m_dwPartitionStartBlock[p];
      if (start == BB_PARTITION_UNUSED || static_cast<u64>(start) + m_dwPartitionSize[p] > dev)
        Caller(__LINE__).RaiseF(553, "MTK Partition %u (Start %u, Size %u) exceeds device size.", p, start, m_dwPartitionSize[p]);
    }
    return;
  }
  if (m_FS_Start_L >= dev) Caller(__LINE__).RaiseF(553, "FielSystem Start Block %u exceeds device size.", m_FS_Start_L);
  if (static_cast<u64>(m_FS_Start_P) + m_FS_Blocks_P > dev)
    Caller(__LINE__).RaiseF(553, "File system of %u blocks from physical block %u exceeds device size.", m_FS_Blocks_P, m_FS_Start_P);
  // FMD 5 has no pattern blocks. Its regions are checked one at a time when MakeFSData reads their
  // headers.
  if (Fmd5()) {
    if (static_cast<u64>(m_FS_Start_L) + m_logical_blk_num > dev)
      Caller(__LINE__).RaiseF(553, "File system of %u image blocks from block %u exceeds device size.", m_logical_blk_num, m_FS_Start_L);
    return;
  }
  // BadBlocksReadNotify subtracts the logical blocks from this product as unsigned numbers.
  // Refusing a smaller product here keeps its limit from wrapping to a huge value.
  if (static_cast<u64>(m_region_num) * kRegionUsable < m_logical_blk_num)
    Caller(__LINE__).RaiseF(553, "%u logical blocks exceed the %u usable blocks of %u file system regions.", m_logical_blk_num,
                            m_region_num * kRegionUsable, static_cast<u32>(m_region_num));
  if (static_cast<u64>(m_FS_Start_L) + m_logical_blk_num + m_region_num > dev)
    Caller(__LINE__).RaiseF(553, "File system pattern blocks from image block %u exceed device size.", m_FS_Start_L + m_logical_blk_num);
  if (m_map_table_offset < m_page_sz_bytes)
    Caller(__LINE__).RaiseF(553, "Map Table Offset %u leaves no pattern page in front of the map table.", m_map_table_offset);
  // The table is one count word plus one word per logical block. Checking its end once lets
  // Fmd4FsMap read each entry without a bound of its own.
  if (static_cast<u64>(m_map_table_offset) + 4 + 4ull * m_logical_blk_num > ImageEnd())
    Caller(__LINE__).RaiseF(553, "Map table of %u logical blocks at %u runs past the image.", m_logical_blk_num, m_map_table_offset);
}

// Selects each code partition's first block and takes out the gap behind the partition; the other
// blocks of a partition keep the selection they had. A partition that starts at 10 with 5 blocks,
// followed by one at 20, loses blocks 15 to 19.
void BBMtkQrv::CodeSelectionSet() {
  FlashProgAPI& api = *m_flashapi_p;
  for (u32 i = 0; i < m_num_code_partitions; ++i) {
    const u32 start = m_dwPartitionStartBlock[i];
    api.BlockEnableSet(BLOCK_OP_PROGRAM, start, true);
    // The last code partition's gap runs up to the file system, or to the device's end when there
    // is none, because m_FS_Start_L then equals the block count.
    const u64 next = i + 1 < m_num_code_partitions ? m_dwPartitionStartBlock[i + 1] : m_FS_Start_L;
    for (u64 b = static_cast<u64>(start) + m_dwPartitionSize[i]; b < next && b < m_dev_blocks; ++b)
      api.BlockEnableSet(BLOCK_OP_PROGRAM, static_cast<u32>(b), false);
    api.BlockEnableCommit();
  }
  if (QrvRule().v306) api.BlockEnableCommit();
}

// FS partition d of the walk: its first image block and its length.
void BBMtkQrv::FsPartitionsWalk(u32 d, u32& start, u32& length) const {
  // Layout mode 1 has one walk per file-system partition. In the other modes there is a single
  // walk and d plays no part.
  if (LayoutMode() == 1) {
    start = m_dwPartitionStartBlock[m_num_code_partitions + d];
    length = m_dwPartitionSize[m_num_code_partitions + d];
  } else {
    start = m_FS_Start_L;
    length = m_logical_blk_num;
  }
}

// FMD 5: the regions of every FS partition, their headers and block tables; the leading
// blocks leave the selection, the map blocks join it.
void BBMtkQrv::MakeFSData() {
  const BB_MTK_QRV_RULE& rule = QrvRule();
  const CodeCaller caller{m_flashapi_p, rule.file, static_cast<u16>(__LINE__)};
  FlashProgAPI& api = *m_flashapi_p;
  const u64 block_bytes = static_cast<u64>(m_pages_per_blk) * m_page_sz_bytes;
  const bool swap = GeneratedPageSwaps();
  const u32 walks = LayoutMode() == 1 ? m_num_fs_partitions : 1;
  u32 regions = 0;
  // The first pass checks the headers, counts the regions and sets the selection. Only then is the
  // array size known, so the second pass walks the same headers again to fill the allocated
  // arrays.
  for (int pass = 0; pass < 2; ++pass) {
    regions = 0;
    for (u32 d = 0; d < walks; ++d) {
      u32 start = 0, length = 0;
      FsPartitionsWalk(d, start, length);
      // Each region gives its own length, so the walk can reach the next one only through the
      // current header. With 2 leading and 100 data blocks, a region at 50 has its map block at 52
      // and data in 53 to 152, and the next region starts at 153. The step is at least 1, so the
      // walk ends.
      for (u64 i = 0; i < length;) {
        const u32 f = static_cast<u32>(start + i);
        const MtkRegionTable::Header h = MtkRegionTable::HeaderRead(f * block_bytes, swap, caller);
        MtkRegionTable::HeaderCheck(h, f, m_dev_blocks - f, block_bytes, caller);
        const u64 end = static_cast<u64>(f) + h.leading + 1 + h.data_blk_num;
        if (end > m_dev_blocks) Caller(__LINE__).RaiseF(553, "FS region at block %u (%u data blocks) exceeds device size.", f, h.data_blk_num);
        if (static_cast<u64>(h.mapping_table_size) > static_cast<u64>(m_pages_per_blk) * m_mainarea_sz_bytes)
          Caller(__LINE__).RaiseF(553, "FS region at block %u: mapping table of %u bytes exceeds its block.", f, h.mapping_table_size);
        // Tested in both passes, before the region index is used to store anything.
        if (regions >= kMaxRegions) Caller(__LINE__).RaiseF(553, "FS area holds more than %u regions.", kMaxRegions);
        if (pass == 0) {
          // The leading blocks get no place in Fmd5FsMap, so they must not stay selected. The
          // block right behind them is the map block, which does get one.
          for (u32 b = 0; b < h.leading; ++b) api.BlockEnableSet(BLOCK_OP_PROGRAM, f + b, false);
          if (!rule.v306) api.BlockEnableCommit();
          api.BlockEnableSet(BLOCK_OP_PROGRAM, f + h.leading, true);
          if (!rule.v306) api.BlockEnableCommit();
        } else {
          FS_REGION& r = m_FSRegion[regions];
          r.first = f;
          r.hdr = h;
          if (h.physical_blk_num != 0) {
            r.table = static_cast<u32*>(api.MemAlloc(4 * h.physical_blk_num));
            if (r.table == nullptr) Raise(553, __LINE__, rule.file, "No enough memory allocated\n");
            MtkRegionTable::TableRead(f * block_bytes, h, swap, r.table, caller);
            MtkRegionTable::TableCheck(h, r.table, f, m_dev_blocks, caller);
          }
          m_logical_remap_blk[regions] = {f + h.leading, h.mapping_table_size};
        }
        ++regions;
        i += static_cast<u64>(h.leading) + h.data_blk_num + 1;
      }
    }
    if (rule.v306 && pass == 0) api.BlockEnableCommit();
    // An array that already exists ends the method after the first pass, so the region tables are
    // not allocated a second time.
    if (pass == 1 || m_FSRegion != nullptr) break;
    m_region_num = static_cast<u16>(regions);
    if (regions == 0) break;
    m_FSRegion = static_cast<FS_REGION*>(api.MemAlloc(regions * static_cast<u32>(sizeof(FS_REGION))));
    m_logical_remap_blk = static_cast<LogicalRemapBlk*>(api.MemAlloc(regions * static_cast<u32>(sizeof(LogicalRemapBlk))));
    if (m_FSRegion == nullptr || m_logical_remap_blk == nullptr) Raise(553, __LINE__, rule.file, "No enough memory allocated\n");
    // The memory is set explicitly so that a region with physical_blk_num 0, for which the second
    // pass allocates nothing, holds a null table and not leftover bytes.
    for (u32 r = 0; r < regions; ++r) m_FSRegion[r] = {0, {}, nullptr};
    std::memset(static_cast<void*>(m_logical_remap_blk), 0xFF, regions * sizeof(LogicalRemapBlk));
  }
}

// ---- Power-up ----

void BBMtkQrv::BlockNumTranslate(u32 blk, u32* phys) {
  // An image block without a place is answered with the last device block, so the caller receives
  // an existing block number for each socket. The trace is limited to socket 0 to print once per
  // call.
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    const u32 p = blk < m_dev_blocks ? m_dwBlockMap[s][blk] : BB_NO_BLOCK;
    if (p != BB_NO_BLOCK) {
      phys[s] = p;
      continue;
    }
    if (s == 0 && QrvRule().trace != nullptr) rtos::dbgprintf("unused %d blk has called\n", static_cast<int>(blk));
    phys[s] = m_dev_blocks - 1;
  }
}

void BBMtkQrv::NewDevicesNotify() {
  BadBlockMgr::NewDevicesNotify();
  // With v306 the remap records are wiped when new devices arrive. Without it, Fmd5FsMap wipes the
  // table itself each time it maps a socket.
  if (!QrvRule().v306 || !Fmd5()) return;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (m_FSRemapTable[s] != nullptr) std::memset(static_cast<void*>(m_FSRemapTable[s]), 0xFF, m_blk_bad_max * sizeof(FSRemapEntry));
    m_FSRemapCount[s] = 0;
  }
}

// A true result stops the job. The bad-block limits are tested before mapping, and UnmappedTake
// comes last because it needs the finished maps of all sockets.
bool BBMtkQrv::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  bool stop = false;
  for (int s = 0; s < MAX_SOCKET_NUM && !stop; ++s) {
    if (!SocketActive(s)) continue;
    // The framework has cut the list to the maximum already; kept as the scheme's own rule.
    if (m_bad_blk_listed[s] > m_blk_bad_max) {
      stop = SocketFailPost(s, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n", static_cast<int>(m_bad_blk_listed[s]),
                            Dut(s), static_cast<int>(m_blk_bad_max));
      continue;
    }
    if (!m_bFSArea || LayoutMode() == 1) continue;
    // The FS area's blocks [start, start + count); the set-up keeps the limit from wrapping.
    const u32 in_fs = BBListedIn(m_bad_blk_table_p[s], m_bad_blk_listed[s], m_FS_Start_P, m_FS_Start_P + m_FS_Blocks_P);
    // With 4 regions and 900 logical blocks the limit is 4 * 244 - 900 = 76, so a 77th listed bad
    // block in the file-system range fails the socket.
    const u32 limit = m_region_num * kRegionUsable - m_logical_blk_num;
    if (in_fs > limit)
      stop = SocketFailPost(s, "Found too many bad blocks in FS area: %d, on DUT%d, max allowed is %d \n", static_cast<int>(in_fs), Dut(s),
                            static_cast<int>(limit));
  }
  if (stop) return true;
  stop = Fmd5() ? FMD5MapBlocks() : FMD4MapBlocks();
  if (!stop && LayoutMode() == 1 && !QrvRule().v306) {
    // Each ex-header is restored from the image's bytes before it is rebuilt, so nothing of the
    // previous devices' placement remains in it.
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
      std::memcpy(m_ExHeader_p[s], m_ExHeaderImage, kExHeaderBytes);
      MakeExHeaderPage(m_ExHeader_p[s], s);
    }
  }
  return stop || UnmappedTake();
}

// ---- FMD 4 ----

bool BBMtkQrv::FMD4MapBlocks() {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    // Cleared before the activity test, so a socket that is out of the job does not keep the map
    // of an earlier device.
    std::fill(m_dwBlockMap[s], m_dwBlockMap[s] + m_dev_blocks, BB_NO_BLOCK);
    if (!SocketActive(s)) continue;
    bool failed = false;
    u32 last_phys = BB_NO_BLOCK;
    // Two results come back: the return value says whether the whole job stops, while failed marks
    // this socket alone and lets the loop go on with the next one.
    if (Fmd4CodeMap(s, last_phys, failed)) return true;
    if (failed || !m_bFSArea) {
      if (!failed && OneHomeCheck(s)) return true;
      continue;
    }
    // The highest code block must lie below the file system's first physical block. With a start
    // of 1000, 999 passes and 1000 fails.
    if (last_phys != BB_NO_BLOCK && m_FS_Start_P <= last_phys) {
      if (SocketFailPost(s, "FS Image start after %d, on DUT%d, currently %d \n", static_cast<int>(m_FS_Start_P), Dut(s),
                         static_cast<int>(last_phys)))
        return true;
      continue;
    }
    if (LayoutMode() == 1) {
      // The FS mapping ends here for every socket.
      for (int t = s; t < MAX_SOCKET_NUM; ++t)
        if (SocketActive(t) && SocketFailPost(t, "Format 3 does not use FMD4x \n")) return true;
      return false;
    }
    if (Fmd4FsMap(s, failed)) return true;
    if (!failed && OneHomeCheck(s)) return true;
  }
  return false;
}

// The code area of socket s by layout mode; last_phys receives the highest block given.
bool BBMtkQrv::Fmd4CodeMap(int s, u32& last_phys, bool& failed) {
  const u32 mode = LayoutMode();
  // Mode 0 places no code block: the map keeps BB_NO_BLOCK and last_phys stays unset, so the
  // caller's overlap test does not apply.
  if (mode == 0) return false;
  const BadBlkTable* list = m_bad_blk_table_p[s];
  const u32 listed = m_bad_blk_listed[s];
  u32* map = m_dwBlockMap[s];
  const u32* start = m_dwPartitionStartBlock;
  const u32* size = m_dwPartitionSize;
  const u32* max = m_dwPartitionMaxblocks;
  const u32 c = m_num_code_partitions;
  const u32 h = m_num_header_blks;
  // Places image block b on the good block number b - h + extra, counted from 0 at the device's
  // start. With h = 2, b = 5 and block 1 bad, the number is 3 and the good blocks are 0, 2, 3, 4,
  // so the result is block 4.
  const auto packed = [&](u64 b, u64 extra) {
    const u64 k = b - h + extra;
    if (k >= m_dev_blocks) return BB_NO_BLOCK;
    const u32 p = BBSkipWalk(list, listed, static_cast<u32>(k), 0);
    return p < m_dev_blocks ? p : BB_NO_BLOCK;
  };
  // f is the first partition that is followed by a window of its own, searched from 2 in mode 2
  // and from 4 otherwise. f == c means there is none, as in mode 3, and the whole code area is
  // packed.
  u32 f = c;
  if (mode != 3) {
    for (u32 k = mode == 2 ? 2 : 4; k < c && f == c; ++k)
      if (max[k] != 0) f = k;
  }
  const u64 packed_end = std::min<u64>(f == c ? m_FS_Start_L : start[f], m_dev_blocks);
  // In mode 1 with more than three code partitions, everything from partition 3 on moves up by the
  // free blocks. Without bad blocks or header blocks, a partition 3 that starts at image block 40
  // lands on device block 45.
  const u64 free_from = mode == 1 && c > 3 ? start[3] : packed_end;
  for (u64 b = h; b < packed_end; ++b) map[b] = packed(b, b >= free_from ? kCodeFreeBlocks : 0);
  for (u32 k = f; k < c; ++k) {
    const u32 first = map[start[k - 1]];
    const u32 last = size[k - 1] != 0 ? map[static_cast<u64>(start[k - 1]) + size[k - 1] - 1] : first;
    if (first == BB_NO_BLOCK || last == BB_NO_BLOCK) break;
    // A windowed predecessor reserves its full window however little it uses: first block 100 and
    // a maximum of 20 start this partition at 120. Without a window it starts right after the
    // predecessor's last block. Bad blocks met on the way are stepped over, so with 121 bad the
    // second block goes to 122.
    u64 p = max[k - 1] != 0 ? static_cast<u64>(first) + max[k - 1] : static_cast<u64>(last) + 1;
    for (u32 j = 0; j < size[k]; ++j, ++p) {
      while (p < m_dev_blocks && BBListedIn(list, listed, static_cast<u32>(p), static_cast<u32>(p) + 1) != 0) ++p;
      map[static_cast<u64>(start[k]) + j] = p < m_dev_blocks ? static_cast<u32>(p) : BB_NO_BLOCK;
    }
  }
  // A partition whose blocks pass its window would share blocks with the next one.
  for (u32 k = f - 1; f < c && k < c; ++k) {
    if (max[k] == 0 || size[k] == 0) continue;
    const u32 first = map[start[k]];
    const u32 last = map[static_cast<u64>(start[k]) + size[k] - 1];
    if (first == BB_NO_BLOCK || last == BB_NO_BLOCK || static_cast<u64>(last) >= static_cast<u64>(first) + max[k]) {
      failed = true;
      return SocketFailPost(s, kOutOfBlocks, Dut(s));
    }
  }
  // The highest block is taken, not the one of the last image block, because the caller compares
  // it with the start of the file system.
  last_phys = BB_NO_BLOCK;
  for (u64 b = h; b < m_FS_Start_L && b < m_dev_blocks; ++b)
    if (map[b] != BB_NO_BLOCK && (last_phys == BB_NO_BLOCK || map[b] > last_phys)) last_phys = map[b];
  return false;
}

// Turns each table slot into a region and places the logical blocks in image order on that
// region's good blocks. A region's first good block is kept for its pattern block.
bool BBMtkQrv::Fmd4FsMap(int s, bool& failed) {
  const BadBlkTable* list = m_bad_blk_table_p[s];
  const u32 listed = m_bad_blk_listed[s];
  u32* map = m_dwBlockMap[s];
  u32* bad = m_BadBlksInRegion[s];
  const u32 regions = m_region_num;
  const auto region_start = [this](u32 r) { return static_cast<u64>(m_FS_Start_P) + static_cast<u64>(kRegionBlocks) * r; };
  for (u32 r = 0; r < regions; ++r) {
    const u64 rs = region_start(r);
    bad[r] = BBListedIn(list, listed, static_cast<u32>(rs), static_cast<u32>(rs + kRegionBlocks));
  }
  // The c-th good block of region r, or none inside the region.
  const auto good_in = [&](u32 r, u32 c) {
    // c counts from 0, so good_in(r, 0) is the region's first good block. A walk that leaves the
    // 256 blocks is reported as no block and does not spill into the next region.
    const u64 rs = region_start(r);
    const u32 p = BBSkipWalk(list, listed, static_cast<u32>(rs + c), static_cast<u32>(rs));
    return p < rs + kRegionBlocks ? p : BB_NO_BLOCK;
  };
  const u64 patterns = static_cast<u64>(m_FS_Start_L) + m_logical_blk_num;
  bool short_region = false;
  const auto pattern = [&](u32 r) {
    const u32 p = good_in(r, 0);
    map[patterns + r] = p;
    if (p == BB_NO_BLOCK) short_region = true;
  };
  u32 cur = 0, count = 0;
  for (u32 j = 0; j < m_logical_blk_num && !short_region; ++j) {
    const u32 slot = ImageWord(static_cast<u64>(m_map_table_offset) + 4 + 4ull * j);
    s64 cap = 0;
    u32 k = 0;
    for (u32 r = 0; r < regions; ++r) {
      // k ends up as the number of regions whose summed capacity is not above the slot. With 0 and
      // 4 bad blocks in two regions the sums are 244 and 484: slot 243 gives region 0, 244 gives
      // region 1, and 484 lies beyond the area. The sum is signed because a region with more than
      // 244 bad blocks lowers it.
      cap += static_cast<s64>(kRegionUsable) - bad[r];
      if (cap <= static_cast<s64>(slot)) ++k;
    }
    if (k >= regions) {
      failed = true;
      return SocketFailPost(s, "FS logical block %d (slot %d) lies beyond the FS area, on DUT%d \n", static_cast<int>(j),
                            static_cast<int>(slot), Dut(s));
    }
    // Moving up restarts the count for the new region, and the regions jumped over still get their
    // pattern block. A slot that points to a lower region does not restart the count.
    if (k > cur) {
      for (u32 r = cur + 1; r < k; ++r) pattern(r);
      count = 0;
    }
    if (count == 0) pattern(k);
    cur = k;
    // Raised before it is used, so the first logical block of a region takes good block 1 and
    // leaves good block 0 to the pattern.
    ++count;
    const u32 p = good_in(k, count);
    if (p == BB_NO_BLOCK) short_region = true;
    map[static_cast<u64>(m_FS_Start_L) + j] = p;
  }
  for (u32 r = cur + 1; r < regions && !short_region; ++r) pattern(r);
  if (!short_region) return false;
  failed = true;
  return SocketFailPost(s, kOutOfBlocks, Dut(s));
}

// ---- FMD 5 ----

bool BBMtkQrv::FMD5MapBlocks() {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    std::fill(m_dwBlockMap[s], m_dwBlockMap[s] + m_dev_blocks, BB_NO_BLOCK);
    // Both maps are reset together, since an entry index is meaningful only beside the block it
    // was recorded for.
    std::fill(m_dwRemapIdxMap[s], m_dwRemapIdxMap[s] + m_dev_blocks, BB_NO_BLOCK);
    if (!SocketActive(s)) continue;
    bool failed = false;
    if (Fmd5CodeMap(s, failed)) return true;
    if (!failed && m_bFSArea && Fmd5FsMap(s, failed)) return true;
    if (!failed && OneHomeCheck(s)) return true;
  }
  return false;
}

bool BBMtkQrv::Fmd5CodeMap(int s, bool& failed) {
  const BadBlkTable* list = m_bad_blk_table_p[s];
  const u32 listed = m_bad_blk_listed[s];
  u32* map = m_dwBlockMap[s];
  u32* idx = m_dwRemapIdxMap[s];
  const u32* start = m_dwPartitionStartBlock;
  const u32* size = m_dwPartitionSize;
  const u32* max = m_dwPartitionMaxblocks;
  const auto is_bad = [&](u32 b) { return BBListedIn(list, listed, b, b + 1) != 0; };
  const auto fail = [&](bool stop) {
    failed = true;
    return stop;
  };
  if (m_num_code_partitions == 0) return false;
  // Partition 0 is packed onto the good blocks from device block 0 without using the remap table.
  // Its entries in idx therefore stay empty.
  for (u32 k = 0; k < size[0]; ++k) {
    const u32 p = BBSkipWalk(list, listed, k, 0);
    if (p >= m_dev_blocks) return fail(SocketFailPost(s, kOutOfBlocks, Dut(s)));
    map[start[0] + k] = p;
  }
  if (m_num_code_partitions < 2) return false;
  // The remap table lists the device's blocks; the code partitions go on from the entry
  // after partition 0's last block. Every search ends at the image's end.
  u64 x = 0;
  // The table is searched for the entry that names partition 0's last block, and the next
  // partition goes on behind it. If entry 9 names that block, x becomes 10. An empty partition 0
  // leaves x at 0.
  if (size[0] != 0) {
    const u32 last = map[start[0] + size[0] - 1];
    u32 e = 0;
    while ((e = GetBlkDataInFile(static_cast<u32>(x))) != last && e != BB_NO_BLOCK) ++x;
    if (e == BB_NO_BLOCK)
      return fail(SocketFailPost(s, "Remap table holds no entry for block %d, on DUT%d \n", static_cast<int>(last), Dut(s)));
    ++x;
  }
  for (u32 b = 1; b < m_num_code_partitions; ++b) {
    // A window is measured in table entries: if the entry recorded for the previous partition's
    // first image block is 20 and its maximum is 30, this partition starts at entry 50. Partition
    // 1 is excluded because partition 0 has no recorded entries.
    if (b >= 2 && max[b - 1] != 0 && size[b - 1] != 0) x = static_cast<u64>(idx[start[b - 1]]) + max[b - 1];
    // Applies when the previous partition ends exactly where partition 3 starts. The free blocks
    // are skipped as table entries here, whether or not those entries name bad blocks.
    if (static_cast<u64>(start[b - 1]) + size[b - 1] == start[3] && m_num_code_partitions > 3) x += kCodeFreeBlocks;
    for (u32 j = 0; j < size[b]; ++j) {
      u32 e = 0;
      while (x < 0xFFFFFFFFu && (e = GetBlkDataInFile(static_cast<u32>(x))) != BB_NO_BLOCK && e < m_dev_blocks && is_bad(e)) ++x;
      // Running off the table is a lack of blocks, while an entry that names a block past the
      // device gets its own message below. Both are ruled out before e is stored in the map.
      if (x >= 0xFFFFFFFFu || e == BB_NO_BLOCK) return fail(SocketFailPost(s, kOutOfBlocks, Dut(s)));
      if (e >= m_dev_blocks)
        return fail(SocketFailPost(s, "Remap table entry %d names block %d beyond the device, on DUT%d \n", static_cast<int>(x),
                                   static_cast<int>(e), Dut(s)));
      map[start[b] + j] = e;
      idx[start[b] + j] = static_cast<u32>(x);
      ++x;
    }
    // A partition whose entries pass its window would share them with the next one.
    if (max[b] != 0 && size[b] != 0 && x > static_cast<u64>(idx[start[b]]) + max[b])
      return fail(SocketFailPost(s, kOutOfBlocks, Dut(s)));
    if (QrvRule().v306 && (m_dwPartitionAttribute[b] & kAttrRotate) != 0 && size[b] > 1) {
      // The first image block moves to the partition's last place and the others move down by one:
      // blocks 50, 51, 52 become 51, 52, 50. Both maps turn alike, so each index still belongs to
      // its block.
      std::rotate(map + start[b], map + start[b] + 1, map + start[b] + size[b]);
      std::rotate(idx + start[b], idx + start[b] + 1, idx + start[b] + size[b]);
    }
  }
  return false;
}

// Places each region's data blocks where its table says, replaces bad ones by reserve entries of
// the same group, and then picks the map block from what is left of group 0.
bool BBMtkQrv::Fmd5FsMap(int s, bool& failed) {
  const BadBlkTable* list = m_bad_blk_table_p[s];
  const u32 listed = m_bad_blk_listed[s];
  u32* map = m_dwBlockMap[s];
  const auto is_bad = [&](u32 b) { return BBListedIn(list, listed, b, b + 1) != 0; };
  if (!QrvRule().v306 && m_FSRemapTable[s] != nullptr)
    std::memset(static_cast<void*>(m_FSRemapTable[s]), 0xFF, m_blk_bad_max * sizeof(FSRemapEntry));
  u32& count = m_FSRemapCount[s];
  // Reset for every variant, because the records are written anew from index 0 on each mapping.
  count = 0;
  // Regions of the first FS partition: those the walk meets before the second partition's.
  u32 first_partition_regions = m_region_num;
  // Only regions of the first file-system partition are held to m_FS_Start_P below. Regions are
  // stored in walk order, so counting up to the second partition's start is enough.
  if (LayoutMode() == 1 && m_num_fs_partitions > 1) {
    first_partition_regions = 0;
    while (first_partition_regions < m_region_num &&
           m_FSRegion[first_partition_regions].first < m_dwPartitionStartBlock[m_num_code_partitions + 1])
      ++first_partition_regions;
  }
  for (u32 r = 0; r < m_region_num; ++r) {
    const FS_REGION& region = m_FSRegion[r];
    const MtkRegionTable::Header& h = region.hdr;
    u32 rvd[MtkRegionTable::kMaxGroups];
    // Each group has its own cursor into the reserve entries, and all of them start at the same
    // table index.
    std::fill(rvd, rvd + MtkRegionTable::kMaxGroups, h.rvd_blk_start_addr);
    const u32 data = region.first + h.leading + 1;
    for (u32 j = 0; j < h.data_blk_num; ++j) {
      const u32 g = MtkRegionTable::EntryGroup(region.table[j]);
      u32 blk = MtkRegionTable::EntryBlock(region.table[j]);
      // A loop and not a single test, because the reserve block may be bad too. Each attempt uses
      // up a reserve entry and a record.
      while (is_bad(blk)) {
        u32 k = rvd[g];
        while (k < h.physical_blk_num && MtkRegionTable::EntryGroup(region.table[k]) != g) ++k;
        if (k >= h.physical_blk_num) {
          failed = true;
          return SocketFailPost(s, "Found too many bad blocks on DUT%d, no reserve block left in FS region %d \n", Dut(s),
                                static_cast<int>(r));
        }
        if (count >= m_blk_bad_max) {
          failed = true;
          return SocketFailPost(s, "Found too many FS remap records on DUT%d, max allowed is %d \n", Dut(s),
                                static_cast<int>(m_blk_bad_max));
        }
        blk = MtkRegionTable::EntryBlock(region.table[k]);
        // The record keeps the reserve as a row number: with a group_num of 4, table entry 210 is
        // row 52, stored as 53 and 52.
        const u16 slot = static_cast<u16>(k / h.group_num);
        m_FSRemapTable[s][count++] = {static_cast<u8>(r), static_cast<u16>(j), static_cast<u8>(g), static_cast<u16>(slot + 1), slot};
        // The cursor moves past the entry just used, so no reserve entry is handed out twice
        // within a group.
        rvd[g] = k + 1;
      }
      map[data + j] = blk;
    }
    if (r < first_partition_regions && h.data_blk_num != 0 && map[data] < m_FS_Start_P) {
      failed = true;
      return SocketFailPost(s, "FS Image start after %d, on DUT%d, currently %d \n", static_cast<int>(m_FS_Start_P), Dut(s),
                            static_cast<int>(map[data]));
    }
    // The map block: the topmost good group-0 entry above the group-0 reserve in use.
    u32 found = BB_NO_BLOCK;
    // The search runs from the table's top downwards, while replacements were taken from the
    // bottom of the reserve upwards, so the two do not meet. With 256 entries and rvd[0] at 240,
    // indexes 255 down to 241 are tried.
    for (u64 k = h.physical_blk_num; k-- > rvd[0] + 1ull && found == BB_NO_BLOCK;) {
      const u32 e = region.table[k];
      if (MtkRegionTable::EntryGroup(e) == 0 && !is_bad(MtkRegionTable::EntryBlock(e))) found = MtkRegionTable::EntryBlock(e);
    }
    if (found == BB_NO_BLOCK) {
      failed = true;
      return SocketFailPost(s, "Found too many bad blocks on DUT%d, Can not allocate FS remap block \n", Dut(s));
    }
    // Set only after all data blocks of the region are placed, since the search needs the final
    // position of the group-0 cursor.
    map[region.first + h.leading] = found;
  }
  return false;
}

// ---- Every format ----

// No two selected image blocks on one block of socket s.
bool BBMtkQrv::OneHomeCheck(int s) {
  std::fill(m_used_p, m_used_p + m_dev_blocks, u8{0});
  for (u32 b = 0; b < NumBlocksProgGet(); ++b) {
    const u32 phys = m_dwBlockMap[s][b];
    // Blocks without a place and blocks out of the selection are not programmed, so they may not
    // claim a device block here.
    if (phys >= m_dev_blocks || !m_flashapi_p->BlockEnableGet(BLOCK_OP_PROGRAM, b)) continue;
    if (m_used_p[phys] != 0)
      return SocketFailPost(s, "Image block %u lands on block %u, which holds another image block, on DUT%d \n", static_cast<unsigned>(b),
                            static_cast<unsigned>(phys), Dut(s));
    m_used_p[phys] = 1;
  }
  return false;
}

// Selected blocks that a socket's map leaves without a block would all land on the last
// device block: they go out of this power-up's selection; the last power-up's go back first.
bool BBMtkQrv::UnmappedTake() {
  // Must run after every socket has been mapped, because it works on the maps of all of them. The
  // method has no verdict of its own and answers false.
  m_unmapped.TakeUnmapped(*this, BLOCK_OP_PROGRAM, m_dwBlockMap);
  return false;
}
