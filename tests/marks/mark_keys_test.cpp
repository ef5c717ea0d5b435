// The framework's reading of the bad-block mark keys in the form the partition schemes
// use it: "Special BB Mark Valid" decides whether the offset position is judged, spare
// word 5 only on main areas of 512 bytes, and a mask other than 1 and 2 judges whole words.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "scheme_rig.h"
#include "BBMgr_Skip.h"

namespace {

using fwtest::Geometry;
using fwtest::host_error_of;
using fwtest::make_job;
using fwtest::SchemeRig;

const BB_MARK_KEY_RULE kPartitionRule = {"BBMgr_MarkKeysTest", /*offset_required=*/false, /*valid_key=*/true,
                                         /*fifth_small_only=*/true, /*other_mask_code=*/BB_SPMARK_WORD_GOOD};

// A skip scheme whose table is built by the shared reading of the keys.
class MarkKeysScheme : public BBMgr_Skip {
 public:
  using BBMgr_Skip::BBMgr_Skip;
  std::vector<u16> build(u32 entries) {
    std::vector<u16> table(entries, 0xABCD);
    SpecialBBmarkBuild(table.data(), entries, kPartitionRule, __LINE__);
    return table;
  }
};

struct KeyRow {
  const char* label;
  const Geometry* geometry;
  u32 entries;  // the scheme's table length
  std::optional<u32> valid, offset, masks;
  std::map<u32, u16> marks;
};

void PrintTo(const KeyRow& r, std::ostream* os) { *os << r.label; }

class MarkKeys : public ::testing::TestWithParam<KeyRow> {};

TEST_P(MarkKeys, BuildTheTable) {
  const KeyRow& row = GetParam();
  sim::Job job = make_job(*row.geometry, 1);
  if (row.valid) job.special_features["Special BB Mark Valid"] = *row.valid;
  if (row.offset) job.special_features["Bad Block Marker Offset"] = *row.offset;
  if (row.masks) job.special_features["Bad Block Mark Masks"] = *row.masks;
  SchemeRig rig(job, *row.geometry);
  BadBlockMgr::BB_SCHEME_PARAMS p = rig.params(1, 4);
  BadBlockMgr* s = BadBlockMgr::ConstructScheme<MarkKeysScheme>(&p);
  std::vector<u16> want(row.entries, 0);
  want[row.entries - 1] = 15;
  for (const auto& [entry, code] : row.marks) want[entry] = code;
  const auto e = host_error_of([&] { EXPECT_EQ(static_cast<MarkKeysScheme*>(s)->build(row.entries), want); });
  EXPECT_FALSE(e) << e->text();
  s->DeleteObj();
}

const KeyRow kKeyRows[] = {
    {"x16_small_valid_low_byte", &fwtest::kX16Small, 16, 1, 2, 1, {{0, 3}, {2, 3}, {5, 3}}},
    {"x8_large_no_keys", &fwtest::kSmall2k, 64, std::nullopt, std::nullopt, std::nullopt, {{0, 3}}},
    {"x16_small_valid_high_byte", &fwtest::kX16Small, 64, 1, 3, 2, {{0, 5}, {3, 5}, {5, 5}}},
    {"x8_small_offset_not_valid", &fwtest::kSmall512, 16, 0, 7, std::nullopt, {{0, 3}, {5, 3}}},
    {"x8_small_offset_valid", &fwtest::kSmall512, 16, 1, 7, 2, {{0, 3}, {5, 3}, {7, 3}}},
    {"x16_mid_other_mask_whole_word", &fwtest::kX16Mid, 64, 1, 3, 7, {{0, 1}, {3, 1}}},
    {"x16_large_not_valid_mask_unused", &fwtest::kBuild256, 128, 0, 9, 2, {{0, 1}}},
    // An offset that is not judged is not checked either.
    {"x16_offset_out_of_reach_not_valid", &fwtest::kX16Small, 16, 0, 200, 1, {{0, 1}, {5, 1}}},
};

INSTANTIATE_TEST_SUITE_P(Marks, MarkKeys, ::testing::ValuesIn(kKeyRows),
                         [](const auto& info) { return std::string(info.param.label); });

// A judged offset on the end code would leave the table without an end.
TEST(MarkKeys, JudgedOffsetOnTheEndCodeIsRefused) {
  sim::Job job = make_job(fwtest::kX16Small, 1);
  job.special_features["Special BB Mark Valid"] = 1u;
  job.special_features["Bad Block Marker Offset"] = 6u;
  SchemeRig rig(job, fwtest::kX16Small);
  BadBlockMgr::BB_SCHEME_PARAMS p = rig.params(1, 4);
  BadBlockMgr* s = BadBlockMgr::ConstructScheme<MarkKeysScheme>(&p);
  const auto e = host_error_of([&] { static_cast<MarkKeysScheme*>(s)->build(7); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, 552u);
  EXPECT_EQ(e->file, "BBMgr_MarkKeysTest");
  EXPECT_EQ(e->message, "Bad Block Marker Offset 6 lies outside the special bad block mark table (0 to 5)");
  s->DeleteObj();
}

}  // namespace
