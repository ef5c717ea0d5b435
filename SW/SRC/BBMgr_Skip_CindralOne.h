// Skip CindralOne: image blocks skip each socket's bad blocks from block 0, and page 15 of
// image block 0 is replaced, per socket, by a list page naming that device's bad blocks. A
// socket with more than two bad blocks among blocks 0 to 3 fails.
//
// List page, bytes of the page (n = the socket's listed bad blocks, after the framework's
// failing rules):
//   0-3        head magic CE FA AD BA (0xCEFAADBA, most significant byte first)
//   4-7        n, little-endian
//   8 + 4k     listed bad block k in list order: its low 16 bits as a little-endian u32
//   8 + 4n     tail magic AF DE FE CA (0xAFDEFECA, most significant byte first)
//   rest of the main area FF
//   spare bytes 1-4 (2,048 main words a page) or 0-3 (other pages): the CRC of the main
//              area, little-endian; the other spare bytes FF
// CRC: the register starts as the complement of bytes 0-3 taken most significant first;
// every further byte b gives reg = ((reg << 8) | b) ^ crctab[reg >> 24] (the MSB-first table
// of 0x04C11DB7); the result is the register's complement.
// On a 16-bit device the layout covers the page's bytes (its main area of 2 bytes a word)
// and then takes the byte-order rule of generated pages.
#pragma once

#include "BBPageImages.h"
#include "BBSkipRule.h"

class BBMgr_Skip_CindralOne : public BBSkipRule<BBMgr_Skip_CindralOne> {
 public:
  BB_SCHEME_CLASS(BBMgr_Skip_CindralOne, BBSkipRule<BBMgr_Skip_CindralOne>);
  // Beyond the device raises on every socket.
  static constexpr BB_SKIP_RULE kSkipRule{"BBMgr_Skip_CindralOne", /*every_socket=*/true};

  /* 0 */ void Initialize() override;
  /* 6 */ void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override;
  /* 11 */ bool BadBlocksReadNotify() override;

  // Every socket's list and its early-block rule; true when the host answered a failure
  // report that the job does not go on.
  bool MapBlocks();
  static void crc32_init();
  static u32 calc_crc(const u8* buffer, u32 length);

  u8* m_BadBlkHigh_p[MAX_SOCKET_NUM] = {};   // high byte of each listed block, m_dev_blocks entries
  u8* m_BadBlkLow_p[MAX_SOCKET_NUM] = {};    // low byte of each listed block
  u32* m_BadBlkList_p[MAX_SOCKET_NUM] = {};  // the list for the page, m_dev_blocks entries
  u32 m_dwHeadMagic = 0;
  u32 m_dwTailMagic = 0;
  u8* m_ListPage_p[MAX_SOCKET_NUM] = {};     // per socket its list page (in m_list_pages)
  u32 m_dwListCount[MAX_SOCKET_NUM] = {};

  static u32 crctab[256];
  static constexpr u32 kListPage = 15;
  static constexpr u32 kEarlyBlocks = 4;  // blocks 0 to 3
  static constexpr u32 kEarlyAllowed = 2;

 private:
  void ListPageBuild(int s);

  BBPageImages m_list_pages;
};
