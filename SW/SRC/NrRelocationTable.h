// The NR relocation table of the Monahans boot ROM and the schemes that write it: the image
// programmed one to one, a reserved area that receives no image data, every listed bad
// block of a socket relocated to the k-th block of the area that is not listed bad (k its
// rank among the socket's bad blocks), and the socket's table in the last page of block 0.
//
// Table page (bytes from the start of the page, in device order):
//   0, 1      'N' 'R'
//   2, 3      c, the number of entries (u16)
//   4 + 4j    entry j: the bad block (u16), then its replacement (u16), FF FF when the
//             bad block lies in the reserved area
//   to 3 + 4R FF
//   from 4 + 4R the image's own bytes of the page, then the scheme's code in the spare area
// Every u16 is little-endian on an 8-bit bus; on a 16-bit bus each keeps its place with its
// two bytes exchanged ('R' 'N', high byte first), so that the boot ROM reads the same
// 16-bit words. Block numbers are cut to 16 bits.
//
// The page is built in device order (the bytes the device holds); when the job's host
// stores 16-bit image words less significant byte first, the image's bytes are brought to
// device order for the code and the whole page back to the host's order when handed out.
#pragma once

#include "BadBlockMgr.h"

// The k-th block (k from 1), counting down from end - 1, that socket list does not name;
// BB_NO_BLOCK when fewer than k such blocks lie below end.
u32 NrFreeBlockDown(const BadBlockMgr::BadBlkTable* list, u32 listed, u64 end, u32 k);
// The k-th block counting up from start that the list does not name; BB_NO_BLOCK when that
// lies at or beyond limit.
u32 NrFreeBlockUp(const BadBlockMgr::BadBlkTable* list, u32 listed, u32 start, u32 k, u32 limit);

// Writes the table of `listed` entries (bad block, replacement; FF FF for the bad blocks at
// or above area_low) and the FF up to 4 + 4R into page, in device order.
void NrTableWrite(u8* page, const BadBlockMgr::BadBlkTable* list, const u32* repl, u32 listed, u32 reserved,
                  s64 area_low, bool x16);

// The machinery that the Monahans schemes and the boot-ROM scheme share: the replacement
// lists and table pages, the translation, the notification, the table page's page data.
// A scheme gives its reserved area, its code of the table page and its file and texts.
class BBNrTableScheme : public BadBlockMgr {
 public:
  using BadBlockMgr::BadBlockMgr;
  using BadBlockMgr::BlockNumTranslate;
  ~BBNrTableScheme() override;

  /* 1 */ void BlockNumTranslate(u32 blk, u32* phys) override { BlockNumTranslate(blk, phys, 0); }
  /* 2 */ u32 NumBlocksProgGet() override;
  /* 3 */ u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
  /* 6 */ void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override;
  // Slot 7 keeps the framework's: a read goes to the image position of the page (the
  // table page is not replaced when reading).
  /* 11 */ bool BadBlocksReadNotify() override;
  // Slot 42: per socket the replacement of a listed bad block, else the block itself; the
  // third argument is ignored. A socket without replacements (failed at power-up) answers
  // the block itself.
  /* 42 */ virtual void BlockNumTranslate(u32 blk, u32* phys, u32 third);

  u32 m_dwReservedBlocks = 16;                   // R
  u32* m_ReplaceBlock_p[MAX_SOCKET_NUM] = {};    // per socket: replacement of listed bad block j
  u8* m_BBTablePage_p[MAX_SOCKET_NUM] = {};      // per socket: the table page
  u32 m_dwReplaced[MAX_SOCKET_NUM] = {};         // replacements valid on the socket (0: none)
  bool m_bServed[MAX_SOCKET_NUM] = {};           // the socket passed the last power-up: its table is built

 protected:
  // Where replacements are taken: counting down from end - 1, or up from start; entries at
  // or above end - R read FF FF in the table.
  struct NR_AREA {
    bool down;
    u32 start;
    u64 end;
  };
  virtual NR_AREA ReplaceArea() const = 0;
  virtual const char* FileName() const = 0;
  // Computes and stores the table page's code, the page in device order.
  virtual void TableCodePlace(u8* page) = 0;
  // Pages of block 0 ahead of the table page left unprogrammed on every socket.
  virtual bool FrontPagesErased() const { return false; }

  // The set-up steps every scheme of the table runs.
  // The spare area must be 64 bytes (553); block numbers must fit 16 bits (552), and at
  // least min_pages pages make a block (552).
  void GeometryCheck(u32 min_pages, u16 line);
  // R read from key (553 missing_msg when absent), R above the device (553 range_msg), the
  // table not below the end of the main area (553); the debug line of R.
  void ReservedBlocksRead(const char* key, const char* missing_msg, const char* range_msg, u16 line);
  // The device's top R blocks out of the program selection, then the commit.
  void ReservedAreaDeselect();
  // Per socket the replacement list and the table page from host memory (553).
  void BuffersTake(u16 line);

 private:
  // Socket s's replacements; false with the socket failed when one cannot be used.
  bool ReplacementsChoose(int s, bool& stop);
  bool ImageBlockProgrammed(u32 blk);
};
