// The MTK QRV/KB7/JN4 image schemes (the scheme and its revision V306): an MTK NAND image
// made for a device without bad blocks, placed per socket, with the pages that carry block
// numbers rebuilt for each socket's placement.
//
// Image (image blocks; h = Start of partition 0):
//   0 .. h - 1               header blocks, not programmed
//   h ..                     code partitions 0 .. C - 1 ("MTK Partition %d Start/Size/...")
//   FS area                  FMD 4: L logical blocks, then one pattern block per region of
//                            256 physical blocks; FMD 5 ("FMD Version" 0x500): runs of
//                            regions F: F .. F + L - 1 header and block table (not
//                            programmed), F + L the map block, then the data blocks
//   "Map Table Offset"       FMD 4: L, then each logical block's slot (32-bit LE words);
//                            FMD 5: a word, then the remap table of code partitions 1 on
//                            (entry k at main-area position offset + 4 + 4k)
//
// Placement by layout mode ("Feature set" & 3) and format:
//   FMD 4   mode 3 the code area packed from block 0; modes 2 and 1 packed up to the first
//           partition with a window (from index 2, resp. 4; mode 1 keeps five good blocks
//           free in front of partition 3), the others each at its window; mode 0 nothing
//           of the code area. FS regions R_r = FS physical start + 256 r: the pattern on
//           the first good block, logical block j by its slot in the region the usable
//           counts (244 less the region's bad blocks) put it in
//   FMD 5   partition 0 packed from block 0, the others on the remap table's entries from
//           the one after partition 0's last block, bad ones skipped; FS data block j on
//           its block-table entry, a bad one on its group's next reserve entry (one
//           FSRemapEntry per bad step); the map block on the topmost good group-0 entry
//
// Rebuilt pages (block values: FMD 4 physical blocks, FMD 5 remap indices; LE fields):
//   boot header, block-map pages, FOTA list header / space / list pages, ex-header (mode 1),
//   FMD 4 pattern pages, FMD 5 mapping-table pages; each with the spare ECC of layout 1 or
//   2 ("ECC Version"), in an ordinary or a map form.
//
// A socket fails, with its line, where its bad blocks leave an image block without a block
// of its own: a window passed, the FS area reached, a search at its table's end, two image
// blocks on one block. Selected blocks that stay without a block leave the power-up's
// selection, each with its line.
#pragma once

#include "BBMgr_Qualcomm.h"
#include "BBPageImages.h"
#include "BBPartitions.h"
#include "MtkRegionTable.h"

// What tells the revision from the scheme.
struct BB_MTK_QRV_RULE {
  const char* file;    // source file the errors name
  const char* trace;   // class name of the set-up and map traces; null: no traces
  bool v306;           // the B-Image, the U-Image before it, the rotation (attribute 0x40),
                       // the ex-header patched in place, the remap records cleared at every
                       // power-up
};

class BBMtkQrv : public BBMgr_Qualcomm {
 public:
  using BBMgr_Qualcomm::BBMgr_Qualcomm;
  using BBMgr_Qualcomm::BlockNumTranslate;
  ~BBMtkQrv() override;

  static constexpr u32 kPartitions = 16;
  static constexpr u32 kRegionBlocks = 256;
  static constexpr u32 kRegionUsable = 244;
  static constexpr u32 kMaxRegions = 255;   // 8-bit region numbers
  static constexpr u32 kExHeaderBytes = 128;
  static constexpr u32 kFmd5 = 0x500;

  // Attribute bits.
  static constexpr u32 kAttrMFlash = 0x01, kAttrResb = 0x02, kAttrFs = 0x04, kAttrFirstEntry = 0x08, kAttrUImage = 0x10,
                       kAttrTablePage1 = 0x20, kAttrRotate = 0x40, kAttrBImage = 0x80;

  // One replaced FS data block (10 bytes on the target, all 0xFF while free).
  struct FSRemapEntry {
    u8 region;
    u16 index;      // data block in its region
    u8 group;
    u16 next_slot;  // slot + 1
    u16 slot;       // reserve entry taken / GroupNum
  };

  // An FMD 5 region as the set-up found it.
  struct FS_REGION {
    u32 first;      // image block F
    MtkRegionTable::Header hdr;
    u32* table;     // hdr.physical_blk_num entries (host memory)
  };
  struct LogicalRemapBlk {
    u32 log_blk_num;         // image block of the map block
    u32 mapping_table_size;  // bytes
  };

  /* 0 */ void Initialize() override;
  /* 1 */ void BlockNumTranslate(u32 blk, u32* phys) override;
  /* 2 */ u32 NumBlocksProgGet() override { return m_dev_blocks - m_blk_bad_max; }
  /* 6 */ void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override;
  /* 10 */ void NewDevicesNotify() override;
  /* 11 */ bool BadBlocksReadNotify() override;

  u32 m_dwPartitionStartBlock[kPartitions] = {};
  u32 m_dwPartitionSize[kPartitions] = {};
  u32 m_dwPartitionAttribute[kPartitions] = {};
  u32 m_dwPartitionMaxblocks[kPartitions] = {};
  u32 m_ECC_Version = 0;
  u32 m_FMD_Version = 0;
  u32 m_Feature = 0;
  u32 m_num_code_partitions = 0;
  u32 m_num_fs_partitions = 0;
  u32 m_map_table_offset = 0;
  int m_UImageIdx = -1;  // V306, layout mode 1: the U-Image before a B-Image
  u32* m_dwBlockMap[MAX_SOCKET_NUM] = {};
  u32* m_dwRemapIdxMap[MAX_SOCKET_NUM] = {};
  u8* m_pattern_data = nullptr;  // FMD 4: the page that ends at the map table (heap)
  u8 m_ExHeader_p[MAX_SOCKET_NUM][kExHeaderBytes] = {};  // the scheme: each socket's ex-header
  u32 m_FS_Start_L = 0;
  u32 m_FS_Start_P = 0;
  u32 m_FS_Blocks_P = 0;
  u16 m_region_num = 0;
  u32 m_logical_blk_num = 0;
  u32 m_num_header_blks = 0;
  u32* m_BadBlksInRegion[MAX_SOCKET_NUM] = {};
  bool m_bFSArea = false;
  u16 m_ex_header0 = 0;
  u16 m_ex_header1 = 0;
  u32 m_ex_addr = 0;
  FSRemapEntry* m_FSRemapTable[MAX_SOCKET_NUM] = {};
  u32 m_FSRemapCount[MAX_SOCKET_NUM] = {};
  LogicalRemapBlk* m_logical_remap_blk = nullptr;
  FS_REGION* m_FSRegion = nullptr;  // m_region_num regions (FMD 5)

 protected:
  virtual const BB_MTK_QRV_RULE& QrvRule() const = 0;

 private:
  u32 LayoutMode() const { return m_Feature & 3u; }
  bool Fmd5() const { return m_FMD_Version == kFmd5; }
  u32 Attr(u32 i) const { return i < kPartitions ? m_dwPartitionAttribute[i] : 0; }
  u32 Phys(int s, u64 blk) const { return blk < m_dev_blocks ? m_dwBlockMap[s][blk] : BB_NO_BLOCK; }
  u32 BlockValue(int s, u64 blk) const;
  int Dut(int s) const { return static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)); }
  CodeCaller Caller(u16 line) const { return {m_flashapi_p, QrvRule().file, line}; }

  // Set-up
  void KeysRead();
  void SettingsCheck();
  void CodeSelectionSet();
  void MakeFSData();
  void FsPartitionsWalk(u32 d, u32& start, u32& length) const;
  u32 ImageWord(u64 offset) const;
  void ImageRead(u64 offset, u8* out, u32 n) const;
  u64 ImageEnd() const;

  // Power-up
  bool FMD4MapBlocks();
  bool FMD5MapBlocks();
  bool Fmd4CodeMap(int s, u32& last_phys, bool& failed);
  bool Fmd4FsMap(int s, bool& failed);
  bool Fmd5CodeMap(int s, bool& failed);
  bool Fmd5FsMap(int s, bool& failed);
  bool OneHomeCheck(int s);
  bool UnmappedTake();
  u32 GetBlkDataInFile(u32 k) const;

  // Pages
  void GetExtBlkData(u8* buffer) const;
  void MakeExHeaderPage(u8* ex, int s) const;
  void BootHeaderBuild(int s, u8* main) const;
  void BlockMapBuild(int s, u32 k, u32 first_entry, u8* main) const;
  void ListHeaderBuild(u8* main) const;
  void ListPageBuild(int s, u8* main) const;
  void SpacePageBuild(int s, u8* main) const;
  void ExHeaderPageBuild(int s, u32 blk, u32 page, u8* main);
  void MappingTablePageBuild(int s, u32 r, u32 page, u8* main) const;
  void SpareSet(u8* page, bool map, bool with_value, u32 value) const;
  int BlockMapPart(u32 blk, u32 page, u32& first_entry) const;
  int MapBlockRegion(u32 blk) const;
  bool ExHeaderPage(u32 blk, u32 page) const;
  u32 FotaBlock() const;

  BBPageImages m_pages;         // per socket the page being rebuilt (m_PageBuf_p)
  BBSelectionTaken m_unmapped;  // selected blocks a power-up found without a block
  u8* m_used_p = nullptr;       // per device block: an image block lies on it (heap)
  u8 m_ExHeaderBuf_p[kExHeaderBytes] = {};  // V306: the work buffer of the ex-header
  // Layout mode 1: the image's ex-header bytes, read at set-up while the host serves the
  // whole image (during a request it serves only the request's window).
  u8 m_ExHeaderImage[kExHeaderBytes] = {};
  bool m_fs_partition_found = false;        // layout mode 1: a partition with attribute 0x04
};
