// MTK QRV/KB7/JN4 Style V310 (identifier 232): the IM file, the per-socket placement, the
// remark block and its page checks, and the generated pages.
#include "BBMgr_MTK_QRV_V310.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "Bch4Gf213Ecc.h"
#include "InterleavedSectors.h"
#include "rtos.h"

// Places an MTK image on each socket's device and rewrites the pages whose contents depend on that
// placement. Set-up reads the header, entry tables, control list and file-system regions, refuses
// values that do not fit, and selects the blocks to program. At power-up each socket's bad blocks
// go into m_BlockTaken, and the walks for the remark block, boot entries, code images and
// file-system regions fill m_dwBlockMap in that order. BlockNumTranslate answers from that map,
// and PageDataGet patches page copies from the remap records, so both need the power-up walks to
// have run.
BB_SCHEME_REGISTER(BBMgr_MTK_QRV_V310, 232, "MTK QRV/KB7/JN4 Style V310", "BBMgr_MTK_QRV_V310");

namespace {

// The maps are filled with 0xFF bytes, and an entry equal to this value has no block.
constexpr u32 kNone = BadBlockMgr::BB_NO_BLOCK;
// Word indices into m_IMHeader.
constexpr u16 kW0PageSize = 0, kW2IoWidth = 2, kW3Versions = 3, kW4ImexVer = 4, kW8Boot = 8, kW9Images = 9,
              kW10Ctrl = 10, kW11Counts = 11;

// Fields are put in little-endian order whatever the bus width; GeneratedFinish brings the page
// into the engine's byte order afterwards.
void put32(u8* p, u32 v) {
  for (int k = 0; k < 4; ++k) p[k] = static_cast<u8>(v >> (8 * k));
}
u32 get32(const u8* p) {
  return static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]) << 16 |
         static_cast<u32>(p[3]) << 24;
}

}  // namespace

// Set-up may have stopped half-way, so pointers can still be null. What hangs on a region is freed
// before the arrays that hold those pointers.
BBMgr_MTK_QRV_V310::~BBMgr_MTK_QRV_V310() {
  DtorTrace("BBMgr_MTK_QRV_V310: dtor\n");
  for (u32 r = 0; r < m_FSRegionTotal; ++r) {
    if (m_FSBlockTable != nullptr) Free(m_FSBlockTable[r]);
    if (m_FSTableImage_p != nullptr) Free(m_FSTableImage_p[r]);
    for (u8** copies : m_FSTablePage_p)
      if (copies != nullptr) Free(copies[r]);
  }
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    Free(m_dwBlockMap[s]);
    Free(m_dwRemapIdxMap[s]);
    Free(m_BlockTaken[s]);
    Free(m_BootRemap[s]);
    Free(m_CodeRemap[s]);
    Free(m_FSTableBytes[s]);
    Free(m_FSTablePage_p[s]);
  }
  Free(m_FSBlockTable);
  Free(m_FSTableImage_p);
  Free(m_FSRegionHdr);
  Free(m_FSRegionStart);
  Free(m_FSRegionCnt);
  Free(m_BootTable);
  Free(m_ImageTable);
  Free(m_ctrlInfo.phyBlkIdx);
  Free(m_ScratchPage_p);
  Free(m_BIMismatch_p[0]);
  Free(m_BIMismatch_p[1]);
  Free(m_RmarkPattern_p);
}

// A request for zero bytes gets one byte, so null means failure alone; a job without code images
// still gets its remap array. The line number is the caller's, so the message points to the
// request.
void* BBMgr_MTK_QRV_V310::Alloc(u32 bytes, u8 fill, u16 line) {
  void* p = m_flashapi_p->MemAlloc(bytes == 0 ? 1 : bytes);
  if (p == nullptr) Raise(553, line, _BBFileName, "No enough memory allocated\n");
  std::memset(p, fill, bytes == 0 ? 1 : bytes);
  return p;
}

void BBMgr_MTK_QRV_V310::Free(void* p) {
  if (p != nullptr) m_flashapi_p->MemFree(p);
}

// ---- the image ----

void BBMgr_MTK_QRV_V310::GetImageData(u64 offset, u8* buffer, u32 size, bool mainOnly, bool swap16) {
  // Worked out in 64 bits, since blocks times block bytes can exceed 32 bits on large devices.
  const u64 image_end = static_cast<u64>(m_dev_blocks) * BlockBytes();
  if (offset >= image_end || buffer == nullptr || size == 0) {
    rtos::dbgprintf("offset %d pbuf 0x%X size %d\n", static_cast<int>(offset),
                    static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(buffer)), static_cast<int>(size));
    Raise(553, __LINE__, _BBFileName, "Invalid parameter for GetImageData.");
  }
  // ImageBufGet may point got at a buffer of its own instead of filling the one offered; the bytes
  // are then copied over. A short read stops the job.
  const auto read = [&](u64 at, u8* to, u32 n) {
    u8* got = to;
    if (m_flashapi_p->ImageBufGet(at, &got, n) != n) Raise(553, __LINE__, _BBFileName, "Size unmatch.");
    if (got != to) std::memmove(to, got, n);
  };
  if (!mainOnly) {
    read(offset, buffer, size);
  } else {
    // From the offset to the end of its page's main area, then on from the next page's
    // first main byte; an offset inside a spare area goes on from the next page.
    u64 at = offset;
    // With 2048 main and 64 spare bytes, 100 bytes from offset 2000 are read as 48 bytes at 2000,
    // then the position moves from 2048 to 2112, and the other 52 come from there.
    for (u32 done = 0; done < size;) {
      const u64 in_page = at % m_page_sz_bytes;
      if (in_page >= m_mainarea_sz_bytes) {
        at += m_page_sz_bytes - in_page;
        continue;
      }
      const u32 n = static_cast<u32>(std::min<u64>(m_mainarea_sz_bytes - in_page, size - done));
      read(at, buffer + done, n);
      done += n;
      at += n;
    }
  }
  // Pairs are counted from the start of the buffer, so the offset has to be even. The last byte of
  // an odd size stays as it is.
  if (swap16 && GeneratedPageSwaps()) PairsExchange(buffer, size & ~1u);
}

// Reads little-endian words through a small stack buffer. For main-area reads each chunk's offset
// is worked out anew, because 4 k main bytes on is further than 4 k image bytes once a page end
// lies between.
void BBMgr_MTK_QRV_V310::GetImageWords(u64 offset, u32* words, u32 n, bool mainOnly) {
  constexpr u32 kChunk = 64;  // words a read
  u8 bytes[4 * kChunk];
  for (u32 k = 0; k < n; k += kChunk) {
    const u32 m = n - k < kChunk ? n - k : kChunk;
    GetImageData(mainOnly ? MainOffset(offset, 4ull * k) : offset + 4ull * k, bytes, 4 * m, mainOnly, true);
    for (u32 i = 0; i < m; ++i) words[k + i] = get32(bytes + 4 * i);
  }
}

void BBMgr_MTK_QRV_V310::GetEntries(u64 offset, tImage* table, u32 n) {
  u32 words[4];
  for (u32 i = 0; i < n; ++i) {
    // Entry i starts 16 i main bytes from the offset.
    GetImageWords(MainOffset(offset, kEntryBytes * i), words, 4, true);
    table[i] = {words[0], words[1], words[2], words[3]};
  }
}

// The image byte that lies `main` main-area bytes after offset (spare bytes skipped).
u64 BBMgr_MTK_QRV_V310::MainOffset(u64 offset, u64 main) const {
  // With 2048 main and 64 spare bytes, 100 main bytes after offset 2000 is position 2100 of page
  // 0, which is byte 52 of the next page, image offset 2164. An offset inside a spare area counts
  // as the first main byte of the next page.
  u64 in_page = offset % m_page_sz_bytes;
  u64 page = offset - in_page;
  if (in_page >= m_mainarea_sz_bytes) {
    page += m_page_sz_bytes;
    in_page = 0;
  }
  const u64 pos = in_page + main;
  return page + pos / m_mainarea_sz_bytes * m_page_sz_bytes + pos % m_mainarea_sz_bytes;
}

void BBMgr_MTK_QRV_V310::PairsExchange(u8* buf, u32 len) const {
  for (u32 i = 0; i + 1 < len; i += 2) std::swap(buf[i], buf[i + 1]);
}

// Rounds up by the remainder instead of adding first, so a size near the 32-bit limit cannot wrap.
// With 131072 main bytes a block, a table of 131073 bytes takes 2 blocks.
u32 BBMgr_MTK_QRV_V310::TableBlocks(u32 r) const {
  const u32 m = m_FSRegionHdr[r].mapping_table_size;
  return m / BlockMainBytes() + (m % BlockMainBytes() != 0 ? 1 : 0);
}

// Rounded like TableBlocks: 5000 bytes on 2048-byte pages take 3 pages. The last page is counted
// whole, and the table copies are allocated by this number.
u32 BBMgr_MTK_QRV_V310::TablePages(u32 r) const {
  const u32 m = m_FSRegionHdr[r].mapping_table_size;
  return m / m_mainarea_sz_bytes + (m % m_mainarea_sz_bytes != 0 ? 1 : 0);
}

// The end is exclusive, so an empty range selects nothing. Initialize commits the selection once
// all ranges are in.
void BBMgr_MTK_QRV_V310::EnableBlocks(u32 from, u32 to) {
  for (u32 b = from; b < to; ++b) m_flashapi_p->BlockEnableSet(1, b, true);
}

void BBMgr_MTK_QRV_V310::DisableBlocks(u32 from, u32 to) {
  for (u32 b = from; b < to; ++b) m_flashapi_p->BlockEnableSet(1, b, false);
}

// ---- set-up ----

void BBMgr_MTK_QRV_V310::Initialize() {
  // Can run more than once: buffers are allocated only while their pointer is null, but the block
  // selection is built again from nothing each time.
  BadBlockMgr::Initialize();
  Interleave::CheckPage(m_mainarea_sz_bytes, m_spare_sz_bytes, CodeCaller{m_flashapi_p, _BBFileName, __LINE__});
  for (u8*& mismatch : m_BIMismatch_p)
    if (mismatch == nullptr) mismatch = static_cast<u8*>(Alloc(m_dev_blocks, 0, __LINE__));
  // Everything is deselected first, so that just the blocks claimed by an entry, a file-system
  // region or the remark block are programmed.
  DisableBlocks(0, NumBlocksProgGet());

  GetImageWords(0, m_IMHeader, kIMHeaderWords, true);
  const u32* w = m_IMHeader;
  // Word 0 holds the page size in bytes below and the block size in KiB above: 0x00800800 stands
  // for 2048-byte pages and 128 KiB blocks.
  const u32 page_size = w[kW0PageSize] & 0xFFFF, block_size = w[kW0PageSize] >> 16;
  const u32 io_width = w[kW2IoWidth] & 0xFF, feature_set = w[kW2IoWidth] >> 8;
  const u32 fdm_ver = w[kW3Versions] & 0xFFFF, ecc_ver = w[kW3Versions] >> 16, imex_ver = w[kW4ImexVer];
  rtos::dbgprintf("BBMgr_MTK_QRV_V310::Initialize() pageSize %d fdmVer %d \n", static_cast<int>(page_size),
                  static_cast<int>(fdm_ver));
  // One combination of versions is accepted, since the field positions used further down are
  // fixed. A version word of 0x00030500 passes with FDM 0x500 and ECC 3.
  if (feature_set != 0 || fdm_ver != 0x500 || ecc_ver != 3 || imex_ver != 1) {
    rtos::dbgprintf("IM File is not supported. FeatureSet 0x%X FDMVer 0x%X ECCVer 0x%X IMEXVer 0x%X\n", feature_set,
                    fdm_ver, ecc_ver, imex_ver);
    Raise(553, __LINE__, _BBFileName, "IM File is not supported");
  }
  // Block size is compared in KiB of main area: 64 pages of 2048 bytes give 128.
  if (block_size != BlockMainBytes() / 1024 || page_size != m_mainarea_sz_bytes || io_width != m_data_width) {
    rtos::dbgprintf("IM File is unmatch with device. blockSize 0x%X pageSize 0x%X ioWidth 0x%X\n", block_size, page_size,
                    io_width);
    Raise(553, __LINE__, _BBFileName, "IM File is unmatch with device");
  }

  m_bootCnt = w[kW11Counts] & 0xFFFF;
  const u32 images = w[kW11Counts] >> 16;
  // Later steps index the last boot entry without a test of their own, so a count of zero has to
  // end here.
  if (m_bootCnt == 0 || images == 0) {
    char msg[96];
    std::snprintf(msg, sizeof msg, "IM File needs boot and image entries: %u boot, %u images", m_bootCnt, images);
    Raise(553, __LINE__, _BBFileName, msg);
  }
  if (m_BootTable == nullptr) {
    m_BootTable = static_cast<tImage*>(Alloc(m_bootCnt * sizeof(tImage), 0, __LINE__));
    m_ImageTable = static_cast<tImage*>(Alloc(images * sizeof(tImage), 0, __LINE__));
  }
  GetEntries(w[kW8Boot], m_BootTable, m_bootCnt);
  GetEntries(w[kW9Images], m_ImageTable, images);
  m_codeImageCnt = images;
  // The first image with the file-system attribute splits the table: with it at index 3 of 5,
  // images 0 to 2 are code and 3 and 4 are file system, whatever attributes the later ones carry.
  for (u32 u = 0; u < images; ++u) {
    if (m_ImageTable[u].attr & ATTR_FS_IMAGE) {
      m_codeImageCnt = u;
      break;
    }
  }
  m_fsImageCnt = images - m_codeImageCnt;
  // Points into m_ImageTable and is not an allocation of its own, so it is never freed.
  m_FirstFSImage_p = m_fsImageCnt != 0 ? &m_ImageTable[m_codeImageCnt] : nullptr;

  GetImageWords(w[kW10Ctrl], &m_ctrlInfo.size, 1, true);
  // The length comes from the image, so it is bounded before it sizes an allocation and a read.
  if (m_ctrlInfo.size > m_dev_blocks) {
    char msg[96];
    std::snprintf(msg, sizeof msg, "Control list of %u blocks is longer than the device (%u blocks)",
                  m_ctrlInfo.size, m_dev_blocks);
    Raise(553, __LINE__, _BBFileName, msg);
  }
  if (m_ctrlInfo.phyBlkIdx == nullptr) m_ctrlInfo.phyBlkIdx = static_cast<u32*>(Alloc(4 * m_ctrlInfo.size, 0, __LINE__));
  // The list follows its own length word, hence 4 main bytes further on; MainOffset covers a
  // length word at the very end of a main area.
  GetImageWords(MainOffset(w[kW10Ctrl], 4), m_ctrlInfo.phyBlkIdx, m_ctrlInfo.size, true);
  // Has to come before the steps below, which use the entries' starts and counts as block numbers
  // and array indices.
  EntriesCheck();

  if (m_codeImageCnt != 0) InitCodeData();
  if (m_fsImageCnt != 0) InitFSData();

  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    // The per-socket arrays are taken together, so the first one being present shows that all are.
    if (m_dwBlockMap[s] != nullptr) continue;
    m_dwBlockMap[s] = static_cast<u32*>(Alloc(4 * m_dev_blocks, 0xFF, __LINE__));
    m_dwRemapIdxMap[s] = static_cast<u32*>(Alloc(4 * m_dev_blocks, 0xFF, __LINE__));
    m_BlockTaken[s] = static_cast<u8*>(Alloc(m_dev_blocks, 0, __LINE__));
    m_BootRemap[s] = static_cast<tRemap*>(Alloc(m_bootCnt * sizeof(tRemap), 0, __LINE__));
    m_CodeRemap[s] = static_cast<tRemap*>(Alloc(m_codeImageCnt * sizeof(tRemap), 0, __LINE__));
    m_FSTableBytes[s] = static_cast<u32*>(Alloc(4 * m_dev_blocks, 0, __LINE__));
  }
  m_PageBuf_p.Allocate(*this, 3, BB_PAGES_FROM_HOST, _BBFileName, __LINE__);

  // File-system blocks were already selected by InitFSData; the boot and code blocks are added
  // here.
  for (u32 i = 0; i < m_bootCnt; ++i) EnableBlocks(m_BootTable[i].start, m_BootTable[i].start + m_BootTable[i].count);
  for (u32 u = 0; u < m_codeImageCnt; ++u) EnableBlocks(CodeImage(u).start, CodeImage(u).start + CodeImage(u).count);
  // Image block 0 is reserved for the remark block. The test works only after all entries have
  // made their selection and before block 0 is selected for the remark itself.
  if (m_flashapi_p->BlockEnableGet(1, 0)) Raise(553, __LINE__, _BBFileName, "DummyBlk shouldn't be programmed!");
  EnableBlocks(0, 1);
  m_flashapi_p->BlockEnableCommit();

  // Holds the plain copy of an image page while PageDataGet patches it.
  if (m_ScratchPage_p == nullptr) m_ScratchPage_p = static_cast<u8*>(Alloc(m_page_sz_bytes, 0xFF, __LINE__));

  if (m_RmarkPattern_p == nullptr) {
    char* text = nullptr;
    const char* from = REMARK_PATTERN;
    // The job may replace the built-in remark text; without the key, or with a null answer,
    // REMARK_PATTERN stays.
    if (m_flashapi_p->SFStringGet("MTK: Rmark pattern", &text) && text != nullptr) {
      rtos::dbgprintf("MTK: Rmark pattern: %s\n", text);
      from = text;
    }
    // The text ends before the mark word at byte 512.
    const std::size_t n = strnlen(from, BI_OFFSET[1] + 1);
    // The scan stops at 513 characters, enough to tell a text that is too long: 512 characters
    // fill bytes 0 to 511 and pass, 513 are refused.
    if (n > BI_OFFSET[1]) {
      Raise(553, __LINE__, _BBFileName, "\"MTK: Rmark pattern\" is longer than 512 characters and would reach the mark word");
    }
    // The zero fill and the extra byte give the terminator that DummyPageBuild's strlen needs.
    m_RmarkPattern_p = static_cast<char*>(Alloc(static_cast<u32>(n + 1), 0, __LINE__));
    std::memcpy(m_RmarkPattern_p, from, n);
  }
  u32 bi = 0;
  if (m_flashapi_p->SFValueGet("MTK: Rmark pattern BI", &bi)) {
    rtos::dbgprintf("MTK: Rmark pattern BI: 0x%X\n", bi);
    // The same value goes into the remark page and into the compare data of BB_MarkQueryPage, so a
    // changed mark is also the one looked for. Only the low 16 bits are used.
    m_GoodBI[1] = static_cast<u16>(bi & 0xFFFF);
  }
  RemarkCheck();
  // Needs both the pattern and the mark value, so it comes after the two keys have been read.
  DummyPageBuild();
}

// Values of the image that index tables or name blocks, refused before anything uses them.
void BBMgr_MTK_QRV_V310::EntriesCheck() {
  char msg[128];
  const u32 programmed = NumBlocksProgGet();
  const auto entry_check = [&](const tImage& e, const char* kind, u32 i) {
    // The start is tested first so that the subtraction cannot wrap. With 1000 blocks programmed,
    // start 990 passes with count 10 and fails with 11.
    if (e.start > programmed || e.count > programmed - e.start || e.max > m_dev_blocks) {
      std::snprintf(msg, sizeof msg, "%s entry %u (start %u, count %u, max %u) lies beyond the %u blocks programmed",
                    kind, i, e.start, e.count, e.max, programmed);
      Raise(553, __LINE__, _BBFileName, msg);
    }
  };
  for (u32 i = 0; i < m_bootCnt; ++i) entry_check(m_BootTable[i], "Boot", i);
  for (u32 u = 0; u < m_codeImageCnt + m_fsImageCnt; ++u) entry_check(m_ImageTable[u], "Image", u);
  // The walks use list values directly as indices into m_BlockTaken, which has one byte for each
  // device block.
  for (u32 x = 0; x < m_ctrlInfo.size; ++x) {
    if (m_ctrlInfo.phyBlkIdx[x] >= m_dev_blocks) {
      std::snprintf(msg, sizeof msg, "Control list position %u names block %u beyond the device", x,
                    m_ctrlInfo.phyBlkIdx[x]);
      Raise(553, __LINE__, _BBFileName, msg);
    }
  }
  // The generated pages' fields lie inside the main area.
  if (m_bootCnt >= 2 && 36 + 20 * (m_bootCnt - 2) > m_mainarea_sz_bytes) {
    // The last field MakeBRLYTPage writes ends at 36 + 20 (n - 2): two entries need 36 bytes,
    // three need 56, and a 2048-byte main area holds up to 102 entries.
    std::snprintf(msg, sizeof msg, "%u boot entries do not fit the boot-layout page of %u bytes", m_bootCnt,
                  m_mainarea_sz_bytes);
    Raise(553, __LINE__, _BBFileName, msg);
  }
  // MakeListPage ends image u's fields at byte 44 + 16 u, so two images need 60 bytes and a
  // 2048-byte main area has room for 126.
  if (m_codeImageCnt >= 2 && 44 + 16 * (m_codeImageCnt - 1) > m_mainarea_sz_bytes) {
    std::snprintf(msg, sizeof msg, "%u code images do not fit the FOTA list page of %u bytes", m_codeImageCnt,
                  m_mainarea_sz_bytes);
    Raise(553, __LINE__, _BBFileName, msg);
  }
}

// The remark word at byte 512 lies in the spare area of a 512-byte page: where the engine
// judges its mark there, it would take the remark page for a bad-block mark of the image.
void BBMgr_MTK_QRV_V310::RemarkCheck() {
  // On larger pages byte 512 lies within the main area and cannot meet a mark column in the spare
  // area.
  if (m_mainarea_sz_bytes != BI_OFFSET[1]) return;
  u32 check = 1;
  // A missing key leaves check at 1, meaning that the engine does judge the image's marks.
  if (m_flashapi_p->SFValueGet("Check BB Marker In DataFile", &check) && check == 0) return;
  u32 position = 0;
  const bool given = m_flashapi_p->SFValueGet(kSFKeyBBMarkPosition, &position);
  // 8-bit: the engine judges spare byte 5 unless a position is given; 16-bit small pages:
  // spare word 0 unless another one is given.
  const bool meets = m_data_width == 8 ? given && position < 2 : !given || position == 0;
  // The remark word covers spare bytes 0 and 1. On 8 bits a given position 0 or 1 meets it and the
  // default byte 5 does not; on 16 bits the word is spare word 0, which is also the default.
  if (!meets) return;
  Raise(553, __LINE__, _BBFileName,
        "The remark word at byte 512 meets the bad-block mark column; set \"Check BB Marker In DataFile\" to 0");
}

void BBMgr_MTK_QRV_V310::InitCodeData() {
  // Needs at least one code image, or this index would wrap; Initialize calls the method only
  // then.
  const u32 last = m_codeImageCnt - 1;
  for (u32 u = 0; u < m_codeImageCnt; ++u) {
    const u32 attr = CodeImage(u).attr;
    if ((attr & ATTR_B_IMAGE) && u != last) Raise(553, __LINE__, _BBFileName, "B-Image is not the last code image");
    // A U-Image is accepted only when the last code image is a B-Image. Its index is kept for
    // MakeSpacePage; with several, the last one counts.
    if (attr & ATTR_U_IMAGE) {
      if (!(CodeImage(last).attr & ATTR_B_IMAGE)) Raise(553, __LINE__, _BBFileName, "U-Image is not the last code image");
      m_UImageIdx = static_cast<s32>(u);
    }
  }
}

// The regions of file-system image d from its start: counted (read false) or read, each
// region's table and data blocks selected.
void BBMgr_MTK_QRV_V310::RegionWalk(u32 d, bool read) {
  const tImage& fs = m_FirstFSImage_p[d];
  const u64 end = static_cast<u64>(fs.start) + fs.count;
  const CodeCaller caller{m_flashapi_p, _BBFileName, __LINE__};
  const bool swap = GeneratedPageSwaps();
  // The regions of all file-system images share one flat numbering. With 2 and 3 regions in images
  // 0 and 1, image 2's regions begin at index 5.
  u32 first = 0;
  for (u32 e = 0; e < d; ++e) first += m_FSRegionCnt[e];
  u32 n = 0;
  // Block numbers are 64-bit here, so that sizes taken from a header cannot wrap past the end
  // tests below.
  for (u64 f = fs.start; f < end; ++n) {
    const u64 at = f * BlockBytes();
    if (at >= static_cast<u64>(m_dev_blocks) * BlockBytes()) Raise(553, __LINE__, _BBFileName, "IM File Error.");
    const MtkRegionTable::Header h = MtkRegionTable::HeaderRead(at, swap, caller);
    // Same rounding as TableBlocks, which cannot be used yet because the region's header is not
    // stored during the counting pass.
    const u64 t = h.mapping_table_size / BlockMainBytes() + (h.mapping_table_size % BlockMainBytes() != 0 ? 1 : 0);
    const u64 next = f + h.leading + t + h.data_blk_num;
    // A region consists of leading blocks, table blocks and data blocks, and all of them have to
    // lie inside the image's entry.
    if (next > end) Raise(553, __LINE__, _BBFileName, "IM File Error.");
    MtkRegionTable::HeaderCheck(h, static_cast<u32>(f), static_cast<u32>(end - f), BlockBytes(), caller);
    if (read) {
      const u32 r = first + n;
      m_FSRegionStart[r] = static_cast<u32>(f);
      m_FSRegionHdr[r] = h;
      if (m_FSBlockTable[r] == nullptr) m_FSBlockTable[r] = static_cast<u32*>(Alloc(4 * h.physical_blk_num, 0, __LINE__));
      MtkRegionTable::TableRead(at, h, swap, m_FSBlockTable[r], caller);
      MtkRegionTable::TableCheck(h, m_FSBlockTable[r], static_cast<u32>(f), m_dev_blocks, caller);
      // The image's mapping-table pages, with their fields in little-endian order.
      const u32 pages = TablePages(r);
      if (m_FSTableImage_p[r] == nullptr) m_FSTableImage_p[r] = static_cast<u8*>(Alloc(pages * m_page_sz_bytes, 0xFF, __LINE__));
      // Whole pages are kept, spare bytes included, so that a patched copy can go straight into
      // ConvertFormat.
      GetImageData((f + h.leading) * BlockBytes(), m_FSTableImage_p[r], pages * m_page_sz_bytes, false, true);
      // Each socket gets its own copy, since replaced blocks differ from device to device.
      for (u8** copies : m_FSTablePage_p)
        if (copies[r] == nullptr) copies[r] = static_cast<u8*>(Alloc(pages * m_page_sz_bytes, 0xFF, __LINE__));
    } else {
      // The region's table and data blocks are programmed; its leading blocks are not.
      EnableBlocks(static_cast<u32>(f + h.leading), static_cast<u32>(next));
    }
    // Regions follow each other without gaps, so the next header is expected right behind this
    // region's data blocks.
    f = next;
  }
  if (!read) m_FSRegionCnt[d] = n;
}

void BBMgr_MTK_QRV_V310::InitFSData() {
  if (m_fsImageCnt == 0 || m_FirstFSImage_p == nullptr) Raise(553, __LINE__, _BBFileName, "There is no need to make FS.\n");
  // A later set-up selects the regions' blocks again; their tables are read once.
  const bool read = m_FSRegionCnt == nullptr;
  // Two passes are needed: the first counts the regions, which gives the size of the flat arrays,
  // and the second fills them. The null pointer tested above marks the first set-up.
  if (read) m_FSRegionCnt = static_cast<u32*>(Alloc(4 * m_fsImageCnt, 0, __LINE__));
  for (u32 d = 0; d < m_fsImageCnt; ++d) RegionWalk(d, false);
  if (!read) return;
  m_FSRegionTotal = 0;
  for (u32 d = 0; d < m_fsImageCnt; ++d) m_FSRegionTotal += m_FSRegionCnt[d];
  const u32 n = m_FSRegionTotal;
  m_FSRegionStart = static_cast<u32*>(Alloc(4 * n, 0, __LINE__));
  m_FSRegionHdr = static_cast<MtkRegionTable::Header*>(Alloc(n * sizeof(MtkRegionTable::Header), 0, __LINE__));
  m_FSBlockTable = static_cast<u32**>(Alloc(n * sizeof(u32*), 0, __LINE__));
  m_FSTableImage_p = static_cast<u8**>(Alloc(n * sizeof(u8*), 0, __LINE__));
  for (u8**& copies : m_FSTablePage_p) copies = static_cast<u8**>(Alloc(n * sizeof(u8*), 0, __LINE__));
  // Runs after all counts are known, because RegionWalk sums the counts of the earlier images to
  // find its first index.
  for (u32 d = 0; d < m_fsImageCnt; ++d) RegionWalk(d, true);
}

void BBMgr_MTK_QRV_V310::DummyPageBuild() {
  // Page 0 carries the text from byte 0 and the mark word at byte 512, low byte first, with 0xFF
  // elsewhere. The second page is blank and serves for all other pages of the remark block.
  u8* page0 = m_PageBuf_p.Page(kRemark, 0);
  std::memset(page0, 0xFF, m_page_sz_bytes);
  std::memcpy(page0, m_RmarkPattern_p, std::strlen(m_RmarkPattern_p));
  page0[BI_OFFSET[1]] = static_cast<u8>(m_GoodBI[1]);
  page0[BI_OFFSET[1] + 1] = static_cast<u8>(m_GoodBI[1] >> 8);
  // Comes after the fields, as it turns the finished little-endian page into the order of
  // generated pages. The blank page reads the same in both orders.
  GeneratedPageOrder(page0, m_page_sz_bytes);
  std::memset(m_PageBuf_p.Page(kRemark, 1), 0xFF, m_page_sz_bytes);
}

// ---- power-up ----

void BBMgr_MTK_QRV_V310::NewDevicesNotify() {
  // Forgets the previous devices' placement, so that no old block number is answered before the
  // new bad-block lists have been worked through. Before set-up there are no maps, and nothing is
  // cleared.
  BadBlockMgr::NewDevicesNotify();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (m_dwBlockMap[s] == nullptr) continue;
    std::memset(m_dwBlockMap[s], 0xFF, 4 * m_dev_blocks);
    std::memset(m_dwRemapIdxMap[s], 0xFF, 4 * m_dev_blocks);
    std::memset(m_PageBuf_p.Page(kGenerated, s), 0xFF, m_page_sz_bytes);
    std::memset(m_BlockTaken[s], 0, m_dev_blocks);
  }
}

void BBMgr_MTK_QRV_V310::BlockNumTranslate(u32 blk, u32* phys) {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    // An image block beyond the device, without a map or without a place is answered with the
    // device's last block, so that phys is filled for all sockets. The trace line is printed for
    // socket 0 alone.
    const u32 b = blk < m_dev_blocks && m_dwBlockMap[s] != nullptr ? m_dwBlockMap[s][blk] : kNone;
    if (b != kNone) {
      phys[s] = b;
      continue;
    }
    if (s == 0) rtos::dbgprintf("unused %d blk has called\n", static_cast<int>(blk));
    phys[s] = m_dev_blocks - 1;
  }
}

bool BBMgr_MTK_QRV_V310::BadBlocksReadNotify() {
  // True means that the power-up fails, and the base class's answer is passed on before any map is
  // touched.
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    std::memset(m_dwBlockMap[s], 0xFF, 4 * m_dev_blocks);
    std::memset(m_dwRemapIdxMap[s], 0xFF, 4 * m_dev_blocks);
    std::memset(m_BlockTaken[s], 0, m_dev_blocks);
    // A count of zero makes PageDataGet leave a table page as the image has it; MakeFSRemapTable
    // sets counts only for regions with replaced blocks.
    std::memset(m_FSTableBytes[s], 0, 4 * m_dev_blocks);
    // Inactive sockets are cleared as well but get no placement.
    if (!SocketActive(s)) continue;
    // After this loop and MakeLastGoodBlockTable, m_BlockTaken holds the listed bad blocks and the
    // remark block.
    for (u32 i = 0; i < m_bad_blk_listed[s]; ++i) {
      const u32 b = m_bad_blk_table_p[s][i].blk_num;
      if (b < m_dev_blocks) m_BlockTaken[s][b] = 1;
    }
    // A step that fails the socket answers false, and the socket's later steps are left
    // out; the power-up fails when the host answers that the job does not go on.
    m_failStop = false;
    // The order matters: the remark block must be marked before the other walks look for good
    // blocks, and the code images begin where the boot area ends.
    if (MakeLastGoodBlockTable(s) && MakeBootRemapTable(s) && MakeCodeRemapTable(s)) MakeFSRemapTable(s);
    if (m_failStop) return true;
  }
  return false;
}

bool BBMgr_MTK_QRV_V310::Fail(int s) {
  // Notes whether the job has to stop and answers false, so that a walk can end with a plain
  // return of this call.
  m_failStop = SocketFailPost(s, "Not enough blocks on SKT %d \n", static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)));
  return false;
}

bool BBMgr_MTK_QRV_V310::MakeLastGoodBlockTable(int s) {
  // Searches down from the top for image block 0: with 1024 blocks and 1023 bad, the remark goes
  // to 1022. BB_GetBadBlockInfo searches in the same direction and depends on this choice.
  for (u32 b = m_dev_blocks; b-- > 0;) {
    if (m_BlockTaken[s][b]) continue;
    m_BlockTaken[s][b] = 1;
    m_dwBlockMap[s][0] = b;
    return true;
  }
  return Fail(s);
}

u32 BBMgr_MTK_QRV_V310::ListedTaken(int s, u32 from, u32 count) const {
  // The 64-bit sum cannot wrap, and blocks beyond the device are left out of the count.
  u32 n = 0;
  for (u64 b = from; b < static_cast<u64>(from) + count && b < m_dev_blocks; ++b) n += m_BlockTaken[s][b] != 0;
  return n;
}

// The taken blocks among the physical blocks numbered like the entry's image blocks,
// against its window; the remap walks check the blocks the entry is mapped to.
bool BBMgr_MTK_QRV_V310::BadBlockOverNum(int s, const tImage& entry) {
  // A max of 0 means that the entry has no window, and the test passes. With a max of 2, three
  // taken blocks in the range fail the socket.
  if (entry.max == 0 || ListedTaken(s, entry.start, entry.count) <= entry.max) return true;
  return Fail(s);
}

bool BBMgr_MTK_QRV_V310::MakeBootRemapTable(int s) {
  const u32 ppb = m_pages_per_blk;
  const u32* list = m_ctrlInfo.phyBlkIdx;
  const u8* taken = m_BlockTaken[s];
  // Counts physical blocks while entry 0 is placed, and positions in the control list from entry 1
  // on.
  u32 x = 0;
  for (u32 i = 0; i < m_bootCnt; ++i) {
    const tImage& e = m_BootTable[i];
    if (!BadBlockOverNum(s, e)) return false;
    const u32 first_index = x;
    for (u32 b = e.start; b < e.start + e.count; ++b) {
      // Entry 0 takes the lowest good physical blocks, without regard to the control list.
      if (i == 0) {
        while (x < m_dev_blocks && taken[x]) ++x;
        if (x >= m_dev_blocks) return Fail(s);
        m_dwBlockMap[s][b] = x;
      } else {
        while (x < m_ctrlInfo.size && taken[list[x]]) ++x;
        if (x >= m_ctrlInfo.size) return Fail(s);
        m_dwBlockMap[s][b] = list[x];
      }
      // Records the block number for entry 0 and the list position for later entries, not the
      // block found at that position.
      m_dwRemapIdxMap[s][b] = x;
      ++x;
    }
    // Changes x from a physical block to a list position: the walk goes on behind the place where
    // entry 0's last block is listed. With the list 5, 0, 7 and last block 0, x becomes 2. If the
    // block is not listed, x keeps its value.
    if (i == 0 && e.count != 0) {
      const u32 last = m_dwBlockMap[s][e.start + e.count - 1];
      for (u32 k = 0; k < m_ctrlInfo.size; ++k) {
        if (list[k] == last) {
          x = k + 1;
          break;
        }
      }
    }
    // With 64 pages a block, list[k] = k and block 3 bad, a two-block entry with max 4 starting at
    // position 2 lands on 2 and 4. It gets start_page 128, last_page 319 and end_page 384, and the
    // next entry begins at position 6. The end_page is exclusive here.
    tRemap& r = m_BootRemap[s][i];
    r.start_page = i == 0 ? e.start * ppb : (e.count != 0 ? m_dwRemapIdxMap[s][e.start] : first_index) * ppb;
    r.last_page = x * ppb - 1;
    r.end_page = e.max != 0 ? r.start_page + e.max * ppb : x * ppb;
    // The entry's blocks, bad ones skipped, reach past its window into the next entry's.
    if (e.max != 0 && r.last_page >= r.end_page) return Fail(s);
    x = r.end_page / ppb;
  }
  // With a single boot entry, the end of that entry stands in for the start of the second.
  m_BootImg2StartPage[s] = m_bootCnt > 1 ? m_BootRemap[s][1].start_page : m_BootRemap[s][0].end_page;
  m_BootAreaEndPage[s] = m_BootRemap[s][m_bootCnt - 1].end_page;
  return true;
}

bool BBMgr_MTK_QRV_V310::MakeCodeRemapTable(int s) {
  const u32 ppb = m_pages_per_blk;
  const u32* list = m_ctrlInfo.phyBlkIdx;
  const u8* taken = m_BlockTaken[s];
  u32* map = m_dwBlockMap[s];
  u32* index = m_dwRemapIdxMap[s];
  // The boot end page is exclusive, so dividing it gives the first list position after the boot
  // area.
  u32 x = m_BootAreaEndPage[s] / ppb;
  m_BootAreaLastBlk[s] = x - 1;
  m_CodeAreaStartBlk[s] = x;
  if (m_codeImageCnt == 0) return true;
  // Image 0 keeps its good blocks at their nominal positions and takes replacements from behind
  // them. With x = 10, count 4 and position 11 bad, its blocks use positions 10, 14, 12 and 13.
  u32 y = x + CodeImage(0).count;
  for (u32 u = 0; u < m_codeImageCnt; ++u) {
    const tImage& e = CodeImage(u);
    if (!BadBlockOverNum(s, e)) return false;
    for (u32 b = e.start; b < e.start + e.count; ++b) {
      if (u == 0) {
        if (x >= m_ctrlInfo.size) return Fail(s);
        if (!taken[list[x]]) {
          map[b] = list[x];
        } else {
          while (y < m_ctrlInfo.size && taken[list[y]]) ++y;
          if (y >= m_ctrlInfo.size) return Fail(s);
          map[b] = list[y];
          ++y;
        }
      } else {
        while (x < m_ctrlInfo.size && taken[list[x]]) ++x;
        if (x >= m_ctrlInfo.size) return Fail(s);
        map[b] = list[x];
      }
      // For image 0 this stays the nominal position even when the block was replaced from y.
      index[b] = x;
      ++x;
      // Rotated: the first block ends on the last block's nominal place, every other block
      // on its predecessor's.
      if ((e.attr & ATTR_ROTATED) && b != e.start) {
        // Done after each block, the swaps carry the newest place to the first block: places 30,
        // 31 and 32 end up as 32, 30 and 31. The index map turns along, so that the mapping-table
        // pages agree with the block map.
        std::swap(map[b], map[e.start]);
        std::swap(index[b], index[e.start]);
      }
    }
    // Moves behind the nominal positions and any replacements used by image 0.
    if (u == 0) x = y;
    tRemap& r = m_CodeRemap[s][u];
    // Starts where the previous image's window ends, even if that position is bad; a boot entry's
    // record starts at its first good block instead.
    r.start_page = u == 0 ? m_CodeAreaStartBlk[s] * ppb : m_CodeRemap[s][u - 1].end_page + 1;
    r.last_page = x * ppb - 1;
    const u32 v = e.max != 0 ? r.start_page + e.max * ppb : x * ppb;
    // Inclusive, unlike the boot records' end_page. That is why the next start adds 1 and the
    // window test below uses a plain greater-than.
    r.end_page = v - 1;
    if (e.max != 0 && r.last_page > r.end_page) return Fail(s);
    // The next image starts behind the whole window, even when fewer blocks were used.
    x = v / ppb;
  }
  const tImage& first = CodeImage(0);
  // The last position of the window when there is one: start 10 with max 8 gives 17.
  m_CodeImg0LastBlk[s] = first.max != 0 ? m_CodeAreaStartBlk[s] + first.max - 1 : m_CodeRemap[s][0].end_page / ppb;
  return true;
}

// Takes a position in main-area bytes and steps over the spare bytes between pages. Each byte is
// placed by itself, so a field may cross a page end: with 2048 + 64 byte pages, position 2047 puts
// its second byte at 2112.
void BBMgr_MTK_QRV_V310::TablePut16(u8* copy, u32 pos, u32 value) const {
  for (u32 k = 0; k < 2; ++k) {
    const u32 at = pos + k;
    copy[(at / m_mainarea_sz_bytes) * m_page_sz_bytes + at % m_mainarea_sz_bytes] = static_cast<u8>(value >> (8 * k));
  }
}

bool BBMgr_MTK_QRV_V310::MakeFSRemapTable(int s) {
  const u8* taken = m_BlockTaken[s];
  for (u32 r = 0; r < m_FSRegionTotal; ++r) {
    const MtkRegionTable::Header& h = m_FSRegionHdr[r];
    const u32* table = m_FSBlockTable[r];
    const u32 ts = m_FSRegionStart[r] + h.leading;
    const u32 tblocks = TableBlocks(r);
    const u32 ds = ts + tblocks;
    // One cursor for each group into the region's table, starting at the first reserve entry. It
    // only moves up, so no reserve entry is handed out twice; group_num has to stay within
    // kMaxGroups.
    u32 rvd[MtkRegionTable::kMaxGroups];
    for (u32 g = 0; g < h.group_num; ++g) rvd[g] = h.rvd_blk_start_addr;
    u8* copy = m_FSTablePage_p[s][r];
    // Starts from the image's table at each power-up, so that replacements made for an earlier
    // device do not remain.
    std::memcpy(copy, m_FSTableImage_p[r], TablePages(r) * m_page_sz_bytes);
    bool replaced = false;
    for (u32 j = 0; j < h.data_blk_num; ++j) {
      const u32 block = MtkRegionTable::EntryBlock(table[j]);
      const u32 g = MtkRegionTable::EntryGroup(table[j]);
      if (!taken[block]) {
        // A good block keeps the place the image's table gives it.
        m_dwBlockMap[s][ds + j] = block;
        continue;
      }
      // The group's first reserve entry at or after its index that is good, in one step.
      u32 k = rvd[g];
      while (k < h.physical_blk_num &&
             (MtkRegionTable::EntryGroup(table[k]) != g || taken[MtkRegionTable::EntryBlock(table[k])]))
        ++k;
      // A group cannot borrow from another one, so running out of its own reserve fails the
      // socket.
      if (k >= h.physical_blk_num) return Fail(s);
      m_dwBlockMap[s][ds + j] = MtkRegionTable::EntryBlock(table[k]);
      // The table is told the slot within the group, not the entry: with 4 groups, entry 41 is
      // slot 10. The data slot then gets 10, the group's next free slot 11, and the cursor goes on
      // at entry 42.
      const u32 slot = k / h.group_num;
      TablePut16(copy, MtkRegionTable::SlotPos(j), slot);
      TablePut16(copy, MtkRegionTable::NextSlotPos(h.mapping_table_size, g), slot + 1);
      rvd[g] = k + 1;
      replaced = true;
    }
    if (replaced) {
      const u32 per_block = BlockMainBytes();
      // Gives each table block its share of bytes, which makes PageDataGet send the patched copy.
      // With 131072 main bytes a block, a table of 300000 bytes is split into 131072, 131072 and
      // 37856.
      for (u32 t = 0; t < tblocks; ++t) {
        const u32 rest = h.mapping_table_size - t * per_block;
        m_FSTableBytes[s][ts + t] = rest < per_block ? rest : per_block;
      }
    }
    // Table blocks: group 0's good entries from the top, down to its reserve in use.
    u32 k = h.physical_blk_num;
    // Runs after the data blocks, because only then is it known how far group 0's reserve was used
    // from below.
    for (u32 t = 0; t < tblocks; ++t) {
      for (;;) {
        // Testing k first keeps k - 1 from wrapping. Falling below the cursor would reach entries
        // already used by data blocks.
        if (k == 0 || k - 1 < rvd[0]) return Fail(s);
        --k;
        if (MtkRegionTable::EntryGroup(table[k]) == 0 && !taken[MtkRegionTable::EntryBlock(table[k])]) break;
      }
      m_dwBlockMap[s][ts + t] = MtkRegionTable::EntryBlock(table[k]);
    }
  }
  return true;
}

// ---- the remark block's page checks ----

int BBMgr_MTK_QRV_V310::BB_MarkQueryPage(int j, int blk, int& page, u16* compData, u16* compMask) {
  (void)blk;
  // Even j asks for mark 0 and odd j for mark 1, two queries for each page: j = 0 and 1 both read
  // page 0.
  const u32 k = static_cast<u32>(j) % 2;
  page = j / 2;
  // A full mask leaves a position out of the comparison; just the mark's own bits are opened
  // below.
  for (u32 w = 0; w < m_page_sz_words; ++w) {
    compData[w] = 0xFFFF;
    compMask[w] = 0xFFFF;
  }
  const u16 value = m_GoodBI[k];
  // On 8 bits each compare word stands for one byte, so the mark takes two positions and only
  // their low halves take part.
  if (m_data_width == 8) {
    compData[BI_OFFSET[k]] = value & 0xFF;
    compData[BI_OFFSET[k] + 1] = value >> 8;
    compMask[BI_OFFSET[k]] = 0xFF00;
    compMask[BI_OFFSET[k] + 1] = 0xFF00;
  } else if (m_data_width == 16) {
    // The bus word the remark page carries there (the byte-order rule of generated pages).
    u8 bytes[2] = {static_cast<u8>(value), static_cast<u8>(value >> 8)};
    GeneratedPageOrder(bytes, 2);
    // The first byte of the pair forms the high half of the bus word: 0x1234 gives 0x3412 when its
    // bytes keep their order and 0x1234 when they are exchanged.
    compData[BI_OFFSET[k] / 2] = static_cast<u16>(bytes[0] << 8 | bytes[1]);
    compMask[BI_OFFSET[k] / 2] = 0;
  } else {
    Raise(553, __LINE__, _BBFileName, "Unsupported data width");
  }
  return 0;
}

int BBMgr_MTK_QRV_V310::BB_MarkAnalyzePageResult(int j, int blk, u16* result) {
  // Tested before blk is used as an index into the mismatch arrays.
  if (blk < 0 || static_cast<u32>(blk) >= m_dev_blocks) Raise(553, __LINE__, _BBFileName, "Parament Error");
  const u32 k = static_cast<u32>(j) % 2;
  u16 value = 0;
  if (m_data_width == 8)
    value = static_cast<u16>(result[BI_OFFSET[k]] & result[BI_OFFSET[k] + 1]);
  else if (m_data_width == 16)
    value = result[BI_OFFSET[k] / 2];
  else
    Raise(553, __LINE__, _BBFileName, "Unsupported data width");
  // Kept by mark and block, one bit for each socket, until BB_GetBadBlockInfo evaluates both marks
  // together.
  m_BIMismatch_p[k][blk] = static_cast<u8>(value & 0xFF);
  return value;
}

bool BBMgr_MTK_QRV_V310::BB_GetBadBlockInfo(u8* table) {
  // Answers true only when a remark block is found on all active sockets; the first socket without
  // one ends the search.
  bool all = true;
  for (int s = 0; s < MAX_SOCKET_NUM && all; ++s) {
    const int host = static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1));
    if (m_flashapi_p->SocketStateGet(host) != SKT_STATE_ACTIVE) {
      rtos::dbgprintf("Socket %d is not active !\n", host);
      continue;
    }
    const u8 bit = static_cast<u8>(1u << s);
    bool remark = false;
    bool ended = false;
    // Goes down from the top as MakeLastGoodBlockTable did. A block that matches neither mark is
    // passed over as bad, so with 1023 bad the remark is found at 1022.
    for (u32 b = m_dev_blocks; b-- > 0;) {
      if (!(m_BIMismatch_p[0][b] & bit)) {
        ended = true;  // an erased mark: no remark block above it
        break;
      }
      if (!(m_BIMismatch_p[1][b] & bit)) {
        // The remark block does not carry mark 0 and would otherwise be reported as bad.
        m_BIMismatch_p[0][b] = static_cast<u8>(m_BIMismatch_p[0][b] & ~bit);  // the remark block is good
        remark = true;
        ended = true;
        break;
      }
    }
    // Reached when no block of the device matched either mark.
    if (!ended) {
      char line[128];
      std::snprintf(line, sizeof line, "BBMgr_MTK_QRV_V310::BB_GetBadBlockInfo BI != 0xFFFF && BI != 0x1234 on socket %d\n",
                    host);
      m_flashapi_p->EvtLogPost(line);
    }
    all = remark;
  }
  if (all) {
    // Written only on success; on a false answer the caller's table is left untouched. The low
    // four bits are the sockets' bits.
    for (u32 b = 0; b < m_dev_blocks; ++b) table[b] = static_cast<u8>(m_BIMismatch_p[0][b] & 0x0F);
  }
  m_bNoRemark = !all;
  return all;
}

// ---- pages ----

void BBMgr_MTK_QRV_V310::MakeBRLYTPage(int s, u8* page) const {
  // Changes just the fields that depend on the placement; the other bytes stay as in the image.
  // Entry 1 goes to bytes 28 and 32, entry 2 to 48 and 52.
  put32(page + 12, m_BootImg2StartPage[s]);
  put32(page + 16, m_BootAreaEndPage[s]);
  for (u32 i = 1; i < m_bootCnt; ++i) {
    put32(page + 28 + 20 * (i - 1), m_BootRemap[s][i].start_page);
    put32(page + 32 + 20 * (i - 1), m_BootRemap[s][i].end_page);
  }
}

// A list position, not the physical block that is found there.
void BBMgr_MTK_QRV_V310::MakeCBRPage(int s, u8* page) const { put32(page + 64, m_CodeAreaStartBlk[s]); }

void BBMgr_MTK_QRV_V310::MakeListPage(int s, u8* page) const {
  put32(page + 20, m_BootAreaLastBlk[s]);
  put32(page + 24, m_CodeAreaStartBlk[s]);
  put32(page + 28, m_CodeImg0LastBlk[s]);
  // Leaves out a closing B-Image. A U-Image is skipped in the loop but keeps its slot, so the
  // offsets of later images do not move.
  const u32 n = m_codeImageCnt - ((CodeImage(m_codeImageCnt - 1).attr & ATTR_B_IMAGE) ? 1 : 0);
  for (u32 u = 1; u < n; ++u) {
    if (CodeImage(u).attr & ATTR_U_IMAGE) continue;
    put32(page + 36 + 16 * u, m_CodeRemap[s][u].start_page);
    put32(page + 40 + 16 * u, m_CodeRemap[s][u].end_page);
  }
}

void BBMgr_MTK_QRV_V310::MakeSpacePage(int s, u8* page) const {
  // This page carries list positions instead of page numbers, hence the divisions by the pages in
  // a block. A missing U-Image or B-Image is shown as 0xFFFFFFFF.
  const u32 ppb = m_pages_per_blk;
  const tRemap* rec = m_CodeRemap[s];
  const u32 last = m_codeImageCnt - 1;
  const bool u_image = m_UImageIdx >= 0 && static_cast<u32>(m_UImageIdx) < m_codeImageCnt;
  put32(page + 128, u_image ? rec[m_UImageIdx].start_page / ppb : 0xFFFFFFFFu);
  put32(page + 132, u_image ? rec[m_UImageIdx].last_page / ppb : 0xFFFFFFFFu);
  const bool b_image = (CodeImage(last).attr & ATTR_B_IMAGE) != 0;
  put32(page + 136, b_image ? rec[last].start_page / ppb : 0xFFFFFFFFu);
  put32(page + 140, b_image ? rec[last].last_page / ppb : 0xFFFFFFFFu);
  for (u32 u = 1; u <= kFotaEntries; ++u) {
    if (u >= m_codeImageCnt || (CodeImage(u).attr & (ATTR_U_IMAGE | ATTR_B_IMAGE))) continue;
    // Entries 1 to 10 fill bytes 8 to 127, up to the U-Image and B-Image fields; entry 11 goes on
    // at 144.
    u8* at = page + (u <= 10 ? 8 + 12 * (u - 1) : 144 + 12 * (u - 11));
    const u32 first = rec[u].start_page / ppb;
    put32(at, first);
    put32(at + 4, rec[u].last_page / ppb);
    // The last block of the window when there is one, otherwise the last block used.
    put32(at + 8, CodeImage(u).max != 0 ? first + CodeImage(u).max - 1 : rec[u].last_page / ppb);
  }
  // Adds up all words below the sum, those from the image included, modulo 2^32. It has to stay
  // the last step, or the sum would miss later changes.
  u32 sum = 0;
  for (u32 i = 0; i < kSpaceSumAt; i += 4) sum += get32(page + i);
  put32(page + kSpaceSumAt, sum);
}

int BBMgr_MTK_QRV_V310::MakeMappingTablePage(int s, u32 u, u32 pg, u8* page) const {
  // Answers 1 when the page holds no part of the table and 0 when it was filled. With 2048-byte
  // pages and a count of 600, table page 0 holds entries 0 to 511, page 1 holds 512 to 599, and
  // page 2 answers 1.
  const tImage& e = CodeImage(u);
  const u32 per_page = m_mainarea_sz_bytes / 4;
  if ((e.attr & ATTR_TABLE_PAGE1) && pg == 0) return 1;
  // With ATTR_TABLE_PAGE1 the table starts one page later, and page 0 is left to the image.
  const u64 q = (e.attr & ATTR_TABLE_PAGE1) ? pg - 1 : pg;
  const u64 from = q * per_page;
  if (from >= e.count) return 1;
  const u64 to = std::min<u64>(from + per_page, e.count);
  for (u64 k = from; k < to; ++k) {
    // Entry 0 describes the block after the image's first one: with start 100 it holds the list
    // position of block 101.
    const u64 b = e.start + 1 + k;
    put32(page + 4 * (k - from), b < m_dev_blocks ? m_dwRemapIdxMap[s][b] : kNone);
  }
  return 0;
}

void BBMgr_MTK_QRV_V310::ConvertFormat(unsigned char* dst, const unsigned char* src) {
  // Source and destination are separate page buffers, as the bytes are moved to other places.
  Interleave::PlainToInterleaved(src, dst, m_mainarea_sz_bytes, m_spare_sz_bytes,
                                 CodeCaller{m_flashapi_p, _BBFileName, __LINE__});
  // Spare bytes beyond the last whole sector keep their place.
  const u32 sectors = m_page_sz_bytes / Interleave::kSectorBytes * Interleave::kSectorBytes;
  std::memcpy(dst + sectors, src + sectors, m_page_sz_bytes - sectors);
}

// An interleaved page with its fields in little-endian order -> the page handed to the
// engine: the parity of every sector over the bytes as the device holds them (on a 16-bit
// bus each pair exchanged), and the byte-order rule of generated pages.
void BBMgr_MTK_QRV_V310::GeneratedFinish(u8* page) {
  const bool wide = m_dev_word_size == 2;
  // The parity has to be formed over the bytes in device order, so the exchange comes first. The
  // second exchange takes it back when the engine expects generated pages unswapped.
  if (wide) PairsExchange(page, m_page_sz_bytes);
  for (u32 k = 0; k < m_page_sz_bytes / Interleave::kSectorBytes; ++k)
    Bch4Gf213::make_ecc_512_4bit_v31(page + Interleave::kSectorBytes * k);
  if (wide && !GeneratedPageSwaps()) PairsExchange(page, m_page_sz_bytes);
}

void BBMgr_MTK_QRV_V310::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
  BadBlockMgr::PageDataGet(blk, page, mode, data, info);
  if (blk == 0) {
    // The remark block: generated nothing, all sockets its pages.
    u8* remark = m_PageBuf_p.Page(kRemark, page == 0 ? 0 : 1);
    // The remark page is the same for all sockets and already in its final byte order, so no
    // conversion follows.
    mode = DATA_MODE_COMMON;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = remark;
    return;
  }
  u8* image[MAX_SOCKET_NUM];
  // Saved before data is overwritten, since the common page is built from image[0] later in the
  // loop.
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) image[s] = data[s];
  const bool swaps = GeneratedPageSwaps();
  const u32 ppb = m_pages_per_blk;
  // Once a socket's page is generated, the following sockets take the same path even if their own
  // table has no replacement; their image page is then finished with new parity.
  bool generated = false;  // carried from socket to socket
  bool any = false;
  bool common_ready = false;
  u8* common = m_PageBuf_p.Page(kCommon, 0);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    u8* flat = m_ScratchPage_p;
    std::memcpy(flat, image[s], m_page_sz_bytes);
    // Brings the copy into little-endian order, which the put32 patches below expect.
    if (swaps) PairsExchange(flat, m_page_sz_bytes);
    if (m_bootCnt != 0 && blk == m_BootTable[0].start && page == 1) {
      MakeBRLYTPage(s, flat);
      generated = true;
    }
    // Pages 0, 2 and 3 of the first code image get new fields; page 1 goes out as the image has
    // it.
    if (m_codeImageCnt != 0 && blk == CodeImage(0).start && page < 4) {
      if (page == 0) MakeCBRPage(s, flat);
      if (page == 2) MakeListPage(s, flat);
      if (page == 3) MakeSpacePage(s, flat);
      generated = page != 1;
    }
    for (u32 u = 1; u < m_codeImageCnt; ++u) {
      const tImage& e = CodeImage(u);
      // The table lies in the first block of a code image after image 0, and only if the image is
      // marked as having a table or as rotated.
      if (!(e.attr & (ATTR_MAP_TABLE | ATTR_ROTATED)) || e.start != blk) continue;
      // Pages behind the end of the table turn the flag off again and go out as image pages.
      generated = (!(e.attr & ATTR_TABLE_PAGE1) || page != 0) && MakeMappingTablePage(s, u, page, flat) == 0;
    }
    const u32 bytes = blk < m_dev_blocks ? m_FSTableBytes[s][blk] : 0;
    // Only the pages that hold table bytes are replaced: 37856 bytes on 2048-byte pages make pages
    // 0 to 18.
    if (bytes != 0 && page < bytes / m_mainarea_sz_bytes + (bytes % m_mainarea_sz_bytes != 0 ? 1 : 0)) {
      u32 r = 0;
      while (r < m_FSRegionTotal && !(blk >= m_FSRegionStart[r] + m_FSRegionHdr[r].leading &&
                                      blk < m_FSRegionStart[r] + m_FSRegionHdr[r].leading + TableBlocks(r)))
        ++r;
      if (r >= m_FSRegionTotal) Raise(553, __LINE__, _BBFileName, "Algo logic error!.\n");
      if (page == 0) rtos::dbgprintf("PageDataGet disk %d region %d\n", s, static_cast<int>(r));
      const u32 ts = m_FSRegionStart[r] + m_FSRegionHdr[r].leading;
      // The copy is already in little-endian order and patched, so it replaces the scratch page
      // without another exchange. With 64 pages a block, page 3 of the second table block is page
      // 67 of the copy.
      flat = m_FSTablePage_p[s][r] + static_cast<u64>((blk - ts) * ppb + page) * m_page_sz_bytes;
      generated = true;
    }
    if (generated) {
      // Each socket has its own output page, because all of them are handed over together when the
      // loop ends.
      u8* out = m_PageBuf_p.Page(kGenerated, s);
      ConvertFormat(out, flat);
      GeneratedFinish(out);
      data[s] = out;
      any = true;
    } else {
      // The image page in the interleaved layout, with the image's own spare bytes.
      if (!common_ready) ConvertFormat(common, image[0]);
      // Converted once and shared by the sockets without a generated page. GeneratedFinish is not
      // called for it, so the parity in the image stays.
      common_ready = true;
      data[s] = common;
    }
  }
  // One generated page is enough to hand over separate data for each socket; sockets without one
  // then point to the common page.
  mode = any ? DATA_MODE_PER_DUT : DATA_MODE_COMMON;
}
