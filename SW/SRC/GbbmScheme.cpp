// The GBBM replacement schemes' shared machinery.
#include "GbbmScheme.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "LM_Phapi.h"
#include "rtos.h"

using namespace Gbbm;

// Runs a replacement scheme whose control blocks and replacement blocks share a reserve at the end
// of the device, with the differences between schemes held in the GBBM_RULE that GbbmRule returns.
// Set-up reads the area keys, checks them and derives m_user_blocks; logical blocks from that
// number on are control blocks. Once the bad-block lists are read, PCBBufferGenerate chooses
// control and replacement blocks for each socket and caches the generated pages in m_pages.
// Translation and page requests then work from those results, so they depend on that step having
// run for the current devices.
BBGbbmCore::BBGbbmCore(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                       u32 spare_sz_words, FlashProgAPI* api, u8 data_width, u32 die_avail_start,
                       u32 die_image_start, u32 die_avail_end, u32 die_image_end, u32 dev_avail_size,
                       u32 bb_mark_offset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz_words, api, data_width,
                  die_avail_start, die_image_start, die_avail_end, die_image_end, dev_avail_size, bb_mark_offset) {
  // The control blocks' pages are the scheme's own, per socket.
  m_bVLIncompatible = true;
}

BBGbbmCore::~BBGbbmCore() {
  rtos::heap_free(m_blank_p);
  m_blank_p = nullptr;
  rtos::heap_free(m_parts_p);
  m_parts_p = nullptr;
}

// ---- Steps of Initialize ----

void BBGbbmCore::GbbmReserveSizeRead() {
  const char* file = GbbmRule().file;
  SFValueGetPrivate(kSFKeyUnlockedStart, &m_UnlockedAreaStartBlk, __LINE__, file);
  SFValueGetPrivate(m_spec_func_RBA_size, &m_usRBABlkAmount, __LINE__, file);
  // Below the control blocks the allowed count would wrap to about 2^32 and the framework
  // would size its lists by it.
  if (m_usRBABlkAmount < ControlBlocks()) GbbmRaise(553, __LINE__, "RBA area is smaller than its control blocks.");
  // The framework sizes its lists by the allowed count: a reserve larger than the device,
  // which the area checks refuse later, would first take memory by its size.
  if (m_usRBABlkAmount > m_dev_blocks) GbbmRaise(553, __LINE__, "RBA area exceeds device size.");
  // The control blocks come out of the reserve first: a reserve of 24 blocks with 6 control blocks
  // allows 18 listed bad blocks per socket.
  m_blk_bad_max = m_usRBABlkAmount - ControlBlocks();
}

void BBGbbmCore::GbbmBuffersTake() {
  const GBBM_RULE& r = GbbmRule();
  m_pages.Allocate(*this, r.kinds, r.pages_in, r.file, __LINE__);
  m_assembly.Allocate(*this, 1, BB_PAGES_FROM_HEAP, r.file, __LINE__);
  // The blank page is taken and filled once, then handed out for every socket and every blank
  // control page, so nothing may write to it.
  if (m_blank_p == nullptr) {
    m_blank_p = static_cast<u8*>(rtos::heap_alloc(m_page_sz_bytes));
    if (m_blank_p == nullptr) GbbmRaise(553, __LINE__, "No enough memory allocated\n");
    std::memset(m_blank_p, 0xFF, m_page_sz_bytes);
  }
}

void BBGbbmCore::GbbmAreasRead() {
  const char* file = GbbmRule().file;
  char line[96];
  SFValueGetPrivate(m_spec_func_RBA_start, &m_usRBAStartNo, __LINE__, file);
  SFValueGetPrivate(m_spec_func_RBA_size, &m_usRBABlkAmount, __LINE__, file);
  std::snprintf(line, sizeof line, "m_usRBAStartNo=%d, m_usRBABlkAmount=%d", static_cast<int>(m_usRBAStartNo),
                static_cast<int>(m_usRBABlkAmount));
  m_flashapi_p->EvtLogPost(line);
  SFValueGetPrivate(m_spec_func_UBA_start, &m_usUBAStartNo, __LINE__, file);
  std::snprintf(line, sizeof line, "m_usUBAStartNo=%d", static_cast<int>(m_usUBAStartNo));
  m_flashapi_p->EvtLogPost(line);
}

void BBGbbmCore::GbbmUnlockedPost() {
  char line[64];
  // Only posts the value; GbbmReserveSizeRead must have read it before.
  std::snprintf(line, sizeof line, "m_UnlockedAreaStartBlk=%d", static_cast<int>(m_UnlockedAreaStartBlk));
  m_flashapi_p->EvtLogPost(line);
}

// The order matters: later checks and the subtraction for m_user_blocks rely on the earlier ones.
// Once all have passed, UBA start <= unlocked start < reserve start, and the reserve ends exactly
// at the last device block.
void BBGbbmCore::GbbmAreasCheck() {
  // Sums in 64 bits: a start near 2^32 must not wrap past a check.
  const u64 rba_end = static_cast<u64>(m_usRBAStartNo) + m_usRBABlkAmount;
  if (m_img_blocks > m_dev_blocks) GbbmRaise(553, __LINE__, "Image blks exceed device blks");
  if (m_usUBAStartNo >= m_dev_blocks) GbbmRaise(553, __LINE__, "UBA area exceeds device size.");
  // The equality check below would refuse this case as well; testing it first gives an oversized
  // reserve its own message.
  if (rba_end > m_dev_blocks) GbbmRaise(553, __LINE__, "RBA area exceeds device size.");
  if (rba_end != m_dev_blocks) GbbmRaise(553, __LINE__, "RBA area is not at the end of the device");
  if (m_usRBAStartNo <= m_usUBAStartNo && m_usUBAStartNo <= rba_end)
    GbbmRaise(553, __LINE__, "UBA start block is in RBA area.");
  if (m_UnlockedAreaStartBlk < m_usUBAStartNo) GbbmRaise(553, __LINE__, "Start of second partition is below UBA start");
  if (m_UnlockedAreaStartBlk >= m_usRBAStartNo)
    GbbmRaise(553, __LINE__, "Start of second partition overlaps with RBA area");
  // The image holds the user area's data, then UBA start + RBA blocks more; a shorter
  // image would wrap the user blocks to about 2^32.
  if (static_cast<u64>(m_usUBAStartNo) + m_usRBABlkAmount > m_img_blocks)
    GbbmRaise(553, __LINE__, "Image blks fewer than UBA start block plus RBA area blocks");
  GbbmLayoutCheck();
  // An image of 1024 blocks with UBA start 0 and a reserve of 24 gives 1000 user blocks. The reach
  // check below takes this result, so it has to come after.
  m_user_blocks = m_img_blocks - m_usUBAStartNo - m_usRBABlkAmount;
  GbbmImageReachCheck();
}

void BBGbbmCore::GbbmLayoutCheck() {
  // The buffer lives here because LayoutRefusal may return a pointer into it; it must outlast the
  // raise.
  char msg[120];
  if (const char* why = LayoutRefusal(msg, sizeof msg)) GbbmRaise(552, __LINE__, why);
}

void BBGbbmCore::GbbmImageReachCheck() {
  ImageReachCheck(m_user_blocks, ControlBlocks(), "control blocks", __LINE__, GbbmRule().file);
}

void BBGbbmCore::GbbmBlocksSelect(u32 first, u32 count) {
  // Covers blocks first to first + count - 1 for both programming and erasing, and commits once
  // after the whole range is set.
  for (u32 b = first; b < first + count; ++b) {
    m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, true);
    m_flashapi_p->BlockEnableSet(BLOCK_OP_ERASE, b, true);
  }
  m_flashapi_p->BlockEnableCommit();
}

// ---- The XSR partition table ----

void BBGbbmCore::GbbmPartitionsTake() {
  // A second call keeps the table and the values already read.
  if (m_parts_p != nullptr) return;
  m_parts_p = static_cast<XSR_PARTITIONS*>(rtos::heap_alloc(sizeof(XSR_PARTITIONS)));
  if (m_parts_p == nullptr) GbbmRaise(553, __LINE__, "No enough memory allocated\n");
  // Zeroed because a list may fill only part of the table; partitions that are not read stay 0 in
  // every field.
  std::memset(m_parts_p, 0, sizeof(XSR_PARTITIONS));
}

void BBGbbmCore::GbbmPartitionRead(u32 n) {
  static const char* const kFormats[4] = {kSFKeyPartIDFmt, kSFKeyPartAttributeFmt, kSFKeyPartStartFmt,
                                          kSFKeyPartLengthFmt};
  // The table must have been taken and n must lie in 1 to 31, since n - 1 indexes it. If a key
  // raises, the fields of partition n read before it stay filled, so a caller may count n only
  // after a normal return.
  for (u32 f = 0; f < 4; ++f) {
    char key[40];
    std::snprintf(key, sizeof key, kFormats[f], static_cast<unsigned>(n));
    SFValueGetPrivate(key, &m_parts_p->values[f][n - 1], __LINE__, GbbmRule().file);
  }
}

void BBGbbmCore::GbbmPartitionEntries(u32 count, u32 unit) {
  // The cap keeps both arrays within their 31 places, and XsrTableBuild later writes this number
  // as the table's count.
  m_parts_p->count = std::min(count, kXsrEntriesMax);
  for (u32 i = 0; i < m_parts_p->count; ++i) {
    for (u32 f = 0; f < 4; ++f) {
      const u32 v = m_parts_p->values[f][i];
      // Fields 0 and 1, ID and Attribute, are copied as they are. Start and Length are divided by
      // unit, which must not be 0, and the remainder is dropped: with a unit of 131072, a Start of
      // 262144 becomes 2. A unit of 1 keeps the values.
      m_parts_p->entries[i][f] = f >= 2 ? v / unit : v;  // Start and Length
    }
  }
}

// ---- Geometry ----

GBBM_SPARE_E BBGbbmCore::SpareLayout(u16 line) const {
  // m_page_size counts words, so the same 512 means 512 main bytes on an 8-bit device and 1024 on
  // a 16-bit one; the word size therefore decides between the layouts.
  switch (m_page_size) {
    case 512: return m_dev_word_size == 1 ? GBBM_SPARE_A : GbbmRule().spare_512_x16;
    case 1024:
    case 2048: return GBBM_SPARE_C;
    case 256: GbbmRaise(552, line, "Under development.");
    default:
      rtos::dbgprintf("m_page_size = %d\n", static_cast<int>(m_page_size));
      GbbmRaise(552, line, "Not defined spare area.");
  }
}

const GBBM_PAGE_TABLE* BBGbbmCore::PageTable(u16 line) const {
  const GBBM_RULE& r = GbbmRule();
  switch (m_page_size) {
    case 512: return m_dev_word_size == 1 ? &r.pages_512_x8 : &r.pages_512_x16;
    case 1024: return &r.pages_1024;
    case 2048: return &r.pages_2048;
    // Returns null where SpareLayout raises, and PageDataGet turns the null into its own error.
    case 256: return nullptr;
    default:
      rtos::dbgprintf("m_page_size = %d\n", static_cast<int>(m_page_size));
      GbbmRaise(552, line, "Not defined spare area.");
  }
}

// The power-up refuses main areas of 256 words and sizes without a spare layout itself;
// set-up refuses what would otherwise fail only at the first control page, after the
// user area is programmed, and layouts written for other page sizes than this one.
const char* BBGbbmCore::LayoutRefusal(char* msg, std::size_t size) const {
  // Returning early for other sizes also protects the lines below: PageTable would give null or
  // raise for them, and SpareLayout would raise.
  if (m_page_size != 512 && m_page_size != 1024 && m_page_size != 2048) return nullptr;
  const GBBM_PAGE_TABLE& t = *PageTable(__LINE__);
  if (t.count == 0) return "Under development.";
  // The main area must hold one generated sector and the spare area every byte the layout writes;
  // layout A, for example, needs 11 spare bytes.
  bool fits = m_mainarea_sz_bytes >= kSectorBytes && m_spare_sz_bytes >= SpareExtent(SpareLayout(__LINE__));
  for (u32 i = 0; i < t.count; ++i) {
    // The sizes must match exactly, 2048 main and 64 spare bytes, because SectorsAssemble fills
    // four sectors and four chunks at fixed steps.
    if (t.rows[i].form == GBBM_SECTORS) fits = fits && m_mainarea_sz_bytes == 4 * kSectorBytes && m_spare_sz_bytes == 4 * kChunkBytes;
    // PageDataGet copies the first 512 bytes of such a page to the next 512.
    if (t.rows[i].form == GBBM_DOUBLED) fits = fits && m_mainarea_sz_bytes >= 2 * kSectorBytes;
  }
  if (fits) return nullptr;
  std::snprintf(msg, size, "Control block pages do not fit a page of %u main and %u spare bytes",
                static_cast<unsigned>(m_mainarea_sz_bytes), static_cast<unsigned>(m_spare_sz_bytes));
  return msg;
}

// ---- Slots ----

void BBGbbmCore::BlockNumTranslate(u32 blk, u32* phys) {
  // Valid numbers run through the user blocks first and then the control blocks.
  if (blk >= NumBlocksProgGet()) GbbmRaise(40, __LINE__, nullptr);
  if (blk >= m_user_blocks) {
    // Control blocks were picked among each socket's good blocks, so they need no lookup in the
    // bad-block list. Their numbers come from ReplacementWalk, which must have run.
    const u32 k = blk - m_user_blocks;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = m_ctrl_blk[k][s];
    return;
  }
  u64 p = static_cast<u64>(m_usUBAStartNo) + blk;
  // A block that would fall into the reserve is moved past it. With the reserve at the device's
  // end this leads to the error below: for a reserve of 24 blocks from 1000 on a device of 1024, p
  // = 1000 becomes 1024 and is refused.
  if (m_usUBAStartNo <= m_usRBAStartNo && m_usRBAStartNo <= p) p += m_usRBABlkAmount;
  if (p >= m_dev_blocks) GbbmRaise(553, __LINE__, "effective block number exceeds device size");
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    phys[s] = static_cast<u32>(p);
    // Each socket has its own list, so one logical block can stand at different physical blocks on
    // different sockets. The first matching entry decides.
    for (u32 i = 0; i < m_bad_blk_listed[s]; ++i) {
      if (m_bad_blk_table_p[s][i].blk_num == p) {
        phys[s] = m_bad_blk_table_p[s][i].repl_blk_num;
        break;
      }
    }
  }
}

// Programming covers the control blocks too, while reading stops at the user blocks unless a
// scheme overrides NumBlocksReadGet.
u32 BBGbbmCore::NumBlocksProgGet() { return m_user_blocks + ControlBlocks(); }

u32 BBGbbmCore::NumBlocksReadGet() { return m_user_blocks; }

u32 BBGbbmCore::NumWordsProgPerPageGet(u32 blk, u32 page) {
  // Control blocks are programmed with their spare words even when spare use is off, because their
  // pages carry spare values of their own.
  if (m_use_spare_area != 0 || blk >= m_user_blocks) return m_page_size + m_spare_sz_words;
  return m_page_size;
}

u32 BBGbbmCore::NumWordsReadPerPageGet(u32 blk, u32 page) {
  // Only the value 1 adds the spare words to reading, whereas any nonzero value adds them to
  // programming.
  return m_page_size + (m_use_spare_area == 1 ? m_spare_sz_words : 0);
}

// The lists start again: pages built from the old ones no longer describe the devices.
void BBGbbmCore::NewDevicesNotify() {
  m_pages_built = 0;
  BadBlockMgr::NewDevicesNotify();
}

bool BBGbbmCore::BadBlocksReadNotify() {
  // Cleared before anything can stop the run, so that GbbmPagesRebuild does not pick up sockets
  // from an earlier read.
  m_pages_built = 0;
  // The scheme's socket rules run only if the base class did not already ask to stop; true means
  // stop throughout this chain.
  m_gbbm_stopped = BadBlockMgr::BadBlocksReadNotify() || GbbmSocketRules();
  if (m_gbbm_stopped) return true;
  return PCBBufferGenerate();
}

// Nothing is refreshed here: PageDataGet fetches the image parts of a control page at the time of
// the request.
void BBGbbmCore::NewImageDataNotify() {}

// ---- Replacement ----

bool BBGbbmCore::ReplacementWalk(int s) {
  const GBBM_RULE& r = GbbmRule();
  const u32 nb = r.bottom_blocks, n = nb + r.top_blocks;
  const BadBlkTable* list = m_bad_blk_table_p[s];
  const u32 listed = m_bad_blk_listed[s];
  u32 picked[kMaxControlBlocks];
  // The first nb good blocks of the reserve become control blocks 0 to nb - 1; the ones taken
  // downward from the device's end follow them in m_ctrl_blk.
  if (GoodBlocksPick(s, m_usRBAStartNo, m_dev_blocks, nb, BB_PICK_FIRST, picked) < nb) return false;
  if (GoodBlocksPick(s, 0, m_dev_blocks, r.top_blocks, BB_PICK_LAST, picked + nb) < r.top_blocks) return false;
  for (u32 k = 0; k < n; ++k) m_ctrl_blk[k][s] = picked[k];
  // The lowest block taken from the top and the highest taken from the bottom; a new
  // replacement must lie strictly between them.
  u32 top = picked[n - 1];
  u32 bottom = picked[nb - 1];
  // The search from the top runs down to block 0, so with few good blocks it could leave the
  // reserve or meet the bottom picks. Since bottom lies in the reserve, requiring top above it
  // rules out both.
  if (bottom >= top) return false;
  const auto bad = [&](u32 b) { return BBListedIn(list, listed, b, b + 1) != 0; };
  // Locked-area blocks take replacements downward from top, unlocked ones upward from bottom. With
  // a reserve of 1000-1023 free of bad blocks, four bottom and two top control blocks leave bottom
  // = 1003 and top = 1022, so the first locked bad block gets 1021 and the first unlocked one
  // 1004. The result depends on list order.
  for (u32 i = 0; i < listed; ++i) {
    BadBlkTable& e = m_bad_blk_table_p[s][i];
    const u32 b = e.blk_num;
    if (b < r.locked_from) continue;  // a boot area's bad block is skipped, not replaced
    if (b < m_UnlockedAreaStartBlk) {
      u32 c = top - 1;
      while (c > bottom && bad(c)) --c;
      if (c <= bottom) return false;
      // Moving the bound along with the assignment keeps a replacement from being given out twice
      // and stops the two directions from crossing.
      e.repl_blk_num = top = c;
    } else if (b < m_usRBAStartNo) {
      u32 c = bottom + 1;
      while (c < top && bad(c)) ++c;
      if (c >= top) return false;
      e.repl_blk_num = bottom = c;
    } else {
      // A bad block of the reserve stands for itself; it uses up no good block, and the searches
      // above step over it.
      e.repl_blk_num = b;
    }
  }
  return true;
}

bool BBGbbmCore::CalculateReplacementBlks() {
  const GBBM_RULE& r = GbbmRule();
  bool stop = false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    const u32 listed = m_bad_blk_listed[s];
    // A listed block costs the reserve at most one block, either as its replacement or by being
    // bad there, so a list within this limit leaves room for the control blocks.
    if (listed > m_blk_bad_max) {
      // A socket failed before is not reported again.
      if (SocketActive(s) && SocketFailPost(s, "Reserved block array too small, need:%d blocks on DUT%d \n",
                                      static_cast<int>(listed), static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1))))
        stop = true;
      // The remaining sockets are still worked out; only the answer of SocketFailPost decides
      // whether the run stops.
      continue;
    }
    if (!ReplacementWalk(s)) GbbmRaise(552, __LINE__, "RBA table overflow");
    if (r.debug_control_line)
      rtos::dbgprintf(" m_first_UPCB_blk[%d] = %d m_first_LPCB_blk[%d] = %d\n", s, static_cast<int>(m_ctrl_blk[2][s]), s,
                      static_cast<int>(m_ctrl_blk[4][s]));
  }
  return stop;
}

// ---- Generated pages ----

bool BBGbbmCore::GbbmKindBuild(u32 kind, int s, u8* page) {
  const GBBM_RULE& r = GbbmRule();
  // The rule may ask for more map sectors than the page has room for: a main area of 512 bytes
  // gets one, whatever map_sectors says.
  const u32 sectors = std::min(r.map_sectors, m_mainarea_sz_bytes / kSectorBytes);
  // Kind 0 cannot be chosen as the empty map, because 0 in the rule means there is none.
  if (r.empty_map_kind != 0 && kind == r.empty_map_kind) {
    std::memcpy(page, kMapHeader, sizeof kMapHeader);
    return true;
  }
  switch (kind) {
    case GBBM_UNLOCKED_PCB: PcbPageBuild(page, kUnlockedPcbSignature, m_ctrl_blk[r.link_unlocked][s]); return true;
    case GBBM_LOCKED_PCB: PcbPageBuild(page, kLockedPcbSignature, m_ctrl_blk[r.link_locked][s]); return true;
    case GBBM_SECOND_UNLOCKED_PCB: PcbPageBuild(page, kUnlockedPcbSignature, m_ctrl_blk[r.link_second][s]); return true;
    case GBBM_UNLOCKED_MAP:
      // The two maps split the list at m_UnlockedAreaStartBlk, the same border ReplacementWalk
      // uses to choose the direction. Bad blocks of the reserve appear in neither map, as the
      // upper bound here is the reserve's start.
      MapSectorsBuild(page, sectors, m_bad_blk_table_p[s], m_bad_blk_listed[s], r.map_scan, m_UnlockedAreaStartBlk,
                      m_usRBAStartNo, m_usRBAStartNo);
      return true;
    case GBBM_LOCKED_MAP:
      MapSectorsBuild(page, sectors, m_bad_blk_table_p[s], m_bad_blk_listed[s], r.map_scan, r.locked_from,
                      m_UnlockedAreaStartBlk, m_usRBAStartNo);
      return true;
    case GBBM_XSR_TABLE:
      // False leaves the page all FF: KindsBuild then adds no spare values and applies no byte
      // order.
      if (m_parts_p == nullptr) return false;
      XsrTableBuild(page, m_parts_p->entries, m_parts_p->count);
      return true;
    default: return false;
  }
}

void BBGbbmCore::KindsBuild(int s) {
  const GBBM_RULE& r = GbbmRule();
  // The builders write only their own fields, so without this fill a rebuild would keep map
  // entries of a longer, earlier list.
  for (u32 kind = 0; kind < r.kinds; ++kind) m_pages.Fill(kind, s, 0xFF);
  for (u32 kind = 0; kind < r.kinds; ++kind) {
    u8* page = m_pages.Page(kind, s);
    if (!GbbmKindBuild(kind, s, page)) continue;
    const GBBM_SPARE_E layout = SpareLayout(__LINE__);
    if (layout == GBBM_SPARE_A) {
      // Fixed page numbers: where the format expects the page, whatever block carries it.
      const u32 ppb = m_pages_per_blk;
      // With the reserve at 1000, 1024 device blocks and 32 pages per block, the unlocked PCB gets
      // 32000, the locked one 32736 and the other kinds 32002.
      const u32 number = kind == GBBM_UNLOCKED_PCB  ? m_usRBAStartNo * ppb
                         : kind == GBBM_LOCKED_PCB ? (m_dev_blocks - 1) * ppb
                                                   : m_usRBAStartNo * ppb + 2;
      SpareABuild(page, m_mainarea_sz_bytes, kind, number);
    } else {
      SpareFixedBuild(page, m_mainarea_sz_bytes, layout);
    }
    // Comes last, over main and spare bytes together: the code in the spare area has to be
    // computed while the main bytes are still in structure order.
    GeneratedPageOrder(page, m_page_sz_bytes);
  }
}

bool BBGbbmCore::PCBBufferGenerate() {
  const GBBM_RULE& r = GbbmRule();
  m_pages_built = 0;
  // Runs first so that a scheme can prepare its own data, such as partition records, before pages
  // are built from it. Replacements come next, since PCB links and map entries are taken from
  // their result.
  GbbmBeforeReplacement();
  m_gbbm_stopped = CalculateReplacementBlks();
  if (m_gbbm_stopped) return true;
  // The maps must reach the device whole: a socket with more bad blocks than the map
  // sectors that are programmed can hold fails here.
  const u32 limit = m_page_size == 512 ? r.map_limit_512 : r.map_limit_large;
  bool stop = false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    // Done for every socket before the limit check, so a socket that fails it holds blank pages
    // and not those of the previous device.
    for (u32 kind = 0; kind < r.kinds; ++kind) m_pages.Fill(kind, s, 0xFF);
    const u32 listed = m_bad_blk_listed[s];
    if (listed > limit) {
      if (SocketActive(s) && SocketFailPost(s, "Map table is too small for %d blocks on DUT%d \n", static_cast<int>(listed),
                                                static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1))))
        stop = true;
      continue;
    }
    KindsBuild(s);
    // One bit per socket in a byte: sockets 0 and 2 built give 5.
    m_pages_built = static_cast<u8>(m_pages_built | 1u << s);
  }
  m_gbbm_stopped = stop;
  return stop;
}

void BBGbbmCore::GbbmPagesRebuild() {
  if (m_gbbm_stopped) return;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    // Rebuilds from the control blocks and replacements already chosen, and only for sockets that
    // passed the map limit.
    if ((m_pages_built >> s & 1u) != 0) KindsBuild(s);
  }
}

// ---- Page data ----

u8* BBGbbmCore::GbbmImagePage(u32 blk, u32 page, ImagePageInfo& info) {
  DATA_MODE_E mode;
  u8* data[MAX_SOCKET_NUM] = {};
  // The base class is named explicitly; a virtual call would come back to the PageDataGet that is
  // asking for this page.
  BadBlockMgr::PageDataGet(blk, page, mode, data, info);
  // The pointer of socket 0 serves all sockets, as the image part of a control page is taken to be
  // common to them.
  return data[0];
}

const GBBM_CTRL_PAGE* BBGbbmCore::PageRow(const GBBM_PAGE_TABLE& t, u32 k, u32 page) const {
  for (u32 i = 0; i < t.count; ++i) {
    const GBBM_CTRL_PAGE& row = t.rows[i];
    // Both ends of a row's range are included, and kGbbmLastPage leaves it open to the end of the
    // block. The first matching row wins, so the order of the rows matters where ranges overlap.
    if (row.block == k && page >= row.first && (row.last == kGbbmLastPage || page <= row.last)) return &row;
  }
  return nullptr;
}

void BBGbbmCore::SectorsAssemble(const GBBM_CTRL_PAGE& row, int s, u8* out, const u8* image) {
  const bool swapped = GeneratedPageSwaps();
  std::memset(out, 0xFF, m_page_sz_bytes);
  for (u32 j = 0; j < 4; ++j) {
    // For j = 2 the sector starts at byte 1024 and its chunk at 2048 + 32 = 2080.
    u8* sector = out + j * kSectorBytes;
    u8* chunk = out + m_mainarea_sz_bytes + j * kChunkBytes;
    const GBBM_PART& from = row.sector[j];
    // The cached page already has the device's byte order, so its sectors are copied without
    // another exchange.
    if (from.from == GBBM_KIND) std::memcpy(sector, m_pages.Page(from.kind, s) + from.sector * kSectorBytes, kSectorBytes);
    if (from.from == GBBM_IMAGE) std::memcpy(sector, image + from.sector * kSectorBytes, kSectorBytes);
    // Copies just the four header bytes; the rest of the sector stays FF and reads as a map
    // without entries.
    if (from.from == GBBM_HDR) std::memcpy(sector, m_pages.Page(from.kind, s), sizeof kMapHeader);
    const GBBM_PART& c = row.chunk[j];
    if (c.from == GBBM_KIND) std::memcpy(chunk, m_pages.Spare(c.kind, s), kChunkBytes);
    if (c.from == GBBM_IMAGE) std::memcpy(chunk, image + m_mainarea_sz_bytes + c.sector * kChunkBytes, kChunkBytes);
    // Has to follow the chunk copies, which would overwrite the code. Sectors taken from the image
    // keep the chunk the row gives them.
    if ((row.flags & GBBM_SECTOR_ECC) != 0 && (from.from == GBBM_KIND || from.from == GBBM_HDR))
      SectorCodePlace(sector, chunk, swapped, GbbmRule().sector_code, m_dev_word_size == 2);
    // Writes into the assembled copy, so the cached page keeps the link it was built with.
    if ((row.flags & GBBM_LINK_FIRST) != 0 && j < 2) PutLe16AfterOrder(sector, kPcbLinkAt, static_cast<u16>(m_ctrl_blk[0][s]), swapped);
  }
}

void BBGbbmCore::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
  if (blk >= NumBlocksProgGet() || page >= m_pages_per_blk) GbbmRaise(40, __LINE__, nullptr);
  if (blk < m_user_blocks) return BadBlockMgr::PageDataGet(blk, page, mode, data, info);
  const u32 k = blk - m_user_blocks;
  const GBBM_PAGE_TABLE* t = PageTable(__LINE__);
  if (t == nullptr || t->count == 0) GbbmRaise(552, __LINE__, "Under development.");
  const GBBM_CTRL_PAGE* row = PageRow(*t, k, page);
  const u8 form = row != nullptr ? row->form : static_cast<u8>(GBBM_BLANK);
  // Some control-block pages come straight from the image and take the same path as user blocks.
  if (form == GBBM_IMAGE_PAGE) return BadBlockMgr::PageDataGet(blk, page, mode, data, info);
  mode = DATA_MODE_PER_DUT;
  const u8* image = nullptr;
  // The image page is fetched once, before the socket loop, and only if one of the row's eight
  // parts uses it.
  if (form == GBBM_SECTORS) {
    for (const GBBM_PART* p : {row->sector, row->chunk})
      for (u32 j = 0; j < 4; ++j)
        if (p[j].from == GBBM_IMAGE && image == nullptr) image = GbbmImagePage(blk, page, info);
  }
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    // Each socket has a single assembly page, so assembled data holds only until the next request
    // that assembles one.
    u8* out = m_assembly.Page(0, s);
    switch (form) {
      case GBBM_WHOLE: data[s] = m_pages.Page(row->kind, s); break;
      case GBBM_DOUBLED:
        std::memcpy(out, m_pages.Page(row->kind, s), m_page_sz_bytes);
        // Repeats the first 512 bytes in the second sector; the spare bytes come unchanged from
        // the cached page.
        std::memcpy(out + kSectorBytes, out, kSectorBytes);
        data[s] = out;
        break;
      case GBBM_SECTORS:
        // A map's further sectors are programmed only where the first two do not hold it.
        if ((row->flags & GBBM_BEYOND_SECTOR1) != 0 && m_bad_blk_listed[s] <= 2 * kMapEntriesPerSector) {
          // Two sectors hold 2 * 127 = 254 entries. The test uses the socket's whole list, so both
          // maps switch together.
          data[s] = m_blank_p;
          break;
        }
        SectorsAssemble(*row, s, out, image);
        data[s] = out;
        break;
      // Also serves pages that no row of the table names.
      default: data[s] = m_blank_p; break;
    }
  }
}
