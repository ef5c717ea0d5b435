// The list-page schemes: the skip scheme with, per socket, a page that lists the socket's
// bad blocks, written to every page of the list block (the socket's first good block,
// block 0 on every socket that passes). The image goes from the next good block on.
//
// With D = "device blocks offset" (good blocks, default 0) and X = m_dev_blocks - D -
// m_blk_bad_max, the scheme programs N image blocks (NumBlocksProgGet); with D = 0 the last
// of them, index N - 1, is the list block, and image block b below it goes to good block
// b + 1; with D above 0 there is no list block and image block b goes to good block b + D + 1.
//
// The host asks only for the blocks of the job's image, so with D = 0 the set-up refuses a
// job whose image does not reach index N - 1 (ImageReachCheck): the devices would pass
// without the list the target reads. The count that takes the image's last index for the
// list block counts the job's image blocks (at most the records' image blocks); the one that
// adds the list block counts the records' image blocks, so that its list block lies inside
// a job of N blocks.
//
// List page, bytes of the page buffer (n = the socket's listed bad blocks):
//   0-12   the 13 characters of the signature
//   13     0x00; 14, 15: 0xFF 0xFF
//   16     low byte of n + 1; 17: its high byte (two count bytes) or 0x00 (one count byte)
//   18     0x00 (and 19 0x00 where the entries start at 20)
//   from entries_at, 2 bytes per listed block in list order, low byte first
//   the rest 0xFF
// On a 16-bit device the page then takes the byte-order rule of generated pages
// (BadBlockMgr::GeneratedPageOrder).
//
// A class takes them by deriving from BBListPage<Class> and declaring its rule:
//   static constexpr BB_LIST_PAGE_RULE kListRule{...};
#pragma once

#include "BBMgr_Skip.h"
#include "BBPageImages.h"

// How the count N of image blocks is formed.
enum BB_LIST_COUNT_E : u32 {
  BB_LIST_COUNT_ADDED = 0,     // min(m_img_blocks, X), plus the list block when D is 0
  BB_LIST_COUNT_IN_IMAGE = 1,  // the job's image blocks when below X (its last index is the
                               // list block); else X, plus the list block when D is 0
};

struct BB_LIST_PAGE_RULE {
  const char* file;       // source file that the errors name
  const char* signature;  // 13 characters
  u32 count_bytes;        // bytes of the count n + 1: 1 (modulo 256) or 2 (16 bits)
  u32 entries_at;         // first byte of the entries
  BB_LIST_COUNT_E count;
  bool select_list_block;  // Initialize adds image block N - 1 to the host's program and
                           // erase selection
};

class BBListPageScheme : public BBMgr_Skip {
 public:
  using BBMgr_Skip::BBMgr_Skip;
  using BBMgr_Skip::BlockNumTranslate;
  ~BBListPageScheme() override;

  // Key of the offset in good blocks.
  static constexpr const char* m_spec_func_offset = "device blocks offset";

  // Per socket the list page (null until the first Initialize; the pages of m_list_pages).
  u8* m_list_page_p[MAX_SOCKET_NUM] = {};
  u32 m_dev_blk_offset = 0;
  // Image blocks the counts start from, taken at every Initialize: m_img_blocks, or for
  // BB_LIST_COUNT_IN_IMAGE the job's image blocks when fewer (0 before: m_img_blocks).
  u32 m_list_img_blocks = 0;

 protected:
  void ListInitialize(const BB_LIST_PAGE_RULE& rule);
  u32 ListNumBlocksProg(const BB_LIST_PAGE_RULE& rule) const;
  u32 ListNumBlocksRead() const;
  u32 ListImageBlocks() const { return m_list_img_blocks != 0 ? m_list_img_blocks : m_img_blocks; }
  void ListTranslate(const BB_LIST_PAGE_RULE& rule, u32 blk, u32* phys);
  void ListPageDataGet(const BB_LIST_PAGE_RULE& rule, u32 blk, u32 page, DATA_MODE_E& mode, u8** data,
                       ImagePageInfo& info);
  bool ListBadBlocksReadNotify(const BB_LIST_PAGE_RULE& rule);

 private:
  // Good blocks a socket needs: the list block and the image, or the offset and the image.
  u64 GoodBlocksNeeded(const BB_LIST_PAGE_RULE& rule) const;
  void ListPageBuild(const BB_LIST_PAGE_RULE& rule, int s);

  BBPageImages m_list_pages;
};

template <class Derived>
class BBListPage : public BBListPageScheme {
 public:
  using BBListPageScheme::BBListPageScheme;
  using BBListPageScheme::BlockNumTranslate;

  /* 0 */ void Initialize() override { ListInitialize(Derived::kListRule); }
  /* 1 */ void BlockNumTranslate(u32 blk, u32* phys) override { ListTranslate(Derived::kListRule, blk, phys); }
  /* 2 */ u32 NumBlocksProgGet() override { return ListNumBlocksProg(Derived::kListRule); }
  /* 3 */ u32 NumBlocksReadGet() override { return ListNumBlocksRead(); }
  /* 6 */ void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override {
    ListPageDataGet(Derived::kListRule, blk, page, mode, data, info);
  }
  /* 11 */ bool BadBlocksReadNotify() override { return ListBadBlocksReadNotify(Derived::kListRule); }
};
