// Pages that a scheme generates or patches itself, one image per socket, handed to the
// engine as DATA_MODE_PER_DUT page data.
//
// The set holds `kinds` page buffers per socket (a scheme numbers its kinds: a control
// page, a map page, a patched image page, ...). Each buffer is one whole page of the
// device: main bytes from offset 0, spare bytes from MainBytes() on. A scheme
//   1. takes the set once, in its Initialize (Allocate: host memory or the general heap);
//   2. builds a page per socket as a byte string with little-endian multi-byte fields
//      (put_le16 / put_le32 of byteorder.h), from 0xFF (Fill) or from a copy of the image
//      page (ImageCopy);
//   3. completes it with Finish: the codes where its BB_PAGE_CODE entries place them, and
//      the byte-order rule (BadBlockMgr::GeneratedPageOrder) over the whole page;
//   4. answers PageDataGet with DataGet.
// A patched image page keeps the image's bytes as the host laid them out: it takes its
// codes with CodesPlace, and the rule, where its Part asks for it, on its own fields only.
//
// The buffers go back to where they came from when the set is destroyed, so a scheme keeps
// the set as a member and writes no clean-up of its own.
#pragma once

#include "BadBlockMgr.h"

// Where one code of a page goes: `length` code bytes at page byte `at`, computed by `code`
// from the `data_length` bytes at page byte `data`. The code's bytes lie outside the bytes
// it covers.
struct BB_PAGE_CODE {
  u32 data;
  u32 data_length;
  u32 at;
  u32 length;
  void (*code)(const u8* data, u32 data_length, u8* out);  // writes `length` bytes to out
};

// When Finish computes a page's codes, against the byte-order rule.
enum BB_CODE_ORDER_E : u32 {
  BB_CODES_BEFORE_ORDER = 0,  // over the bytes as built; the rule then swaps the code's
                              // bytes along with the rest of the page
  BB_CODES_AFTER_ORDER = 1,   // over the bytes as they stand after the rule; the code's
                              // bytes are written after it and are not swapped
};

// Where the set's memory comes from.
enum BB_PAGE_SOURCE_E : u32 {
  BB_PAGES_FROM_HOST = 0,       // FlashProgAPI::MemAlloc / MemFree
  BB_PAGES_FROM_HEAP = 1,       // the general heap
  BB_PAGES_IN_WORK_SPACE = 2,   // the host work space (FlashProgAPI::WorkSpaceGet), from its
                                // start; it stays the host's and is not given back
};

class BBPageImages {
 public:
  BBPageImages() = default;
  ~BBPageImages();
  BBPageImages(const BBPageImages&) = delete;
  BBPageImages& operator=(const BBPageImages&) = delete;

  // Takes `kinds` pages per socket of the owner's page size (m_page_sz_bytes), every byte
  // 0xFF. A set that holds its pages already keeps them as they are. Without memory:
  // 553 with `no_memory` (default "No enough memory allocated\n"), naming the caller's
  // file and line; a work space smaller than the set (or none): 545 "Work Space not large
  // enough, check Database !!!".
  void Allocate(BadBlockMgr& owner, u32 kinds, BB_PAGE_SOURCE_E source, const char* file, u16 line,
                const char* no_memory = nullptr);

  u32 Kinds() const { return m_kinds; }
  u32 PageBytes() const { return m_page_bytes; }
  u32 MainBytes() const { return m_main_bytes; }
  u32 SpareBytes() const { return m_page_bytes - m_main_bytes; }

  // Socket s's page of a kind, and its spare bytes. A kind or socket outside the set raises
  // 32 (null when there is no host to raise through).
  u8* Page(u32 kind, int s) const;
  u8* Spare(u32 kind, int s) const;

  void Fill(u32 kind, int s, u8 value);
  // Every socket's page of the kind becomes a copy of image page `page` of image block blk,
  // as the framework's own PageDataGet hands it out (with its checks).
  void ImageCopy(u32 kind, u32 blk, u32 page, ImagePageInfo& info);
  // Computes the codes over the page's bytes as they stand and writes them.
  void CodesPlace(u32 kind, int s, const BB_PAGE_CODE* codes, u32 n);
  // Completes a generated page: its codes and the byte-order rule, in the order given.
  void Finish(u32 kind, int s, const BB_PAGE_CODE* codes, u32 n, BB_CODE_ORDER_E order = BB_CODES_BEFORE_ORDER);

  // Page data of one kind: DATA_MODE_PER_DUT, data[s] = socket s's page.
  void DataGet(u32 kind, BadBlockMgr::DATA_MODE_E& mode, u8** data) const;

 private:
  BadBlockMgr* m_owner = nullptr;
  FlashProgAPI* m_api = nullptr;
  u8* m_pages = nullptr;  // kind k, socket s at (k * MAX_SOCKET_NUM + s) * m_page_bytes
  BB_PAGE_SOURCE_E m_source = BB_PAGES_FROM_HOST;
  u32 m_kinds = 0;
  u32 m_page_bytes = 0;
  u32 m_main_bytes = 0;
};
