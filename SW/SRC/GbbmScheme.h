// The GBBM replacement schemes' shared machinery: the user and reserve areas and their
// checks, the control blocks, the two-ended replacement of bad blocks, the generated
// pages of every socket and the control blocks' page data, all described per scheme by
// a GBBM_RULE and its tables of control pages.
//
// The device is a user area from "UBA area: Start block" and a reserve area (RBA) that
// ends at the device's last block. The user area splits at "Unlocked area: Start block"
// into a locked area below and an unlocked area above. Image block i < user blocks lies on
// block UBA start + i; a socket's listed bad block is replaced inside its reserve: a
// locked-area block from the reserve's top downwards, an unlocked-area block from its
// bottom upwards, a block inside the reserve by itself. The control blocks come first: the
// rule's bottom blocks are the lowest good blocks from the reserve's start, its top
// blocks the highest good blocks of the device, and the replacements follow inside them;
// the image blocks after the user blocks go to the control blocks in that order (bottom
// ones first, then top ones from the device's end down).
//
// A scheme derives from BBGbbmCore (a class of the family, not of the scheme interface:
// it prints no destructor line), answers GbbmRule() with its rule and writes its own
// Initialize from the steps below in its own order, with its own keys. Its generated
// pages are built by kind (GbbmPages.h); a kind the core does not know (the XSR table, the
// EPIA page) comes from GbbmKindBuild. The control blocks' pages are described by rows of
// GBBM_CTRL_PAGE: by block and page range, the whole generated page, the blank page, the
// image's own page, or a large page assembled from sectors and spare chunks.
#pragma once

#include "BBPageImages.h"
#include "BadBlockMgr.h"
#include "GbbmPages.h"

// Where one sector (or one spare chunk) of an assembled control page comes from.
enum GBBM_FROM_E : u8 {
  GBBM_FF = 0,     // erased bytes
  GBBM_KIND = 1,   // the socket's generated page of `kind`: its sector `sector`, or its spare's first 16 bytes
  GBBM_IMAGE = 2,  // the image page of this block and page: its sector `sector`, or its chunk `sector`
  GBBM_HDR = 3,    // (sectors) erased bytes but the first four, which are those of `kind`'s page: a map header
};

struct GBBM_PART {
  u8 from;
  u8 kind;
  u8 sector;
};

// How one control page is formed.
enum GBBM_FORM_E : u8 {
  GBBM_BLANK = 0,       // the blank page, every socket
  GBBM_WHOLE = 1,       // the socket's generated page of `kind`, as it is
  GBBM_IMAGE_PAGE = 2,  // the image's page of this block and page, as the framework hands it
  GBBM_DOUBLED = 3,     // `kind`'s page with its main bytes 0-511 again at 512-1023 (16-bit, 512 words)
  GBBM_SECTORS = 4,     // four 512-byte sectors and four 16-byte spare chunks from parts (2048 + 64 bytes)
};

enum GBBM_PAGE_FLAG_E : u8 {
  GBBM_SECTOR_ECC = 1,      // every sector taken from a generated page (or a map header) gets
                            // the rule's sector code over its own bytes in its chunk
  GBBM_LINK_FIRST = 2,      // sectors 0 and 1: the PCB link becomes the first control block
  GBBM_BEYOND_SECTOR1 = 4,  // only on a socket with more listed bad blocks than two map sectors hold; else blank
};

constexpr u8 kGbbmLastPage = 0xFF;  // a row's `last`: to the block's last page

// Pages first to last of control block `block` (counted from the first control block).
struct GBBM_CTRL_PAGE {
  u8 block;
  u8 first;
  u8 last;
  u8 form;
  u8 kind;
  GBBM_PART sector[4];
  GBBM_PART chunk[4];
  u8 flags;
};

// Rows of one main-area size; a page no row names is the blank page. No rows: the size is
// not served ("Under development.").
struct GBBM_PAGE_TABLE {
  const GBBM_CTRL_PAGE* rows = nullptr;
  u32 count = 0;
};

template <std::size_t N>
constexpr GBBM_PAGE_TABLE GbbmPages(const GBBM_CTRL_PAGE (&rows)[N]) {
  return {rows, static_cast<u32>(N)};
}

// What tells one GBBM scheme from another.
struct GBBM_RULE {
  const char* file;            // source file that the errors name
  u32 bottom_blocks;           // control blocks upward from the reserve's first block
  u32 top_blocks;              // control blocks downward from the device's last block
  u32 kinds;                   // generated page kinds per socket
  BB_PAGE_SOURCE_E pages_in;   // where the generated pages live
  u32 map_sectors;             // sectors of a block-map page, as far as they fit its main area
  u32 map_scan;                // list entries the maps take their blocks from (0: all)
  u32 link_unlocked;           // control block the unlocked PCB page links to
  u32 link_locked;             // control block the locked PCB page links to
  u32 link_second;             // control block the second unlocked PCB page links to
  Gbbm::GBBM_SPARE_E spare_512_x16;  // spare layout of 512-word pages on 16-bit devices
  u32 map_limit_512;           // most listed bad blocks of a socket whose maps reach the device
  u32 map_limit_large;         //   whole, on 512-word and on larger pages
  bool debug_control_line;     // prints the first UPCB and LPCB blocks of every socket
  GBBM_PAGE_TABLE pages_512_x8, pages_512_x16, pages_1024, pages_2048;
  Gbbm::GBBM_CODE_E sector_code = Gbbm::GBBM_CODE_ECC3;  // the code of GBBM_SECTOR_ECC rows
  u32 locked_from = 0;         // the locked area's first block: listed blocks below it get
                               // no replacement and are in no map (a boot area)
  u32 empty_map_kind = 0;      // a kind that is a block map without entries; 0: none
};

class BBGbbmCore : public BadBlockMgr {
 public:
  static constexpr u32 kMaxControlBlocks = 6;

  BBGbbmCore(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size, u32 spare_sz_words,
             FlashProgAPI* api, u8 data_width, u32 die_avail_start, u32 die_image_start, u32 die_avail_end,
             u32 die_image_end, u32 dev_avail_size, u32 bb_mark_offset);
  ~BBGbbmCore() override;

  /* 1 */ void BlockNumTranslate(u32 blk, u32* phys) override;
  /* 2 */ u32 NumBlocksProgGet() override;
  /* 3 */ u32 NumBlocksReadGet() override;
  /* 4 */ u32 NumWordsProgPerPageGet(u32 blk, u32 page) override;
  /* 5 */ u32 NumWordsReadPerPageGet(u32 blk, u32 page) override;
  /* 6 */ void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override;
  /* 10 */ void NewDevicesNotify() override;
  /* 11 */ bool BadBlocksReadNotify() override;
  /* 12 */ void NewImageDataNotify() override;
  // true when a socket failure report was refused (the host's "stop").
  /* 42 */ virtual bool PCBBufferGenerate();
  /* 43 */ virtual bool CalculateReplacementBlks();

  u32 ControlBlocks() { return GbbmRule().bottom_blocks + GbbmRule().top_blocks; }

  u32 m_usRBAStartNo = 0;
  u32 m_usRBABlkAmount = 0;
  u32 m_usUBAStartNo = 0;
  u32 m_user_blocks = 0;
  u32 m_UnlockedAreaStartBlk = 0;

 protected:
  virtual const GBBM_RULE& GbbmRule() const = 0;

  // ---- Steps of Initialize ----
  // "Unlocked area: Start block" and "RBA area: Number of blocks"; the allowed bad blocks
  // become the reserve's blocks less the control blocks. A reserve smaller than the control
  // blocks is refused (553) before the framework sizes its lists by it.
  void GbbmReserveSizeRead();
  // The generated pages, the assembly page of every socket and the blank page, all FF.
  void GbbmBuffersTake();
  // "RBA area: Start block", "RBA area: Number of blocks" and "UBA area: Start block", each
  // with its event-log line.
  void GbbmAreasRead();
  void GbbmUnlockedPost();
  // The area checks (553), an image too short for its areas (553), the page layout of
  // this geometry (GbbmLayoutCheck), the user blocks, an image that ends before the
  // control blocks (GbbmImageReachCheck).
  void GbbmAreasCheck();
  // The page layout of this geometry (552, where the power-up would not refuse it first).
  void GbbmLayoutCheck();
  // An image that ends before the control blocks, which the host would then never ask
  // for (553).
  void GbbmImageReachCheck();
  // Image blocks first to first + count - 1 into the program and erase selections, then
  // the commit.
  void GbbmBlocksSelect(u32 first, u32 count);

  // ---- The XSR partition table ----
  // The partition values and the table's records, on the heap; kind GBBM_XSR_TABLE is
  // built from them once taken.
  void GbbmPartitionsTake();
  // The four keys of partition n (1 to 31), in the order ID, Attribute, Start, Length,
  // each required (553 "Missing parameter: %s").
  void GbbmPartitionRead(u32 n);
  // The table's records: partitions 1 to count, Start and Length divided by `unit` (1:
  // as they are).
  void GbbmPartitionEntries(u32 count, u32 unit);

  // ---- Generated pages ----
  // Builds kind `kind` of socket s into page (FF); false: the scheme writes no such page.
  virtual bool GbbmKindBuild(u32 kind, int s, u8* page);
  // Before the replacement of every generation (a scheme's own tables).
  virtual void GbbmBeforeReplacement() {}
  // A scheme's own rules on the sockets' lists, after the framework's and before the
  // pages are generated: true when a failure report was refused.
  virtual bool GbbmSocketRules() { return false; }
  // Rebuilds the pages of the sockets whose pages the last generation built, from the
  // replacements and control blocks it chose: no socket is judged or reported again.
  // Nothing when the last generation ended on a refused report.
  void GbbmPagesRebuild();
  // The image page an assembled control page takes its GBBM_IMAGE parts from.
  virtual u8* GbbmImagePage(u32 blk, u32 page, ImagePageInfo& info);

  // The error every scheme file raises with its own name.
  [[noreturn]] void GbbmRaise(u32 code, u16 line, const char* msg) const { Raise(code, line, GbbmRule().file, msg); }

  u32 m_ctrl_blk[kMaxControlBlocks][MAX_SOCKET_NUM] = {};
  BBPageImages m_pages;     // the generated pages, by kind
  BBPageImages m_assembly;  // every socket's control page being assembled
  u8* m_blank_p = nullptr;  // one erased page for every socket
  Gbbm::XSR_PARTITIONS* m_parts_p = nullptr;
  u8 m_pages_built = 0;     // sockets whose pages the last generation built
  bool m_gbbm_stopped = false;

 private:
  // The replacement of socket s's listed blocks; false when the two ends meet.
  bool ReplacementWalk(int s);
  void KindsBuild(int s);
  // The rows of this geometry's main area, or null for "Under development."; other sizes
  // raise "Not defined spare area.".
  const GBBM_PAGE_TABLE* PageTable(u16 line) const;
  // The row of control block k's page, or null (blank).
  const GBBM_CTRL_PAGE* PageRow(const GBBM_PAGE_TABLE& t, u32 k, u32 page) const;
  void SectorsAssemble(const GBBM_CTRL_PAGE& row, int s, u8* out, const u8* image);
  Gbbm::GBBM_SPARE_E SpareLayout(u16 line) const;
  // The message that refuses this geometry at set-up, or null.
  const char* LayoutRefusal(char* msg, std::size_t size) const;
};
