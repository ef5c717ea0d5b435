// The two-copy "BBT" table of the QJ skip schemes (227, 244): per socket, the device's two
// topmost good blocks (image blocks D - 1 and D - 2) carry copies 1 and 2 of a table, each
// a header page and a two-bit table page with a 16-bit code per 256 main bytes in its
// spare area. The schemes differ in how the image's data blocks are mapped (MapData).
//
// Header page (main area): "BBT" 00; bytes 4-7 zero; 8-11 the copy's index (0, 1), 12-15
// 00 02 00 00, 16-19 the socket's listed bad blocks, each little-endian; 20-30 zero; the rest
// 0xFF. Table page: two bits per device block (block b in byte b / 4 from bit 2 (b mod 4)),
// 11 good, 00 bad; 0xFF elsewhere. Spare bytes 0-15: eight codes, low byte first, code m over
// the 256 main bytes from m x (main bytes / 8); the rest 0xFF. The pages follow the
// byte-order rule of generated pages, their codes computed over the bytes as built.
#pragma once

#include "BBMgr_Skip.h"
#include "BBPageImages.h"

class BBQjBbtCore : public BBMgr_Skip {
 public:
  // The schemes' own file and texts.
  struct Rule {
    const char* file;
  };

  BBQjBbtCore(BB_SCHEME_CTOR_PARAMS, const Rule& rule);
  ~BBQjBbtCore() override;

  /* 1 */ void BlockNumTranslate(u32 blk, u32* phys) override;
  /* 2 */ u32 NumBlocksProgGet() override;
  /* 3 */ u32 NumBlocksReadGet() override;
  /* 6 */ void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override;
  /* 10 */ void NewDevicesNotify() override;
  /* 11 */ bool BadBlocksReadNotify() override;

  // The 16-bit code of 256 bytes: bit 0 CP1, 1 CP3, 2 CP5, 3-10 LP1, LP3, ... LP15, 12 CP0,
  // 13 CP2, 15 the XOR of bits 1-10 and 13; bits 11 and 14 zero; nothing inverted.
  static u16 NAND_m_Ecc1Calculate(const u8* data);

 protected:
  // The set-up both share: the geometry, the image's reach, the maps and the work space.
  void CoreSetUp(u16 line);
  // The copies' image blocks into the program selection, committed.
  void TableBlocksSelect();
  // Socket s's map of the image's data blocks (every entry BB_NO_BLOCK before); true when a
  // socket-failure report answered that the job does not go on.
  virtual bool MapData(int s) = 0;

  u32 m_dwMainBytes;
  u32 m_dwSpareBytes;
  u32 m_dwPageBytes;
  u32 m_dwBlockBytes;
  u32* m_BlockMap_p[MAX_SOCKET_NUM] = {};
  u32 m_dwPhysBlock[MAX_SOCKET_NUM] = {};
  BBPageImages m_Tables;  // kinds 0, 1: copy 1's header and table; 2, 3: copy 2's (work space)
  const char* m_file;

 private:
  void TablesBuild(int s);
};
