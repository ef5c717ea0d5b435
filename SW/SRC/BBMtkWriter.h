// The MTK Android writer and its skip copy: the skip rule with one image block more than
// the skip scheme programs, the extra block being the writer's marker block.
//
//   NumBlocksProgGet / NumBlocksReadGet   min(m_img_blocks, m_dev_blocks - m_blk_bad_max) + 1
//   m_MarkerBlock                         that count - 1 (16 bits)
//
// With an own marker (the writer) the marker block always lies on the device's last block,
// on every socket, and is the writer's own page set (bytes of the page buffer, ppb = pages
// per block):
//   pages 0, 1, ppb - 4, ppb - 2   all FF, main bytes 0-40 the text MARK with its zero, page
//                                  byte main bytes + 2 x "BB: mark position" 00; on a 16-bit
//                                  device the bytes of every pair in main bytes 0-41
//                                  exchanged (SwapBuff); common to all sockets
//   page ppb - 1                   per socket its listed bad blocks, 32-bit big-endian, from
//                                  byte 0 in list order, the rest 00 (the image page before
//                                  the first power-up)
//   every other page               all FF
// These are the bytes the device holds; with the job's byte swap on, a 16-bit page is
// handed over with the bytes of every pair exchanged, which the hardware undoes.
// A socket on which that block is bad, or on which the skip of the last other image block
// reaches it, fails at power-up with its line: two image blocks would share the block.
// Without one (the skip copy) the extra block follows the skip rule and comes from the
// image; a socket on which it would lie past the device fails at power-up with its line,
// instead of the whole job stopping at its translation.
//
// A class takes them by deriving from BBMtkWriter and answering WriterRule().
#pragma once

#include "BBMgr_Skip.h"
#include "BBPageImages.h"

struct BB_MTK_WRITER_RULE {
  const char* file;        // source file the errors name
  bool own_marker;         // the marker block on the last block, with the pages above
  u32 mark_pos_all_ones;   // what "BB: mark position" 0x0FFFFFFF stands for
  const char* init_trace;  // Initialize's debug line
  bool mark_trace;         // BadBlocksReadNotify prints the text on the debug channel
};

class BBMtkWriter : public BBMgr_Skip {
 public:
  using BBMgr_Skip::BBMgr_Skip;
  using BBMgr_Skip::BlockNumTranslate;

  /* 0 */ void Initialize() override;
  /* 2 */ u32 NumBlocksProgGet() override;
  /* 6 */ void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override;
  /* 11 */ bool BadBlocksReadNotify() override;
  /* 38 */ bool NeedBBMStyleErase() override { return WriterRule().own_marker; }
  /* 42 */ void BlockNumTranslate(u32 blk, u32* phys, u32 start) override;
  /* 43 */ virtual void SwapBuff(u8* buf, u32 n);

  // The text of the marker block's text pages, with its terminating zero (41 bytes).
  static const char MARK[41];

  u16 m_MarkerBlock = 0;
  bool m_bSetBBTable = false;
  u32 m_BBMarkPos = 0;
  u8* m_BBList_p[MAX_SOCKET_NUM] = {};

 protected:
  virtual const BB_MTK_WRITER_RULE& WriterRule() const = 0;

 private:
  // Kinds of m_pages: each socket's list page; the text page and the erased page (socket
  // 0's buffers, common to all sockets).
  enum : u32 { kListPage = 0, kTextPage = 1, kErasedPage = 2 };

  void GeometryCheck();
  void TextPageBuild();
  void DeviceOrder(u8* page);
  bool MarkerBlockCheck();
  bool ExtraBlockCheck();

  BBPageImages m_pages;
};
