// Bad-block scheme interface: the base class of every scheme, the records it shares with
// the engine, the scheme registry and the services that all schemes use.
//
// The engine holds one scheme object and talks to it only through the virtual operations
// below, declared in slot order (slots 0 to 41; derived classes add slots from 42 on).
#pragma once

#include <cstddef>

#include "AlgorithmTypes.h"
#include "DevRecords.h"
#include "ProgAPI.h"
#include "SFKeys.h"
#include "nandtypes.h"

// Bad-block detection styles, answers of BB_QueryStyle.
enum BBMARK_STYLE_E : int {
  BBMARK_DEFAULT = 0,    // the engine's own mark scan
  BBMARK_PAGECHECK = 1,  // pages and compare patterns that the scheme names
  BBMARK_TABLE = 2,      // table pages that the engine reads for the scheme
};

// The engine's bad-block table, handed to ReportBackBadBlock and filled by
// BB_GetBadBlockInfo: one byte per device block, indexed by block number; bit s set = the
// block is bad on socket s; bits 4 to 7 are 0. ReportBadBlock receives a block's byte as
// its socket mask.

// Codes of the special-mark table: one 16-bit code per spare-area bus word, counted from
// the first spare word; the table ends at the first 15. Any other value counts as 0.
enum BB_SPECIAL_MARK_E : u16 {
  BB_SPMARK_SKIP = 0,            // not judged
  BB_SPMARK_WORD_GOOD = 1,       // bits 0-15: erased (0xFFFF) means good
  BB_SPMARK_WORD_MUST = 2,       // bits 0-15: must be erased
  BB_SPMARK_LOW_GOOD = 3,        // bits 0-7: erased (0xFF) means good
  BB_SPMARK_LOW_MUST = 4,        // bits 0-7: must be erased
  BB_SPMARK_HIGH_GOOD = 5,       // bits 8-15: erased (0xFF) means good
  BB_SPMARK_HIGH_MUST = 6,       // bits 8-15: must be erased
  BB_SPMARK_END = 15,
};

// How a scheme turns the bad-block mark keys into its special-mark table. The fixed
// mark positions are spare words 0 and 5; the keys add one position and, on 16-bit
// devices, choose the bits judged at every position.
struct BB_MARK_KEY_RULE {
  const char* file;       // source file that the errors name
  bool offset_required;   // "Bad Block Marker Offset" is required (else absent = 0)
  bool valid_key;         // "Special BB Mark Valid" is read and decides whether the offset
                          // position is judged; without it the offset position always is
  bool fifth_small_only;  // position 5 is judged only on main areas of 512 bytes
  u16 other_mask_code;    // 16-bit code for a "Bad Block Mark Masks" other than 0, 1 and 2
};

// A region of the device in which image blocks skip a socket's bad blocks: the blocks
// [start, end), half-open (an inclusive last block L is end = L + 1). The region's first
// `length` good blocks carry its data; its other good blocks are its reserve. Blocks at or
// beyond the device are not part of any region.
struct BB_SKIP_REGION {
  u32 start;
  u32 end;
  u32 length;
};

// How a region came out on one socket.
struct BB_REGION_WALK {
  u32 bad;     // listed bad blocks of the socket inside the region
  u32 good;    // the region's other blocks
  bool fits;   // good >= length: every data block lands inside the region
  bool stop;   // SkipRegionMapOrFail only: the socket was failed and the host answered
               // that the job does not go on
};

// Which end of a block range the chooser of reserve and table blocks takes from.
enum BB_PICK_E : u32 {
  BB_PICK_FIRST = 0,  // the lowest good blocks, ascending
  BB_PICK_LAST = 1,   // the highest good blocks, descending from the range's last block
};

class BadBlockMgr {
 public:
  // One entry of a socket's bad-block list.
  struct BadBlkTable {
    u32 blk_num;       // the bad block as the engine reported it
    u32 repl_blk_num;  // replacement chosen by a replacement scheme; the framework never writes it
  };

  // What the engine hands to a scheme's factory; a factory passes the fields in this order
  // as the first thirteen constructor arguments, followed by its own mark offset.
  struct BB_SCHEME_PARAMS {
    u32 dev_blocks;
    u32 img_blocks;
    u32 pages_per_blk;
    u32 blk_bad_max;
    u32 page_size;       // main-area bus words per page
    u32 spare_sz_words;  // spare-area bus words per page
    FlashProgAPI* flashapi_p;
    u8 data_width;       // bus width in bits, 8 or 16
    u32 die_avail_start;
    u32 die_image_start;
    u32 die_avail_end;
    u32 die_image_end;
    u32 dev_avail_size;
  };

  // Layout of the page data handed out by PageDataGet.
  enum DATA_MODE_E : u32 {
    DATA_MODE_COMMON = 0,   // data[0] serves every socket; all four entries hold the same pointer
    DATA_MODE_PER_DUT = 1,  // data[s] serves socket s
  };

  // Questions put to a scheme file's query function.
  enum BB_SUPPORT_QUERY_E : u32 {
    BB_SUPPORT_NAME = 0,         // const char*: display name
    BB_SUPPORT_UNIQUE_ID = 1,    // the identifier, stored in the pointer-sized answer
    BB_SUPPORT_FILE_NAME = 2,    // const char*: the scheme's source-file name
    BB_SUPPORT_CONSTRUCTOR = 3,  // BB_SCHEME_CTR: the factory
  };

  enum ALIGNED_BUF_E : u32 { ALIGNED_BUF = 1 };

  using BB_SCHEME_CTR = BadBlockMgr* (*)(BB_SCHEME_PARAMS*);
  using BB_QUERY_FP = bool (*)(BB_SUPPORT_QUERY_E, void**);

  static constexpr int BBQ_MAX_ENTRIES = 256;

  // A block number that names no block: an unmapped entry, a block the chooser did not find.
  static constexpr u32 BB_NO_BLOCK = 0xFFFFFFFFu;
  // An image block that has no home on a socket and that the socket's device cannot stand in
  // for: like BB_NO_BLOCK it lies outside every device and is never addressed, but a read of
  // it gives erased bytes instead of the block of the image block's own number.
  static constexpr u32 BB_READS_ERASED = 0xFFFFFFFEu;

  // Keys of the special features shared by the framework and the replacement schemes.
  static const char* m_spec_func_RBA_start;
  static const char* m_spec_func_RBA_size;
  static const char* m_spec_func_UBA_start;
  static const char* m_spec_func_BB_type;
  static const char* m_spec_func_spare_area_type;
  static const char* m_spec_func_needed_good_blk_start;
  static const char* m_spec_func_needed_good_blk_size;

  static const char* ErrMsgQueryBBScheme;
  static const char* ErrMsgConBBScheme;

  // The registry: filled by the scheme files' static initialisers, in link order.
  static BB_QUERY_FP BBQ_Ptrs[BBQ_MAX_ENTRIES];
  static int iNumBBQEntries;

  BadBlockMgr(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
              u32 spare_sz_words, FlashProgAPI* api, u8 data_width, u32 die_avail_start,
              u32 die_image_start, u32 die_avail_end, u32 die_image_end, u32 dev_avail_size,
              u32 bb_mark_offset);
  BadBlockMgr(const BadBlockMgr&) = delete;
  BadBlockMgr& operator=(const BadBlockMgr&) = delete;

  // ---- virtual operations, in slot order ----
  /* 0 */ virtual void Initialize();
  /* 1 */ virtual void BlockNumTranslate(u32 blk, u32* phys) = 0;
  /* 2 */ virtual u32 NumBlocksProgGet() = 0;
  /* 3 */ virtual u32 NumBlocksReadGet() = 0;
  /* 4 */ virtual u32 NumWordsProgPerPageGet(u32 blk, u32 page);
  /* 5 */ virtual u32 NumWordsReadPerPageGet(u32 blk, u32 page);
  /* 6 */ virtual void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info);
  /* 7 */ virtual void PageDataGetRead(u32 blk, u32 page, u8*& out, ImagePageInfo& info);
  /* 8 */ virtual u32 ReportBadBlock(u16 mask, u32 blk);
  /* 9 */ virtual u32 ReportBackBadBlock(u8* table);
  /* 10 */ virtual void NewDevicesNotify();
  /* 11 */ virtual bool BadBlocksReadNotify();
  /* 12 */ virtual void NewImageDataNotify();
  /* 13 */ virtual u32 GetBadBlockMarkOffset();
  /* 14 */ virtual void PostBadBlockInfo();
  /* 15 */ virtual int GetBlocksToMarkBad(int* counts, u32** lists, u8* markPage, int* markPages);
  /* 16 */ virtual void CleanUpGetBlocksToMarkBad(int* counts, u32** lists);
  /* 17 */ virtual bool FillBadBlocksWithZeros();
  /* 18 */ virtual bool EraseBadBlockBeforeFillWithZeros();
  /* 19 */ virtual bool HasSpecialBBmark();
  /* 20 */ virtual u16* GetSpecialBBmark();
  /* 21 */ virtual u32 GetNumBlocksPreProg();
  /* 22 */ virtual u32 GetPreProgBlock(u32 i, u32* phys);
  /* 23 */ virtual void BlockNumTranslate_Skip(u32 blk, u32* phys, u32 start);
  /* 24 */ virtual void BBMgr_SwapEndian(u8* src, u32 len, u8* dst, u8 width);
  /* 25 */ virtual bool BBMDisturbBlankCheck();
  /* 26 */ virtual void BBTable_Flexmemcpy(u8* dst, u8* src, u32 count, u8 width);
  /* 27 */ virtual int BB_QueryStyle();
  /* 28 */ virtual int BB_InitialHandleBBMark();
  /* 29 */ virtual int BB_MarkQueryPage(int j, int blk, int& page, u16* compData, u16* compMask);
  /* 30 */ virtual int BB_MarkAnalyzePageResult(int j, int blk, u16* result);
  /* 31 */ virtual int BB_MarkGetNumPages(int blk);
  /* 32 */ virtual int BB_TableQueryPage(int i, int& blk, int& page);
  /* 33 */ virtual int BB_TableAnalyzeResult(int i, u16** data);
  /* 34 */ virtual int BB_TableGetNumPages();
  /* 35 */ virtual bool BB_GetBadBlockInfo(u8* table);
  /* 36 */ virtual u32 GetPIValue(u32* value, u32 index);
  /* 37 */ virtual u8 QueryExpOnChipECCState(int blk);
  /* 38 */ virtual bool NeedBBMStyleErase();
  /* 39 */ virtual u32 ErrorBitsAllowedPerSector(int blk);
  /* 40 */ virtual u32 TotallyErrorBitsAllowedInBlock(int blk);
  /* 41 */ virtual ~BadBlockMgr();

  // ---- services ----
  // Required numeric special feature: an absent key raises 553 "Missing parameter: %s"
  // with the caller's line and file. value is written only when the key is present.
  void SFValueGetPrivate(const char* key, u32* value, u16 line, const char* file);
  // Socket index + 1 (1 to 4) -> the host's socket number (4 to 1).
  static u32 SocketNumChange(u32 n) { return 5 - n; }

  // 512-byte line-column Hamming code (BadBlockMgr_Ecc.cpp); the result is left in ecc_gen,
  // which callers copy out right after the call.
  static u8 ecc_gen[3];
  static void EccGen3(const u8* data, bool invert);
  static void make_ecc_512(const u8* data);
  // Posts text to the event log in lines of at most 85 characters, cut after a comma.
  void MgrLogMsg(const char* text, int bufLen);
  // Checks the image size against the scheme's space (error 41); answers the image size.
  // Both in 64 bits: a maximum of 4 GiB or more must not wrap to a smaller one.
  u64 UserDataSizeCheck(u64 maxBytes);
  // Copies a socket's listed block numbers into the output buffer; answers the count.
  u32 GetBadBlockTable(u32 socket, u32** out);

  // ---- skip walks over regions, for the schemes that map their own regions ----
  // They read socket s's listed bad blocks (the first m_bad_blk_listed[s] entries), count
  // in 64 bits and never answer a block outside the device. A partition scheme's map of
  // partition p on socket s, with Start and End inclusive, as its BadBlocksReadNotify
  // builds it (the map's other entries set to BB_NO_BLOCK first):
  //   const BB_REGION_WALK w = SkipRegionMapOrFail(s, {Start, End + 1, Length}, &map[Start],
  //       End - Start + 1, "Not enough blocks in partition %d on DUT%d \n", p, SocketNumChange(s + 1));
  // w.bad is the partition's count of bad blocks, w.stop the host's answer. A scheme with a
  // rule of its own for a short region (a limit per zone, another failure report, a
  // refusal) calls SkipRegionMap or SkipRegionCount and acts on the answer.

  // The region on socket s, without mapping anything.
  BB_REGION_WALK SkipRegionCount(int s, const BB_SKIP_REGION& r) const;
  // Maps the region's image blocks on socket s: map[i], for i below count, receives the
  // i-th good block counted from r.start (the skip rule; bad blocks below r.start do not
  // count), or BB_NO_BLOCK where that lies outside the device. count may exceed r.length
  // (a partition maps its reserve too), and entries past the region's end are mapped by
  // the same rule; whether the data fits is the answer's `fits`.
  BB_REGION_WALK SkipRegionMap(int s, const BB_SKIP_REGION& r, u32* map, u32 count) const;
  // The same, and when the data does not fit, the socket fails with the scheme's line
  // (SocketFailPost); `stop` of the answer holds the host's verdict.
  BB_REGION_WALK SkipRegionMapOrFail(int s, const BB_SKIP_REGION& r, u32* map, u32 count, const char* format,
                                     ...) __attribute__((format(printf, 6, 7)));

  // A scheme's failure of socket s for its bad blocks: posts the line to the event log,
  // then reports the socket failing with the read operation, the socket's bit, address 0
  // and value 1. Answers true when the host answered that the job does not go on.
  bool SocketFailPost(int s, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // Whether socket s is still in the job (a socket failed before is not reported again).
  bool SocketActive(int s) const;

  // The framework's failing rules, which BadBlocksReadNotify runs: more than m_blk_bad_max
  // listed blocks (the list is then cut to m_blk_bad_max), a bad block 0 (only when
  // block0_fails; otherwise entries 0 are passed over by both remaining rules), a listed
  // block in the required-good area; each failing socket's line, then its report
  // (SocketFailPost). failed, when not null, receives the sockets failed here, so that a
  // scheme with rules of its own reports none of them a second time. Answers true when
  // the host answered that the job does not go on.
  bool FailingRulesRun(bool block0_fails, u8* failed);

  // Chooser of reserve and table blocks: the first or the last n good blocks of socket s
  // in the blocks [start, end) (cut to the device), in the order taken (BB_PICK_FIRST
  // ascending, BB_PICK_LAST descending), into out[0] to out[n - 1]. Answers how many it
  // found; when that is below n, the entries from there on hold BB_NO_BLOCK.
  u32 GoodBlocksPick(int s, u32 start, u32 end, u32 n, BB_PICK_E from, u32* out) const;

  // The byte-order rule of generated pages. A scheme builds its tables and pages as byte
  // strings with little-endian multi-byte fields; on a 16-bit device, when the host does
  // not store image words less significant byte first (JobOptionGet(JOB_OPTION_BYTE_SWAP)
  // false), the bytes of every pair are exchanged, so that the device receives the same
  // 16-bit words whichever byte order the host uses. len 0: a whole page.
  void GeneratedPageOrder(u8* buf, u32 len);
  // Whether the rule exchanges the bytes of each pair on this job: a byte at offset j of
  // the structure then stands at j ^ 1 of the buffer.
  bool GeneratedPageSwaps() const;

  // ---- registry and scheme objects ----
  static int AddBBScheme(BB_QUERY_FP query);
  static int GetAllBBSchemes();
  // Builds the scheme that the special feature key (null: "Bad block handling type") names.
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params, const char* key);
  static bool GetBBSchemeCallBack(int id, BB_QUERY_FP* out);
  static bool BBSchemeGetName(BB_QUERY_FP query, const char** name);
  static bool BBSchemeContruct(BB_QUERY_FP query, BB_SCHEME_PARAMS* params, BadBlockMgr** out);

  // Answers a registry query from a scheme file's four constants; every scheme file's
  // QueryBBScheme is this call.
  static bool BBSchemeQueryAnswer(BB_SUPPORT_QUERY_E q, void** out, const char* name, u32 id,
                                  const char* file, BB_SCHEME_CTR ctor);

  // Storage of scheme objects: the static pool, handed out and taken back in stack order.
  // A full pool raises the pool's own error through the host.
  static void* operator new(std::size_t size, ALIGNED_BUF_E tag);
  // Gives the block back when a constructor raises an error.
  static void operator delete(void* p, ALIGNED_BUF_E tag) noexcept;
  static void operator delete(void* p) noexcept;
  // Runs the destructor, then gives the pool block back.
  void DeleteObj();

  // Builds a scheme of class T in the pool from the engine's record; the factory of every
  // scheme file is this call with its class and its mark offset.
  template <class T>
  static BadBlockMgr* ConstructScheme(BB_SCHEME_PARAMS* p, u32 bb_mark_offset = 0) {
    static_assert(alignof(T) <= 8, "pool blocks are 8-byte aligned");
    return new (ALIGNED_BUF) T(p->dev_blocks, p->img_blocks, p->pages_per_blk, p->blk_bad_max,
                               p->page_size, p->spare_sz_words, p->flashapi_p, p->data_width,
                               p->die_avail_start, p->die_image_start, p->die_avail_end,
                               p->die_image_end, p->dev_avail_size, bb_mark_offset);
  }

  // ---- data shared by all schemes (declaration order kept) ----
  u32 m_dev_blocks;
  u32 m_img_blocks;
  u32 m_die_avail_start;
  u32 m_die_image_start;
  u32 m_dev_avail_size;
  u32 m_die_avail_end;
  u32 m_die_image_end;
  u32 m_pages_per_blk;
  u32 m_page_size;          // main-area bus words per page
  u32 m_mainarea_sz_words;
  u32 m_spare_sz_words;
  u32 m_page_sz_words;
  u32 m_mainarea_sz_bytes;
  u32 m_spare_sz_bytes;
  u32 m_page_buf_sz_bytes;
  u32 m_page_sz_bytes;      // whole page in bytes; the image stride of a page
  u32 m_dev_word_size;      // bytes per bus word
  u32 m_data_width;         // bus width in bits
  u32 m_use_spare_area;
  u32 m_blk_bad_max;
  u32 m_needed_good_blk_start;
  u32 m_needed_good_blk_size;
  u8 m_initialized;
  FlashProgAPI* m_flashapi_p;
  BadBlkTable* m_bad_blk_table_p[MAX_SOCKET_NUM];
  u32* m_bad_blk_out_p;
  u32 m_bad_blk_listed[MAX_SOCKET_NUM];
  u32 m_bad_blk_found[MAX_SOCKET_NUM];
  u32 m_bb_mark_offset;
  u32 m_post_cnt;           // calls of PostBadBlockInfo since Initialize
  // Entries each list (and the output buffer) was created with: m_blk_bad_max + 1 at the
  // Initialize that created them, 0 before. A scheme that raises m_blk_bad_max after that
  // meets error 32 at the next list operation instead of writing past the lists.
  u64 m_bad_blk_entries;
  // Set by a scheme whose per-socket pages the streaming mode cannot take (they do not
  // come from the request's buffer): the engine then refuses, at set-up, a job that would
  // stream with 552 "VL not compatible with this BBM\n", before any block is touched.
  bool m_bVLIncompatible;

 protected:
  // Raises a host error; never returns.
  [[noreturn]] void Raise(u32 code, u16 line, const char* file, const char* msg) const;
  // A destructor's line on the debug channel ("<class>: dtor\n").
  static void DtorTrace(const char* text);
  // Slot 6's default, with its errors 40 naming file: for a scheme whose own PageDataGet
  // hands out the image page under its own name.
  void ImagePageGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info, u16 line,
                    const char* file);
  // The same for a scheme that programs image blocks behind m_img_blocks (a block of its
  // own after the image's): pages of the blocks below image_blocks, inside the window.
  void ImagePageGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info, u16 line,
                    const char* file, u64 image_blocks);

  // The job's image size in bytes, JobInfoGet(JOB_INFO_IMAGE_SIZE) read in 64 bits (0
  // when the host gives none).
  u64 JobImageBytes() const;
  // The job's image in whole blocks (its size rounded up).
  u64 JobImageBlocks() const;
  // A scheme that must program image blocks first to first + count - 1 itself (its control
  // or table blocks) refuses, at set-up, an image that ends before them: the host asks only
  // for the blocks its image holds (its size rounded up to whole blocks), so they would
  // never be programmed and the job would pass with devices the target cannot use. 553
  // "Image blks (N) do not reach the <what> at image blocks F to L", naming line and file.
  void ImageReachCheck(u32 first, u32 count, const char* what, u16 line, const char* file) const;

  // The skip translation every skip-style scheme shares: per socket, the block reached by
  // counting blk - start good blocks from start (listed bad blocks below start do not
  // count). A result at or beyond the device raises 40 without a message, naming file and
  // line: on every socket when inactive_raise is set, else only on active sockets.
  void SkipTranslate(u32 blk, u32* phys, u32 start, bool inactive_raise, u16 line,
                     const char* file);
  // Image blocks a skip scheme serves: min(m_img_blocks, m_dev_blocks - m_blk_bad_max),
  // unsigned, so a maximum above the device wraps and gives m_img_blocks.
  u32 SkipNumBlocks() const;

  // Fills table (entries codes, the last the end code 15) from the mark keys as rule says.
  // Keys are read in the order valid, offset, masks. A bus width other than 8 or 16 bits
  // raises 553 "device data width specified niether 16 nor 8!?". An offset position that
  // is judged must be a spare word ahead of the end code: otherwise 552, since the table
  // would lose its end (or be written past it) and the engine would judge words that are
  // not in the spare area.
  void SpecialBBmarkBuild(u16* table, u32 entries, const BB_MARK_KEY_RULE& rule, u16 line);
  // A special-mark table of `entries` codes in host memory: entries below `end` 0 (not
  // judged), the others the end code 15; the scheme then writes its mark codes. Without
  // host memory it raises 553 "Out of memory" naming line and file: a scheme that
  // answers HasSpecialBBmark without a table would have the engine judge no mark at all.
  u16* SpecialBBmarkNew(u32 entries, u32 end, u16 line, const char* file);
  // Gives a table of SpecialBBmarkNew back (nothing when null) and clears the pointer.
  void SpecialBBmarkFree(u16*& table);

  // The optional "Bad Block Marker Offset" read as a selector: 1 on a device of 2048
  // main-area words per page makes m_bb_mark_offset `offset` (the engine's mark position
  // for such pages), 1 on any other page size raises 553 "Invalid setting for \"BB Marker
  // Offset\"" naming file and line; absent or another value changes nothing.
  void LargePageMarkOffsetSelect(u32 offset, u16 line, const char* file);

 private:
  // Error 32 unless the lists still hold m_blk_bad_max + 1 entries; false after it (when
  // there is no host to raise through), and the caller leaves the lists alone.
  bool ListCapacityCheck(u16 line) const;
};

// The skip walk over one socket's list: the smallest P with P = blk + (listed blocks in
// [start, P]). Works on any list of bad blocks; computed without 32-bit wrap-around (a
// result beyond 0xFFFFFFFF answers 0xFFFFFFFF). Every skip translation, region walk and
// block chooser of the framework is built on it.
u32 BBSkipWalk(const BadBlockMgr::BadBlkTable* list, u32 listed, u32 blk, u32 start);
// The same walk over a plain list of block numbers.
u32 BBSkipWalk(const u32* list, u32 listed, u32 blk, u32 start);
// Listed blocks in [lo, hi), in any order.
u32 BBListedIn(const BadBlockMgr::BadBlkTable* list, u32 listed, u32 lo, u32 hi);

// ---- A scheme in one line ----
//
// Every scheme has its own class, identifier, display name, file name text and destructor
// line; these macros write the rest.
//
// In the class, public:                 BB_SCHEME_CLASS(BBMgr_X, Base);
//   BBBase names the base class; the class inherits its constructors (a constructor the
//   class declares itself replaces the inherited one of the same signature), declares its
//   destructor and its factory Construct, and keeps every BlockNumTranslate of its bases
//   visible, so that overriding slot 1 does not hide a base's slot 42, nor the reverse.
//
// In the source file, at namespace scope, before any use of _BBFileName:
//   BB_SCHEME(BBMgr_X, id, "Display name", "BBMgr_X");
//     the registration, the factory (mark offset 0) and the destructor, which prints
//     "BBMgr_X: dtor\n" and then runs the base's;
//   BB_SCHEME_REGISTER(BBMgr_X, id, "Display name", "BBMgr_X");
//     the registration and the factory only, for a class whose destructor has work of its
//     own or another line (or none): it writes ~BBMgr_X() { DtorTrace("BBMgr_X: dtor\n"); ... };
//   BB_SCHEME_ALIAS(id, "Display name", "BBMgr_Y", &BBMgr_X::Construct);
//     a registration only: of another file's factory under its own identifier and names,
//     or of the file's own factory when it passes a mark offset of its own
//     (return ConstructScheme<BBMgr_X>(params, offset);).
// Each leaves the file-local constants _BBSchemeName, _BBUniqueID, _BBFileName and
// _fpBBSchemeCtr, the query function QueryBBScheme and _BBDummy, which keeps the answer of
// the start-up registration. The registry table (BBSchemeList.h) places the file.

// A class whose constructor has work of its own declares it with the fourteen arguments
// of every scheme constructor and passes them on to its base:
//   in the class:        BBMgr_X(BB_SCHEME_CTOR_PARAMS);
//   in the source file:  BBMgr_X::BBMgr_X(BB_SCHEME_CTOR_PARAMS) : Base(BB_SCHEME_CTOR_ARGS) { ... }
#define BB_SCHEME_CTOR_PARAMS                                                                    \
  u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size, u32 spare_sz_words, \
      FlashProgAPI *api, u8 data_width, u32 die_avail_start, u32 die_image_start, u32 die_avail_end,    \
      u32 die_image_end, u32 dev_avail_size, u32 bb_mark_offset
#define BB_SCHEME_CTOR_ARGS                                                                          \
  dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz_words, api, data_width,      \
      die_avail_start, die_image_start, die_avail_end, die_image_end, dev_avail_size, bb_mark_offset

#define BB_SCHEME_CLASS(Class, ...)     \
  using BBBase = __VA_ARGS__;           \
  using BBBase::BBBase;                 \
  using BBBase::BlockNumTranslate;      \
  ~Class() override;                    \
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)

#define BB_SCHEME_ALIAS(id, name, file, factory)                              \
  namespace {                                                                 \
  const char* const _BBSchemeName = name;                                     \
  constexpr u32 _BBUniqueID = id;                                             \
  const char* const _BBFileName = file;                                       \
  const BadBlockMgr::BB_SCHEME_CTR _fpBBSchemeCtr = factory;                  \
  BB_SCHEME_REGISTRATION();                                                   \
  }                                                                           \
  static_assert(true, "")

#define BB_SCHEME_REGISTER(Class, id, name, file)                                                  \
  BB_SCHEME_ALIAS(id, name, file, &Class::Construct);                                              \
  BadBlockMgr* Class::Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<Class>(params); } \
  static_assert(true, "")

#define BB_SCHEME(Class, id, name, file)                \
  BB_SCHEME_REGISTER(Class, id, name, file);            \
  Class::~Class() { DtorTrace(#Class ": dtor\n"); }    \
  static_assert(true, "")

// The registration of a scheme file, written inside the file's anonymous namespace after
// its constants _BBSchemeName, _BBUniqueID, _BBFileName and _fpBBSchemeCtr: the file's
// query function and the start-up call that registers it, kept in _BBDummy.
#define BB_SCHEME_REGISTRATION()                                                               \
  bool QueryBBScheme(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** out) {                          \
    return BadBlockMgr::BBSchemeQueryAnswer(q, out, _BBSchemeName, _BBUniqueID, _BBFileName,   \
                                            _fpBBSchemeCtr);                                   \
  }                                                                                            \
  [[maybe_unused]] const int _BBDummy = BadBlockMgr::AddBBScheme(QueryBBScheme)
