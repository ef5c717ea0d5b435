// The MTK image schemes: the file-transfer format and its extended copy, FDM 4.5. An MTK
// image holds up to 16 partitions: code partitions at the front of the device, one
// file-system partition of regions of 256 blocks, each headed by a marker block, and the
// file-system table behind the marker blocks.
//
// Image layout (image blocks; L logical blocks, R = file-system Size / 256 regions):
//   0 .. m_FS_Start - 1                      code area: the code partitions and their gaps
//   m_FS_Start .. + L - 1                    the file-system logical blocks, in order
//   m_FS_Start + L .. + R - 1                one marker block per region
//   from image byte (m_FS_Start + L + R) x block bytes   the file-system table: L 32-bit
//                                            little-endian values, value v for logical block l
//
// Placement, per socket:
//   code area, layout A      image block i on the i-th good block from block 0
//   code area, layout B      (FDM 4.5 with "Feature set" bit 0 clear) blocks 0 .. Start[K] - 1
//                            as layout A; partitions K .. C - 1 each from its window's first
//                            block F (the previous partition's F + Max blocks, or the block
//                            after its last block), on the good blocks from F; other code
//                            blocks have no block
//   region r                 device blocks RS(r) = m_FS_Start + 256 r .. + 255; 244 count as
//                            usable, less the region's bad blocks; U(r) the usable counts of
//                            regions 0 .. r summed
//   marker of region r       the region's first good block
//   logical block l          value v in region j = #{r : U(r) <= v}; n = 1 at a region above
//                            the previous logical block's, else n + 1; the (n + 1)-th good
//                            block of region j
// A socket fails, with its line, where this cannot give every selected image block a block
// of its own inside its area: a code block in the file-system area or outside its window, a
// region without a good block, a table value beyond the area, a logical block outside its
// region, two image blocks on one block. Selected blocks without a block (layout B's gaps)
// leave the power-up's selection, each with its line.
//
// Pages written (numbers little-endian; phys(b) = the block of image block b on the socket;
// every generated page takes the spare layout of MtkSpareLayout.h that "Version" selects):
//   boot page                block 0 page 0: eight copies at main 64c + 50 of six 16-bit
//                            entries, entry j = phys(j) when j < Size of partition 1, else 0
//   partition table          (layout A) the last page of partition 2's Start block: entry j
//                            (1 .. 10) at main 16 (j - 1): bytes 8-11 phys(Start of partition
//                            j + 1) when j < m_Codepart_num else 0, bytes 12-15 "ENFB" (flag
//                            1) or "RESB" (flag 2, FDM 4.5); main 160 m_Codepart_num - 1 (16
//                            bits; 32 bits in FDM 4.5)
//   super block              (layout B) pages 0-2 of partition 2's Start block (BBMtkImage.cpp)
//   block-map table          pages of a mapped code partition's Start block: E = main bytes
//                            / 4 entries a page, entry k at main 4 (k - pE) of page p =
//                            phys(Start + 1 + k), k below the partition's Size
//   marker page              page 0 of region r's marker block: main 64 and 320 = the
//                            region's bad blocks + 12 (32 bits), the spare's marker layout
// A class takes them by deriving from BBMtkImage and answering ImageRule().
#pragma once

#include "BBMgr_Qualcomm.h"
#include "BBPageImages.h"
#include "BBPartitions.h"

struct BB_MTK_IMAGE_RULE {
  const char* file;      // source file the errors name
  const char* flag_key;  // key format of the fourth partition key ("MTK Partition %u MFlag")
  bool fdm45;            // the FDM 4.5 keys and pages: "Max blocks", "Version", "Feature
                         // set", layout B, the "RESB" tag, a 32-bit partition count
  bool traces;           // the set-up and map traces on the debug channel
};

class BBMtkImage : public BBPartitionMaps<BBMgr_Qualcomm> {
 public:
  using BBPartitionMaps<BBMgr_Qualcomm>::BBPartitionMaps;
  using BBPartitionMaps<BBMgr_Qualcomm>::BlockNumTranslate;
  ~BBMtkImage() override;

  static constexpr u32 kPartitions = 16;
  static constexpr u32 kRegionBlocks = 256;
  static constexpr u32 kRegionUsable = 244;

  /* 0 */ void Initialize() override;
  /* 2 */ u32 NumBlocksProgGet() override { return m_dev_blocks - m_blk_bad_max; }
  /* 6 */ void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override;
  /* 11 */ bool BadBlocksReadNotify() override;

  u32 m_dwPartitionStartBlock[kPartitions] = {};
  u32 m_dwPartitionSize[kPartitions] = {};
  u32 m_dwCodeFlag[kPartitions] = {};
  u32 m_dwMFlag[kPartitions] = {};                // "MFlag"; FDM 4.5's "MRFlag"
  u32 m_dwPartitionMaxblocks[kPartitions] = {};  // FDM 4.5 only
  u32 m_dwVersion = 0;                            // FDM 4.5 only: 2 = spare layout version 2
  u32 m_dwFeatureSet = 1;                         // FDM 4.5 only: bit 0 clear = layout B
  u32 m_Codepart_num = 0;
  u32 m_FS_Start = 0;
  u32 m_region_num = 0;
  u32 m_logical_blk_num = 0;
  u32* m_BadBlksInRegion[MAX_SOCKET_NUM] = {};
  bool m_bFSPresent = false;

 protected:
  virtual const BB_MTK_IMAGE_RULE& ImageRule() const = 0;

 private:
  bool LayoutB() const { return ImageRule().fdm45 && (m_dwFeatureSet & 1u) == 0; }
  bool Version2() const { return ImageRule().fdm45 && m_dwVersion == 2; }
  u32 Phys(int s, u64 blk) const { return blk < m_dev_blocks ? m_dwBlockMap[s][blk] : BB_NO_BLOCK; }
  u32 FsTableAt() const { return m_FS_Start + m_logical_blk_num + m_region_num; }

  void KeysRead();
  void SettingsCheck(u32 fs) const;
  void SelectionSet();
  bool MapBlocks(int s);
  bool CodeAreaMap(int s, bool& failed);
  bool FileSystemMap(int s, bool& failed);
  bool UnmappedTake();
  u32 FsTableValue(u32 l);

  void BootPageBuild(int s, u8* main) const;
  void PartitionTablePageBuild(int s, u8* main) const;
  void MapTablePageBuild(int s, u32 u, u32 page, u8* main) const;
  void SuperBlockPageBuild(int s, u32 page, u8* main) const;
  void SpareFinish(u8* page, bool marker, u32 value) const;

  BBPageImages m_pages;          // per socket the page being generated (m_PageBuf_p)
  BBSelectionTaken m_unmapped;   // selected blocks a power-up found without a block
  u8* m_used_p = nullptr;        // per device block: 1 when an image block lies on it (heap)
};
