// The i.MX NAND-controller table family: sixteen QMP partitions placed on each socket's
// good blocks, and a two-bit bad-block table page per socket (TwoBitBbtPage.h) in the
// device's top blocks, which the controller's driver and boot ROM find, and which the
// bad-block scan reads back in place of the factory marks.
//
//   partitions    "QMP Partition %d Start" / End / Length, 1 to 16; every used partition but
//                 the last is ordinary: its image blocks Start .. End go, in order, to the
//                 socket's good blocks from Start on (BBPartitionSkipMap)
//   table part.   the last used partition, when the scheme keeps tables: its selected blocks
//                 are its top Length image blocks (End down), the table blocks among them
//                 land on the highest good blocks of the partition, every other one on
//                 itself (the target reads those blocks at fixed places)
//   read-back     page 0 of blocks dev - 4 .. dev - 1 on every socket; a page with the main
//                 pattern gives the socket's bad blocks
//
// The members differ as data (IMX_NFC_RULE): their texts, the table's form and check code
// (Reed-Solomon, the four-byte Hamming code, the i.MX31 form with its template page, or
// none), how many top blocks the table partition places, where their detail lines go and
// at which detail level. Each scheme class derives from BBImxNfcRule<Class> and holds its
// rule as kImxRule:
//
//   class BBMgr_X : public BBImxNfcRule<BBMgr_X> {
//    public:
//     BB_SCHEME_CLASS(BBMgr_X, BBImxNfcRule<BBMgr_X>);
//     static constexpr IMX_NFC_RULE kImxRule{...};
//   };
//
// No class of the family prints a destructor line of its own.
#pragma once

#include "BBQmpModel.h"
#include "CodeCaller.h"
#include "TwoBitBbtPage.h"

// The table page a member keeps.
enum class IMX_TABLE_FORM {
  none,          // no table: every partition is ordinary, nothing is generated or read back
  reed_solomon,  // the i.MX NFC form with the controller's Reed-Solomon check bytes
  mecc,          // the same form with the four-byte line-column Hamming code at 519-522
  imx31,         // the i.MX31 form: the table from byte 0, the pattern at P = main words / 4,
                 // the i.MX31 Hamming values behind it, over a template page of the image
};

// How a member places and logs its tables.
enum class IMX_MEMBER {
  head,   // main and mirror on the table partition's two highest good blocks; detail lines
          // to the event log by "Debug Messages in Eventlog"; listings after the mapping
  imx25,  // the four top image blocks always selected and placed by a walk from the top;
          // detail lines on the debug channel; no listings
  imx31,  // one table block (no mirror) on the partition's highest good block, selected
          // wherever it lands; the detail level read again at each power-up step
};

struct IMX_NFC_RULE {
  const char* file;             // source file that the errors name
  const char* built_line;       // Initialize's line: date, time, then two numbers
  const char* search_line;      // read-back: index, block, main words
  const char* hello_line;       // read-back per socket
  const char* length_msg;       // the Length check's refusal
  const char* short_line;       // a partition short of blocks: index, host socket
  const char* too_many_line;    // the table partition cannot hold its blocks: count, index, host socket
  const char* mapped_line;      // the main table moved: host socket, block
  IMX_TABLE_FORM form;
  bool bbt_key;                 // "BBT Enabled" decides whether the image carries the tables
  bool page_line_for_tables;    // PageDataGet's line only for generated pages
  bool first_key_is_ecc_start;  // the Initialize line's first number is "Internal ECC Starting Block #"
  IMX_MEMBER member = IMX_MEMBER::head;
  const char* end_assert = "assert failed: endPart<m_dev_blocks";
  u32* shared_level = nullptr;  // a detail level that all objects of the scheme share
};

class BBImxNfcModel : public BBQmpModel {
 public:
  using BBQmpModel::BBQmpModel;
  using BBQmpModel::BlockNumTranslate;
  ~BBImxNfcModel() override;

  // Blocks the read-back scans: page 0 of the top four blocks.
  static constexpr u32 kTablePages = 4;

  u8* m_TablePage_p[MAX_SOCKET_NUM] = {};  // host memory: generated and read-back table pages
  s32 m_dwTablePageFound = -1;              // index of the last table page found in the scan
  u8* m_BadBlockInfo_p = nullptr;           // host memory: one byte per block, bit s = bad on socket s
  u32 m_dwTableBlock[MAX_SOCKET_NUM] = {};  // per socket the block its table was read from; 0 = none
  u32 m_dwPartitionNum = 0;                 // index of the last used partition + 1
  union {
    u32 m_dwBBTEnabled = 0;   // "BBT Enabled"
    u32 m_dwOnChipEccStart;   // "Internal ECC Starting Block #", where the rule reads it instead
  };
  u32 m_dwDebugLevel = 1;                   // "Debug Messages in Eventlog"
  char m_MsgBuf[100] = {};

 protected:
  // Whether the last used partition is the table partition.
  bool HasTablePartition(const IMX_NFC_RULE& r) const;
  // The table page's form for the device (TwoBitBbtPage.h).
  BbtPage::Device PageDevice() const;
  CodeCaller Caller(const IMX_NFC_RULE& r, u16 line) const { return {m_flashapi_p, r.file, line}; }
  // Posts one line to the event log.
  void Post(const char* format, ...) __attribute__((format(printf, 2, 3)));

  void ImxInitialize(const IMX_NFC_RULE& r);
  bool ImxBadBlocksReadNotify(const IMX_NFC_RULE& r);
  bool ImxMapBlocks(const IMX_NFC_RULE& r);
  void ImxBlockNumTranslate(const IMX_NFC_RULE& r, u32 blk, u32* phys);
  void ImxPageDataGet(const IMX_NFC_RULE& r, u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info);
  u32 ImxGetPreProgBlock(const IMX_NFC_RULE& r, u32* phys);
  int ImxInitialHandleBBMark();
  int ImxTableAnalyzeResult(const IMX_NFC_RULE& r, int i, u16** data);
  bool ImxGetBadBlockInfo(u8* table);

 private:
  void KeysRead(const IMX_NFC_RULE& r);
  void SelectionBuild(const IMX_NFC_RULE& r);
  void MarkTableBuild(const IMX_NFC_RULE& r);
  // The table partition on socket s: the table blocks from the top, then the check of the
  // other selected blocks. True when the host answered that the job ends.
  bool TablePartitionMap(const IMX_NFC_RULE& r, int s, u32 p);
  // The four top blocks of the i.MX25 member, walked down from the top over the socket's
  // bad blocks; true when the job ends.
  bool TopBlocksMap(const IMX_NFC_RULE& r, int s, u32 p);
  // The partition's selected blocks that stay on themselves: a bad one, or one that a
  // table took, fails the socket. True when the job ends.
  bool KeptBlocksCheck(const IMX_NFC_RULE& r, int s, u32 p, const u32* tables, u32 count);
  // The socket's failure for its table partition; true when the job ends.
  bool TooManyBad(const IMX_NFC_RULE& r, int s, u32 p);
  // A detail line: on the debug channel for the i.MX25 member, else to the event log from
  // the given detail level on.
  void Detail(const IMX_NFC_RULE& r, u32 level, const char* format, ...) __attribute__((format(printf, 4, 5)));
  // The shared detail level read again (absent: kept); m_dwDebugLevel follows it.
  void LevelRefresh(const IMX_NFC_RULE& r);
  // The i.MX31 form: P, the page byte of the pattern.
  u32 Imx31PatternAt() const { return m_page_size / 4; }
  void Imx31PageBuild(int s, u32 page_no, const IMX_NFC_RULE& r);
  int Imx31TableAnalyze(const IMX_NFC_RULE& r, int i, u32 block, u16** data);
  void PrintPartitionTable(int s, u32 p);
  void PrintMappedBlocks(int s);
  // One socket's generated table page (main or mirror).
  void TablePageBuild(const IMX_NFC_RULE& r, int s, u32 blk, bool mirror);
};

// The four-byte check code of the MECC table page: the line-column code of a sector's 512
// data bytes as its even and odd words, each most significant byte first and complemented:
// NOT odd >> 8, NOT odd, NOT even >> 8, NOT even.
void ImxMeccCheck(const u8* sector, u8* check);

template <class Derived>
class BBImxNfcRule : public BBImxNfcModel {
 public:
  using BBImxNfcModel::BBImxNfcModel;
  using BBImxNfcModel::BlockNumTranslate;

  /* 0 */ void Initialize() override { ImxInitialize(Derived::kImxRule); }
  /* 1 */ void BlockNumTranslate(u32 blk, u32* phys) override { ImxBlockNumTranslate(Derived::kImxRule, blk, phys); }
  /* 11 */ bool BadBlocksReadNotify() override { return ImxBadBlocksReadNotify(Derived::kImxRule); }
  /* 19 */ bool HasSpecialBBmark() override { return m_SpecialBBmark_p != nullptr; }
  /* 27 */ int BB_QueryStyle() override { return BBMARK_TABLE; }
  /* 32 */ int BB_TableQueryPage(int i, int& blk, int& page) override {
    if (i < 0 || static_cast<u32>(i) >= kTablePages) return 0;
    blk = static_cast<int>(m_dev_blocks - kTablePages + static_cast<u32>(i));
    page = 0;
    return 1;
  }

  bool MapBlocks() { return ImxMapBlocks(Derived::kImxRule); }
};

// A member that keeps table pages: their generation, the pre-programmed main table block
// and the read-back.
template <class Derived>
class BBImxNfcTableRule : public BBImxNfcRule<Derived> {
 public:
  using BBImxNfcRule<Derived>::BBImxNfcRule;
  using BBImxNfcRule<Derived>::BlockNumTranslate;
  using DATA_MODE_E = BadBlockMgr::DATA_MODE_E;

  /* 6 */ void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override {
    this->ImxPageDataGet(Derived::kImxRule, blk, page, mode, data, info);
  }
  /* 21 */ u32 GetNumBlocksPreProg() override { return 1; }
  /* 22 */ u32 GetPreProgBlock(u32 i, u32* phys) override { return this->ImxGetPreProgBlock(Derived::kImxRule, phys); }
  /* 28 */ int BB_InitialHandleBBMark() override { return this->ImxInitialHandleBBMark(); }
  /* 33 */ int BB_TableAnalyzeResult(int i, u16** data) override {
    return this->ImxTableAnalyzeResult(Derived::kImxRule, i, data);
  }
  /* 34 */ int BB_TableGetNumPages() override { return static_cast<int>(BBImxNfcModel::kTablePages); }
  /* 35 */ bool BB_GetBadBlockInfo(u8* table) override { return this->ImxGetBadBlockInfo(table); }
};
