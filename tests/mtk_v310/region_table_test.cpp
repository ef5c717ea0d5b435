// The MTK file-system region header and block table as read from an image: the words at
// their places on either bus width, a block table that runs from a page's main area into
// its spare bytes, the short read, and every value the set-up refuses.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MtkRegionTable.h"
#include "board.h"
#include "geometries.h"
#include "host_errors.h"
#include "job.h"
#include "sim_host.h"

namespace {

using Bytes = std::vector<u8>;
using fixtures::kSmall512;

// Lowest byte first on any host, since it shifts rather than copies memory: 0x56781234 becomes 34
// 12 78 56, the order WordDecode takes with its swap flag false.
void put_le32(u8* p, u32 v) {
  for (int k = 0; k < 4; ++k) p[k] = static_cast<u8>(v >> (8 * k));
}

// A host whose job image is the given bytes, on 512 + 16 pages.
class ImageHost {
 public:
  // Members are built in declaration order and destroyed in reverse, so host_ goes before the
  // board it was built on.
  explicit ImageHost(const Bytes& image) {
    job_ = fixtures::make_job(kSmall512, 0);
    job_.image.random = false;
    job_.image.blocks = 0;
    job_.image.bytes = image;
    board_ = std::make_unique<sim::Board>(job_.board);
    host_ = std::make_unique<sim::SimHost>(job_, *board_);
  }
  // The name and 77 are the file and line a refusal must carry; the refusal test compares both.
  // The caller holds a raw pointer, so this object must outlive it.
  CodeCaller caller() { return CodeCaller{host_.get(), "BBMgr_Region", 77}; }

 private:
  sim::Job job_;
  std::unique_ptr<sim::Board> board_;
  std::unique_ptr<sim::SimHost> host_;
};

constexpr u32 kPage = 528;
// The stride between image blocks, spare bytes included. The cast makes the product 64-bit, as the
// offsets built from it are.
const u64 kBlockBytes = static_cast<u64>(kPage) * kSmall512.pages_per_block;

// An image of four blocks with a region at block 1: header words 0-7 = values, then
// entries words (block << 8 | group).
Bytes region_image(const u32 (&header)[8], const std::vector<u32>& entries) {
  Bytes image(4 * kBlockBytes, 0xFF);
  u8* r = image.data() + kBlockBytes;
  for (u32 i = 0; i < 8; ++i) put_le32(r + 4 * i, header[i]);
  // The table starts at byte 48, behind twelve header words, of which words 8 to 11 stay 0xFF
  // here. Entries follow one another with no gap at the spare bytes.
  for (std::size_t k = 0; k < entries.size(); ++k) put_le32(r + 48 + 4 * k, entries[k]);
  return image;
}

TEST(MtkRegionTable, ReadsHeaderAndATableThatRunsIntoTheSpareBytes) {
  // 130 entries: 48 + 520 bytes, past the first page's 512 main bytes.
  std::vector<u32> entries;
  // Entry k packs block 300 + k above an 8-bit group, so entry 129 is 429 << 8 | 1. Entry 116
  // starts at byte 48 + 464 = 512, the first spare byte, and entry 120 at byte 528, the next page;
  // a reader that skipped spare bytes would fail the comparison below.
  for (u32 k = 0; k < 130; ++k) entries.push_back((300 + k) << 8 | k % 2);
  const u32 header[8] = {1, 2, 130, 60, 0xAB, 64, 0x77, 512};
  ImageHost host(region_image(header, entries));
  const auto h = MtkRegionTable::HeaderRead(kBlockBytes, false, host.caller());
  EXPECT_EQ(h.leading, 1u);
  EXPECT_EQ(h.group_num, 2u);
  EXPECT_EQ(h.physical_blk_num, 130u);
  EXPECT_EQ(h.data_blk_num, 60u);
  EXPECT_EQ(h.rvd_blk_start_addr, 64u);
  EXPECT_EQ(h.rvd_blk_start_log_addr, 0x77u);
  EXPECT_EQ(h.mapping_table_size, 512u);
  // The region sits at block 1 of four, which leaves 3 blocks up to the image's end. The check
  // comes before physical_blk_num sizes the table.
  MtkRegionTable::HeaderCheck(h, 1, 3, kBlockBytes, host.caller());
  std::vector<u32> table(h.physical_blk_num, 0);
  MtkRegionTable::TableRead(kBlockBytes, h, false, table.data(), host.caller());
  EXPECT_EQ(table, entries);
  EXPECT_EQ(MtkRegionTable::EntryBlock(table[129]), 429u);
  EXPECT_EQ(MtkRegionTable::EntryGroup(table[129]), 1u);
  MtkRegionTable::TableCheck(h, table.data(), 1, 1024, host.caller());
}

TEST(MtkRegionTable, SixteenBitImagesHoldEveryPairExchanged) {
  const u8 bytes[4] = {0x34, 0x12, 0x78, 0x56};
  EXPECT_EQ(MtkRegionTable::WordDecode(bytes, false), 0x56781234u);
  EXPECT_EQ(MtkRegionTable::WordDecode(bytes, true), 0x78563412u);
  u8 header[48];
  for (u32 i = 0; i < 12; ++i) {
    // Each word gets its own multiple, so a field taken from the wrong word shows up: word 5 must
    // read as 6 times the base. The largest, 12 times, still fits 32 bits.
    const u32 v = 0x01020304u * (i + 1);
    // Little-endian word with the bytes of each pair exchanged.
    header[4 * i] = static_cast<u8>(v >> 8);
    header[4 * i + 1] = static_cast<u8>(v);
    header[4 * i + 2] = static_cast<u8>(v >> 24);
    header[4 * i + 3] = static_cast<u8>(v >> 16);
  }
  const auto h = MtkRegionTable::HeaderDecode(header, true);
  EXPECT_EQ(h.leading, 0x01020304u);
  EXPECT_EQ(h.rvd_blk_start_addr, 0x01020304u * 6);
  EXPECT_EQ(h.mapping_table_size, 0x01020304u * 8);
}

TEST(MtkRegionTable, MappingTablePositions) {
  EXPECT_EQ(MtkRegionTable::SlotPos(1), 2u);
  // 498 is 14 short of the 512 passed in, so this position is counted back from the table's end,
  // while the slot above is at 2 from its start.
  EXPECT_EQ(MtkRegionTable::NextSlotPos(512, 1), 498u);
}

TEST(MtkRegionTable, AShortReadIsSizeUnmatch) {
  const u32 header[8] = {1, 1, 4, 2, 0, 2, 0, 512};
  ImageHost host(region_image(header, {1 << 8, 2 << 8, 3 << 8, 4 << 8}));
  // Offset 4 * kBlockBytes is exactly the image's size, so not one header byte can be read.
  const auto e = sim::test::host_error_of([&] { MtkRegionTable::HeaderRead(4 * kBlockBytes, false, host.caller()); });
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->code, 553u);
  EXPECT_EQ(e->message, "Size unmatch.");
  // A table that runs past the image's end.
  MtkRegionTable::Header h;
  // The table begins 48 bytes behind the region offset, here 16 bytes before the image's end, so
  // all 32 bytes of its 8 entries lie beyond it.
  h.physical_blk_num = 8;
  std::vector<u32> table(8);
  const auto t = sim::test::host_error_of(
      [&] { MtkRegionTable::TableRead(4 * kBlockBytes - 16, h, false, table.data(), host.caller()); });
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->message, "Size unmatch.");
}

struct Refusal {
  const char* name;
  u32 header[8];
  std::vector<u32> entries;  // empty: the header is refused
  const char* message;
};

// Found by GoogleTest through the argument's namespace, so it must stay beside Refusal; a failing
// case then prints its name.
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class MtkRegionTableRefuses : public ::testing::TestWithParam<Refusal> {};

TEST_P(MtkRegionTableRefuses, With553NamingTheValue) {
  const Refusal& r = GetParam();
  // The image plays no part here: the header is filled in by hand, and the host only supplies the
  // caller.
  ImageHost host(Bytes(kBlockBytes, 0xFF));
  MtkRegionTable::Header h;
  h.leading = r.header[0];
  h.group_num = r.header[1];
  h.physical_blk_num = r.header[2];
  h.data_blk_num = r.header[3];
  h.rvd_blk_start_addr = r.header[5];
  h.mapping_table_size = r.header[7];
  const auto e = sim::test::host_error_of([&] {
    // A refused header throws here, so TableCheck never gets the null or empty data of a case
    // without entries. With 10 blocks left from block 20, 11 leading blocks are one too many.
    MtkRegionTable::HeaderCheck(h, 20, 10, kBlockBytes, host.caller());
    MtkRegionTable::TableCheck(h, r.entries.data(), 20, 64, host.caller());
  });
  ASSERT_TRUE(e.has_value()) << "nothing refused";
  EXPECT_EQ(e->code, 553u);
  EXPECT_EQ(e->message, r.message);
  EXPECT_EQ(e->file, "BBMgr_Region");
  EXPECT_EQ(e->line, 77);
}

// Entries k = block 30 + k, group k % 2, 12 of them.
std::vector<u32> twelve(u32 bad_k, u32 bad_entry) {
  std::vector<u32> e;
  // With bad_k = 3, entry 3 is replaced and entry 4 remains 34 << 8 | 0. A bad_k of 12 or more
  // would spoil nothing.
  for (u32 k = 0; k < 12; ++k) e.push_back(k == bad_k ? bad_entry : (30 + k) << 8 | k % 2);
  return e;
}

// Each case breaks one rule, often by the smallest step: block 64 on a device of 64 blocks, group
// 2 with GroupNum 2, 13 against 12 entries. The spoiled entries lie where they are checked: entry
// 3 is below the 4 data blocks, entry 11 at or behind reserve start 6.
INSTANTIATE_TEST_SUITE_P(
    Values, MtkRegionTableRefuses,
    ::testing::Values(
        Refusal{"LeadingPastImage", {11, 2, 12, 4, 0, 4, 0, 512}, {}, "Region at block 20: 11 leading blocks run past the image's end."},
        Refusal{"NoLeadingBlock", {0, 2, 0, 0, 0, 0, 0, 512}, {}, "Region at block 20: block table of 0 entries is not inside its 0 leading blocks."},
        Refusal{"TableBeyondLeading",
                {1, 2, 5000, 4, 0, 4, 0, 512},
                {},
                "Region at block 20: block table of 5000 entries is not inside its 1 leading blocks."},
        Refusal{"GroupNumZero", {1, 0, 12, 4, 0, 4, 0, 512}, {}, "Region at block 20: GroupNum 0 is not 1 to 8."},
        Refusal{"GroupNumNine", {1, 9, 12, 4, 0, 4, 0, 512}, {}, "Region at block 20: GroupNum 9 is not 1 to 8."},
        Refusal{"DataPastTable", {1, 2, 12, 13, 0, 4, 0, 512}, {}, "Region at block 20: DataBlknum 13 exceeds PhysicalBlkNum 12."},
        Refusal{"ReservePastTable", {1, 2, 12, 4, 0, 13, 0, 512}, {}, "Region at block 20: RvdBlkStartAddr 13 exceeds PhysicalBlkNum 12."},
        Refusal{"NoCounters", {1, 2, 12, 4, 0, 4, 0, 15}, {}, "Region at block 20: mapping table of 15 bytes has no room for 4 slots and the group counters."},
        Refusal{"SlotsPastM", {1, 2, 12, 9, 0, 9, 0, 16}, {}, "Region at block 20: mapping table of 16 bytes has no room for 9 slots and the group counters."},
        Refusal{"DataBlockBeyondDevice", {1, 2, 12, 4, 0, 4, 0, 512}, twelve(3, 64u << 8), "Region at block 20: block-table entry 3 names block 64 beyond the device."},
        Refusal{"ReserveGroupTooHigh", {1, 2, 12, 4, 0, 6, 0, 512}, twelve(11, 40u << 8 | 2), "Region at block 20: block-table entry 11 has group 2, not below GroupNum 2."}));

TEST(MtkRegionTable, EntriesBetweenDataAndReserveAreNeverTakenAndNotChecked) {
  ImageHost host(Bytes(kBlockBytes, 0xFF));
  MtkRegionTable::Header h;
  h.leading = 1;
  h.group_num = 2;
  h.physical_blk_num = 12;
  h.data_blk_num = 4;
  // Data entries are 0 to 3 and the reserve starts at 6, which leaves entries 4 and 5 in neither
  // range.
  h.rvd_blk_start_addr = 6;
  h.mapping_table_size = 512;
  // All ones means block 0xFFFFFF and group 0xFF, both out of range, so checking entry 5 at all
  // would be refused.
  const auto entries = twelve(5, 0xFFFFFFFFu);
  EXPECT_FALSE(sim::test::host_error_of([&] { MtkRegionTable::TableCheck(h, entries.data(), 20, 64, host.caller()); }));
}

}  // namespace
