// Framework services: byte-order conversion, the table-page copy, the required-feature
// lookup, socket numbers, the image-size check and the defaults a plain scheme inherits.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "BadBlockMgr.h"
#include "scheme_rig.h"

namespace {

using fwtest::host_error_of;
using fwtest::kBuild256;
using fwtest::make_job;
using fwtest::SchemeRig;

// Tests call build themselves because the geometry differs between them; until then scheme_ is
// null.
class Services : public ::testing::Test {
 protected:
  void build(const fwtest::Geometry& g, u32 image_blocks = 2) {
    sim::Job job = make_job(g, image_blocks);
    // Identifier 1 selects the skip scheme, which stands in here for a scheme that keeps the base
    // class's services. "Present key" is read by the feature lookup test.
    job.special_features["Bad block handling type"] = 1u;
    job.special_features["Present key"] = 77u;
    rig_ = std::make_unique<SchemeRig>(job, g);
    scheme_ = rig_->build(image_blocks, 5);
  }
  // Owns the rig that built the scheme. scheme_ is a plain pointer into it and must not be used
  // once the rig is replaced or gone.
  std::unique_ptr<SchemeRig> rig_;
  BadBlockMgr* scheme_ = nullptr;
};

struct SwapRow {
  const char* label;
  std::vector<u8> in;
  u8 width;
  bool in_place;
  std::vector<u8> out;     // empty with an error
  const char* error;       // null: none
};

void PrintTo(const SwapRow& r, std::ostream* os) { *os << r.label; }

// Services already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class SwapEndian : public Services, public ::testing::WithParamInterface<SwapRow> {};

TEST_P(SwapEndian, ConvertsOrRefuses) {
  const SwapRow& row = GetParam();
  build(kBuild256);
  std::vector<u8> src = row.in;
  // Filled with a value that no row expects, so a byte the conversion leaves out shows up in the
  // comparison.
  std::vector<u8> dst(src.size(), 0xEE);
  const auto e = host_error_of([&] {
    // The length counts bytes, not units, and a null destination asks for conversion within the
    // source buffer.
    scheme_->BBMgr_SwapEndian(src.data(), static_cast<u32>(src.size()), row.in_place ? nullptr : dst.data(), row.width);
  });
  if (row.error != nullptr) {
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->message, row.error);
    EXPECT_EQ(e->file, "BadBlockMgr");
    return;
  }
  ASSERT_FALSE(e) << e->text();
  EXPECT_EQ(row.in_place ? src : dst, row.out);
  // With a separate destination the source must come through unchanged.
  if (!row.in_place) {
    EXPECT_EQ(src, row.in);
  }
}

// Width 16 swaps each pair and width 32 reverses each group of four, so 1 2 3 4 becomes 2 1 4 3 or
// 4 3 2 1. Width 0 takes the bus width, 16 on this part. A length that is no multiple of the unit
// gives error A; width 24 gives error 2 although its three bytes make a whole unit.
const SwapRow kSwapRows[] = {
    {"w16", {1, 2, 3, 4}, 16, false, {2, 1, 4, 3}, nullptr},
    {"w32", {1, 2, 3, 4}, 32, false, {4, 3, 2, 1}, nullptr},
    {"w8_copies", {1, 2, 3}, 8, false, {1, 2, 3}, nullptr},
    {"w16_in_place", {1, 2, 3, 4}, 16, true, {2, 1, 4, 3}, nullptr},
    {"w32_in_place", {1, 2, 3, 4, 5, 6, 7, 8}, 32, true, {4, 3, 2, 1, 8, 7, 6, 5}, nullptr},
    {"bus_width_of_x16", {1, 2}, 0, false, {2, 1}, nullptr},
    {"w16_odd", {1, 2, 3}, 16, false, {}, "wrong parameters A\n"},
    {"w32_not_four", {1, 2, 3, 4, 5, 6}, 32, false, {}, "wrong parameters A\n"},
    {"w24", {1, 2, 3}, 24, false, {}, "wrong parameters 2\n"},
};

INSTANTIATE_TEST_SUITE_P(Services, SwapEndian, ::testing::ValuesIn(kSwapRows),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(Services, SwapEndianDefaultsAndMissingBuffers) {
  build(kBuild256);
  // Length 0 is the whole page.
  std::vector<u8> page(kBuild256.page_bytes());
  // Each byte holds the low eight bits of its index. The page has 4224 bytes, so the last one is
  // 4223, stored as 127, and after the swap it stands one place earlier.
  for (std::size_t i = 0; i < page.size(); ++i) page[i] = static_cast<u8>(i);
  scheme_->BBMgr_SwapEndian(page.data(), 0, nullptr, 16);
  EXPECT_EQ(page[0], 1);
  EXPECT_EQ(page[1], 0);
  EXPECT_EQ(page[page.size() - 2], static_cast<u8>(page.size() - 1));
  u8 buf[4] = {};
  // The unary plus turns both lambdas into plain function pointers of one type, which the braced
  // list needs. A missing source is refused with or without a destination.
  for (auto call : {+[](BadBlockMgr* s, u8* b) { s->BBMgr_SwapEndian(nullptr, 4, nullptr, 16); },
                    +[](BadBlockMgr* s, u8* b) { s->BBMgr_SwapEndian(nullptr, 4, b, 16); }}) {
    const auto e = host_error_of([&] { call(scheme_, buf); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->message, "wrong parameters 1\n");
  }
}

// The scan buffer holds one 16-bit unit per bus word; a 16-bit copy lays each unit out
// most significant byte first, an 8-bit copy keeps the low bytes.
TEST_F(Services, TableCopyOfScanUnits) {
  build(kBuild256);
  // The units are copied to bytes in the host's own order, as a scan buffer would hold them. On a
  // little-endian host 0x1234 lies as 34 12 and has to come out as 12 34.
  const u16 units[3] = {0x1234, 0x00AB, 0xFFC0};
  u8 src[sizeof units];
  std::memcpy(src, units, sizeof units);
  u8 out[6] = {};
  scheme_->BBTable_Flexmemcpy(out, src, 3, 16);
  EXPECT_EQ(std::vector<u8>(out, out + 6), (std::vector<u8>{0x12, 0x34, 0x00, 0xAB, 0xFF, 0xC0}));
  u8 low[3] = {};
  // The count is in units, so three units fill three bytes here against six above. The high byte
  // is dropped: 0xFFC0 leaves 0xC0.
  scheme_->BBTable_Flexmemcpy(low, src, 3, 8);
  EXPECT_EQ(std::vector<u8>(low, low + 3), (std::vector<u8>{0x34, 0xAB, 0xC0}));
  // Width 0 is the bus width (16 here); count 0 the whole page of words.
  std::vector<u16> page_units(2048 + 64, 0x0102);
  std::vector<u8> page_src(page_units.size() * 2);
  std::memcpy(page_src.data(), page_units.data(), page_src.size());
  // Two bytes longer than the page, so that a copy running too far overwrites the 0xEE checked
  // below. A page is 2112 words or 4224 bytes, which makes index 4224 the first that must stay
  // untouched.
  std::vector<u8> page_out(page_src.size() + 2, 0xEE);
  scheme_->BBTable_Flexmemcpy(page_out.data(), page_src.data(), 0, 0);
  EXPECT_EQ(page_out[0], 0x01);
  EXPECT_EQ(page_out[page_src.size() - 1], 0x02);
  EXPECT_EQ(page_out[page_src.size()], 0xEE);
  const auto e = host_error_of([&] { scheme_->BBTable_Flexmemcpy(out, src, 3, 32); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, 553u);
  EXPECT_EQ(e->message, "BBTable_Flexmemcpy Error\n");
}

TEST_F(Services, TableCopyOnAByteBus) {
  build(fwtest::kSmall512);
  const u16 units[2] = {0x00A5, 0x005A};
  u8 src[sizeof units];
  std::memcpy(src, units, sizeof units);
  u8 out[2] = {};
  // Width 0 again follows the bus, which is 8 bits wide on this geometry, so each unit gives one
  // byte.
  scheme_->BBTable_Flexmemcpy(out, src, 2, 0);
  EXPECT_EQ(out[0], 0xA5);
  EXPECT_EQ(out[1], 0x5A);
}

TEST_F(Services, RequiredFeatureReportsTheCallersPlace) {
  build(kBuild256);
  u32 v = 5;
  scheme_->SFValueGetPrivate("Present key", &v, 10, "BBMgr_Caller");
  EXPECT_EQ(v, 77u);
  v = 5;
  // The line and file in the error are the ones passed in, which lets the message point at the
  // scheme that needed the feature and not at the lookup. On failure the output keeps its earlier
  // value, 5.
  const auto e = host_error_of([&] { scheme_->SFValueGetPrivate("Absent key", &v, 1234, "BBMgr_Caller"); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, 553u);
  EXPECT_EQ(e->message, "Missing parameter: Absent key");
  EXPECT_EQ(e->line, 1234u);
  EXPECT_EQ(e->file, "BBMgr_Caller");
  EXPECT_EQ(v, 5u);
}

// The argument is the index plus one, so the result is 5 minus the argument: index 0 is passed as
// 1 and gives 4, index 3 is passed as 4 and gives 1.
TEST(SocketNumbers, HostNumberIsFiveMinusIndexPlusOne) {
  EXPECT_EQ(BadBlockMgr::SocketNumChange(1), 4u);
  EXPECT_EQ(BadBlockMgr::SocketNumChange(2), 3u);
  EXPECT_EQ(BadBlockMgr::SocketNumChange(4), 1u);
}

struct SizeRow {
  const char* label;
  u32 image_blocks;        // image size = blocks x 270,336 bytes
  u64 max_bytes;
  u32 dev_avail_size;      // 0: no die split
  u32 die_avail_start, die_avail_end, die_image_start, die_image_end;
  const char* message;     // null: passes
};

void PrintTo(const SizeRow& r, std::ostream* os) { *os << r.label; }

class UserDataSize : public ::testing::TestWithParam<SizeRow> {};

// A page of 4224 bytes, spare area included, times 64 pages gives 270,336 bytes; the two-block
// image of the rows is therefore 540,672 bytes.
constexpr u32 kBlockBytes = 4224 * 64;

TEST_P(UserDataSize, ChecksTheImageAgainstTheSpace) {
  const SizeRow& row = GetParam();
  sim::Job job = make_job(kBuild256, row.image_blocks);
  job.special_features["Bad block handling type"] = 1u;
  SchemeRig rig(job, kBuild256);
  // The 16 image blocks given here differ from the row's two. The expected size follows the job's
  // image, so it cannot have been computed from this parameter.
  BadBlockMgr::BB_SCHEME_PARAMS p = rig.params(16, 5);
  p.dev_avail_size = row.dev_avail_size;
  p.die_avail_start = row.die_avail_start;
  p.die_avail_end = row.die_avail_end;
  p.die_image_start = row.die_image_start;
  p.die_image_end = row.die_image_end;
  BadBlockMgr* s = BadBlockMgr::Construct(&p, nullptr);
  u64 size = 0;
  const auto e = host_error_of([&] { size = s->UserDataSizeCheck(row.max_bytes); });
  if (row.message == nullptr) {
    EXPECT_FALSE(e) << e->text();
    EXPECT_EQ(size, static_cast<u64>(row.image_blocks) * kBlockBytes);
  } else {
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 41u);
    EXPECT_EQ(e->message, row.message);
    EXPECT_EQ(e->file, "BadBlockMgr");
  }
  // The object stays valid after the check has raised, so it is given back on both paths.
  s->DeleteObj();
}

// Limits are inclusive. With a die split the whole image is held against dev_avail_size first,
// then the die's image against the die's space, and last against max_bytes. Sizes are end minus
// start: 1100 - 100 leaves 1000 bytes, so an image from 0 to 1001 is one too many. In
// "die_split_fits" max_bytes is 1000, far below the whole image, and still passes because only the
// die's part counts.
const SizeRow kSizeRows[] = {
    {"fits", 2, 2 * kBlockBytes, 0, 0, 0, 0, 0, nullptr},
    {"one_byte_too_big", 2, 2 * kBlockBytes - 1, 0, 0, 0, 0, 0,
     "User data image size exceeds maximum available size (540672 bytes provided, 540671 bytes max)"},
    // A maximum of 4 GiB and more keeps its value: in 32 bits it would wrap below the image.
    {"maximum_above_4_gib", 2, (u64{1} << 32) + 1000, 0, 0, 0, 0, 0, nullptr},
    {"die_split_fits", 2, 1000, 2 * kBlockBytes, 0, 1000, 0, 1000, nullptr},
    {"whole_image_too_big", 2, 1000, 1000, 0, 1000, 0, 1000,
     "Whole user data image size exceeds whole maximum available size on the devic (540672 bytes provided, 1000 "
     "bytes max)"},
    {"die_image_too_big", 2, 5000, 2 * kBlockBytes, 100, 1100, 0, 1001,
     "User data image size for the Die exceeds maximum available size on the Die (1001 bytes provided, 1000 bytes "
     "max)"},
    {"die_space_beyond_scheme", 2, 999, 2 * kBlockBytes, 100, 1100, 0, 1000,
     "User data image size exceeds maximum available size on the Die for the requirement of the BadBlockScheme "
     "(1000 bytes provided, 999 bytes max)"},
};

INSTANTIATE_TEST_SUITE_P(Services, UserDataSize, ::testing::ValuesIn(kSizeRows),
                         [](const auto& info) { return std::string(info.param.label); });

// A scheme that overrides only slots 1 to 3 behaves as a plain scheme.
TEST_F(Services, PlainSchemeDefaults) {
  build(kBuild256);
  BadBlockMgr& s = *scheme_;
  int counts[4] = {};
  u32* lists[4] = {};
  u8 page[8] = {};
  int pages = 0;
  EXPECT_EQ(s.GetBlocksToMarkBad(counts, lists, page, &pages), 2);
  EXPECT_FALSE(s.FillBadBlocksWithZeros());
  EXPECT_FALSE(s.EraseBadBlockBeforeFillWithZeros());
  EXPECT_FALSE(s.HasSpecialBBmark());
  EXPECT_EQ(s.GetSpecialBBmark(), nullptr);
  EXPECT_EQ(s.GetNumBlocksPreProg(), 0u);
  u32 phys[4] = {};
  // The default reports no block with the largest u32 and not with 0, since 0 is a valid block
  // number.
  EXPECT_EQ(s.GetPreProgBlock(0, phys), 0xFFFFFFFFu);
  EXPECT_FALSE(s.BBMDisturbBlankCheck());
  EXPECT_EQ(s.BB_QueryStyle(), BBMARK_DEFAULT);
  EXPECT_EQ(s.BB_InitialHandleBBMark(), 1);
  int pg = 0;
  u16 cd[4] = {}, cm[4] = {};
  EXPECT_EQ(s.BB_MarkQueryPage(0, 0, pg, cd, cm), 0);
  EXPECT_EQ(s.BB_MarkAnalyzePageResult(0, 0, cd), 0xFF00);
  EXPECT_EQ(s.BB_MarkGetNumPages(0), 0);
  int blk = 0;
  EXPECT_EQ(s.BB_TableQueryPage(0, blk, pg), 0);
  // The defaults here and in the two other calls with a null argument answer without needing a
  // buffer.
  EXPECT_EQ(s.BB_TableAnalyzeResult(0, nullptr), 0);
  EXPECT_EQ(s.BB_TableGetNumPages(), 0);
  EXPECT_FALSE(s.BB_GetBadBlockInfo(nullptr));
  EXPECT_EQ(s.QueryExpOnChipECCState(0), 0);
  EXPECT_FALSE(s.NeedBBMStyleErase());
  EXPECT_EQ(s.ErrorBitsAllowedPerSector(0), 0xFFFFFFFFu);
  EXPECT_EQ(s.TotallyErrorBitsAllowedInBlock(0), 0xFFFFFFFFu);
  EXPECT_EQ(s.ReportBackBadBlock(nullptr), 0u);
  EXPECT_EQ(s.GetBadBlockMarkOffset(), 0u);
}

// A factory hands the engine's record to the constructor field by field, in its order, and
// its own mark offset as the fourteenth argument, which GetBadBlockMarkOffset answers.
class PlainScheme : public BadBlockMgr {
 public:
  using BadBlockMgr::BadBlockMgr;
  // The three overrides have trivial bodies and the test never calls them; only the constructor's
  // work is of interest.
  void BlockNumTranslate(u32 blk, u32* phys) override {}
  u32 NumBlocksProgGet() override { return 0; }
  u32 NumBlocksReadGet() override { return 0; }
};

TEST(Factory, PassesTheRecordInOrderAndItsMarkOffset) {
  sim::Job job = make_job(kBuild256, 2);
  SchemeRig rig(job, kBuild256);
  // The values 7, 9 and 11 to 15 are all different, so two constructor arguments passed in the
  // wrong order would show in the fields below.
  BadBlockMgr::BB_SCHEME_PARAMS p = rig.params(7, 9);
  p.die_avail_start = 11;
  p.die_image_start = 12;
  p.die_avail_end = 13;
  p.die_image_end = 14;
  p.dev_avail_size = 15;
  BadBlockMgr* s = BadBlockMgr::ConstructScheme<PlainScheme>(&p, 53);
  EXPECT_EQ(s->m_dev_blocks, 256u);
  EXPECT_EQ(s->m_img_blocks, 7u);
  EXPECT_EQ(s->m_pages_per_blk, 64u);
  EXPECT_EQ(s->m_blk_bad_max, 9u);
  EXPECT_EQ(s->m_page_size, 2048u);
  EXPECT_EQ(s->m_spare_sz_words, 64u);
  EXPECT_EQ(s->m_flashapi_p, &rig.host());
  EXPECT_EQ(s->m_data_width, 16u);
  // Not taken from the record's word counts directly: 2048 main and 64 spare words of two bytes
  // each make 4224.
  EXPECT_EQ(s->m_page_sz_bytes, 4224u);
  EXPECT_EQ(s->m_die_avail_start, 11u);
  EXPECT_EQ(s->m_die_image_start, 12u);
  EXPECT_EQ(s->m_die_avail_end, 13u);
  EXPECT_EQ(s->m_die_image_end, 14u);
  EXPECT_EQ(s->m_dev_avail_size, 15u);
  EXPECT_EQ(s->GetBadBlockMarkOffset(), 53u);
  // Building through the factory does not initialise the scheme; Initialize remains a separate
  // step.
  EXPECT_FALSE(s->m_initialized);
  s->DeleteObj();
}

}  // namespace
