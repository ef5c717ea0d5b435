// The QMP schemes' set-up: the key errors and the refused layouts as one table (each with
// its code, the file it names and its message, and nothing kept after the refusal), and the
// program selection that set-up leaves, for ordered layouts and for the layouts outside that
// form, where no step may wrap or take out a partition's data.
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "qmp_rig.h"
#include "scheme_rig.h"

namespace {

using namespace qmptest;
using fwtest::host_error_of;
using fwtest::SchemeRig;

const std::vector<Part> kBase = {{2, 9, 5}, {12, 17, 4}, {20, 127, 100}};
const std::vector<Part> kSix = {{1, 2, 1}, {3, 4, 1}, {5, 6, 1}, {7, 8, 1}, {9, 11, 2}, {12, 127, 100}};

struct SetUpRow {
  const char* label;
  u32 id;
  std::function<void(Features&)> edit = {};
  const Geometry* geometry = nullptr;  // null: the scheme's
  std::vector<Part> parts = kBase;
  u32 code = 0;  // 0: set-up passes
  const char* file = nullptr;
  const char* message = nullptr;
  u32 data_width = 0;  // 0: the geometry's
  u32 main_words = 0;  // 0: the geometry's
};

void PrintTo(const SetUpRow& r, std::ostream* os) { *os << r.label; }

const auto set = [](const std::string& key, u32 value) { return [=](Features& f) { f[key] = value; }; };
const auto drop = [](const std::string& key) { return [=](Features& f) { f.erase(key); }; };
// The fourth slot of the 16 used, with these keys.
const auto fourth = [](u32 start, u32 end, u32 length) {
  return [=](Features& f) {
    f["QMP Partition 4 Start"] = start;
    f["QMP Partition 4 End"] = end;
    f["QMP Partition 4 Length"] = length;
  };
};
const auto both = [](std::function<void(Features&)> a, std::function<void(Features&)> b) {
  return [=](Features& f) {
    a(f);
    b(f);
  };
};

const SetUpRow kSetUps[] = {
    // Required keys, named by the scheme's file (231's by the Qualcomm scheme's).
    {"missing_end_key", 26, drop("QMP Partition 2 End"), nullptr, kBase, 553, "BBMgr_QualcommMPF",
     "Missing parameter: QMP Partition 2 End"},
    {"unused_slots_need_their_keys", 116, drop("QMP Partition 16 Length"), nullptr, kBase, 553, "BBMgr_GenericMPF",
     "Missing parameter: QMP Partition 16 Length"},
    {"imp_keys", 136, drop("IMP Partition 1 Start"), nullptr, kBase, 553, "BBMgr_InfinionMPF",
     "Missing parameter: IMP Partition 1 Start"},
    {"brcm_names_the_qualcomm_file", 231, drop("QMP Partition 3 Start"), nullptr, kBase, 553, "BBMgr_QualcommMPF",
     "Missing parameter: QMP Partition 3 Start"},
    {"v21_partition_count", 115, drop("QMP Max Partitions"), nullptr, kBase, 553, "BBMgr_QualcommMPF_21",
     "Missing parameter: QMP Max Partitions"},
    {"v21_keys_from_0", 182, drop("QMP Partition 1 Start"), nullptr, kBase, 553, "BBMgr_ZT_V735_04",
     "Missing parameter: QMP Partition 1 Start"},
    {"valid_page_count_from_partition_5", 221, drop("QMP Partition 5 validpagecnt"), nullptr, kSix, 553,
     "BBMgr_PellucorMPF_V2", "Missing parameter: QMP Partition 5 validpagecnt"},
    {"valid_page_count_of_the_last_used", 221, drop("QMP Partition 6 validpagecnt"), nullptr, kSix, 553,
     "BBMgr_PellucorMPF_V2", "Missing parameter: QMP Partition 6 validpagecnt"},
    // End against the device.
    {"end_on_the_device_end", 190, set("QMP Partition 3 End", 128), nullptr, kBase, 553, "BBMgr_PellucorMPF",
     "Partition End Address exceeds device size."},
    {"end_on_the_last_block", 190, set("QMP Partition 3 End", 127)},
    {"remapped_end_on_the_device_end", 86, set("QMP Partition 3 End", 512), nullptr, kBase, 553, "BBMgr_VQ318_Broadcom",
     "Partition End Address exceeds device size."},
    // The generic scheme's Start and Length, after every key was read.
    {"start_beyond_the_device", 116, fourth(129, 0xFFFFFFFFu, 0), nullptr, kBase, 553, "BBMgr_GenericMPF",
     "Partition Start Address is invalid value."},
    {"start_on_the_device_end_without_data", 116, fourth(128, 0xFFFFFFFFu, 0)},
    {"data_beyond_the_device", 116, fourth(120, 0xFFFFFFFFu, 9), nullptr, kBase, 553, "BBMgr_GenericMPF",
     "Partition Length is invalid value."},
    {"start_and_length_past_2_to_the_32", 116, fourth(10, 0xFFFFFFFFu, 0xFFFFFFFFu), nullptr, kBase, 553,
     "BBMgr_GenericMPF", "Partition Length is invalid value."},
    // Data that has no room in its partition would be selected with no block to go to.
    {"length_beyond_the_partition", 26, set("QMP Partition 1 Length", 9), nullptr, kBase, 552, "BBMgr_QualcommMPF",
     "QMP Partition 1 Length 9 does not fit the partition's 8 blocks"},
    {"generic_length_beyond_the_partition", 116, set("QMP Partition 2 Length", 7), nullptr, kBase, 552,
     "BBMgr_GenericMPF", "QMP Partition 2 Length 7 does not fit the partition's 6 blocks"},
    {"imp_length_beyond_the_partition", 136, set("IMP Partition 3 Length", 109), nullptr, kBase, 552,
     "BBMgr_InfinionMPF", "IMP Partition 3 Length 109 does not fit the partition's 108 blocks"},
    {"remapped_length_beyond_the_partition", 86, set("QMP Partition 1 Length", 9), nullptr, kBase, 552,
     "BBMgr_VQ318_Broadcom", "QMP Partition 1 Length 9 does not fit the partition's 8 blocks"},
    {"end_below_start_with_data", 217, both(set("QMP Partition 2 Start", 17), set("QMP Partition 2 End", 12)), nullptr,
     kBase, 552, "BBMgr_Skip_MPF_OMAP", "QMP Partition 2 Length 4 does not fit the partition's 0 blocks"},
    {"end_below_start_without_data",
     217,
     both(both(set("QMP Partition 2 Start", 17), set("QMP Partition 2 End", 12)), set("QMP Partition 2 Length", 0))},
    {"length_of_the_whole_partition", 153, set("QMP Partition 1 Length", 8)},
    // The v2.1 header and partition count.
    {"no_partitions", 115, set("QMP Max Partitions", 0), nullptr, kBase, 553, "BBMgr_QualcommMPF_21",
     "Image Error: Number of Partitions set to 0."},
    {"more_partitions_than_blocks", 182, set("QMP Max Partitions", 129), nullptr, kBase, 552, "BBMgr_ZT_V735_04",
     "QMP Max Partitions 129 exceeds the device's 128 blocks"},
    {"header_not_whole_blocks", 115, set("QMP Data Offset", 16897), nullptr, kBase, 553, "BBMgr_QualcommMPF_21",
     "This algorithm only supports data beginning at a block offset."},
    {"header_beyond_a_reserve", 115, set("QMP Data Offset", 3 * 16896), nullptr, kBase, 552, "BBMgr_QualcommMPF_21",
     "QMP Data Offset of 3 blocks does not fit in front of the QMP Partition 1 Length 4 in the partition's 6 blocks"},
    {"header_of_the_whole_reserve", 115, set("QMP Data Offset", 2 * 16896)},
    // Partition 0 of the block-for-block scheme maps Start to End - 1 only.
    {"block_for_block_partition_without_its_last_block", 182, set("QMP Partition 0 Length", 6), nullptr, kBase, 552,
     "BBMgr_ZT_V735_04",
     "QMP Data Offset of 2 blocks does not fit in front of the QMP Partition 0 Length 6 in the partition's 7 blocks"},
    {"header_and_data_fill_the_partition", 115, set("QMP Partition 0 Length", 7)},
    // Mark positions inside the mark table and the spare area.
    {"mark_offset_beyond_the_spare_words", 26, both(set("Special BB Mark Valid", 1), set("Bad Block Marker Offset", 8)),
     nullptr, kBase, 552, "BBMgr_QualcommMPF",
     "Bad Block Marker Offset 8 lies outside the special bad block mark table (0 to 7)"},
    {"mark_offset_on_the_end_code", 190, both(set("Special BB Mark Valid", 1), set("Bad Block Marker Offset", 63)),
     &fixtures::kBuild256, kBase, 552, "BBMgr_PellucorMPF",
     "Bad Block Marker Offset 63 lies outside the special bad block mark table (0 to 62)"},
    {"mark_offset_not_valid_is_not_read", 26, set("Bad Block Marker Offset", 200)},
    {"mark_position_beyond_the_x8_spare", 115, set("BB Mark position", 16), nullptr, kBase, 552, "BBMgr_QualcommMPF_21",
     "BB Mark position 16 lies outside the special bad block mark table (spare words 0 to 15)"},
    {"mark_position_in_spare_bytes_on_x16", 115, set("BB Mark position", 15), &fixtures::kX16Small},
    {"mark_position_in_spare_words_on_x16", 182, set("BB Mark position", 8), nullptr, kBase, 552, "BBMgr_ZT_V735_04",
     "BB Mark position 8 lies outside the special bad block mark table (spare words 0 to 7)"},
    {"mark_position_past_the_table", 115, set("BB Mark position", 126), &fixtures::kBuild256, kBase, 552,
     "BBMgr_QualcommMPF_21", "BB Mark position 126 lies outside the special bad block mark table (spare words 0 to 62)"},
    {"fixed_mark_beyond_a_16_byte_spare_area", 129, {}, &fixtures::kSmall512, kBase, 552,
     "BBMgr_NFC_ECC_Multiple_Partition", "Special bad block mark position 53 lies outside the spare area (16 bus words)"},
    {"fixed_mark_on_x16", 129, {}, &fixtures::kX16Small},
    // The remapped numbering of a device below 128 MiB lies off the device.
    {"remapped_blocks_off_the_device", 86, {}, &fixtures::kBuild256, kBase, 552, "BBMgr_VQ318_Broadcom",
     "QMP Partition 1 Start 2: remapped blocks 2 to 9 do not all lie on the device"},
    // Bus widths that have no codes.
    {"generic_32_bit_bus", 116, {}, nullptr, kBase, 553, "BBMgr_GenericMPF", "device data width specified niether 16 nor 8!?",
     32},
    {"nfc_32_bit_bus_refused_when_built", 129, {}, nullptr, kBase, 553, "BBMgr_NFC_ECC_Multiple_Partition",
     "device data width specified niether 16 nor 8!?", 32},
    {"v21_32_bit_bus", 115, set("QMP Data Offset", 0), nullptr, kBase, 553, "BBMgr_QualcommMPF_21",
     "device data width specified niether 16 nor 8!?", 32},
    // Tables by the main area's size know 512, 2048 and 4096 bytes only.
    {"spare_bytes_table_of_a_1024_byte_main_area", 26, {}, &fixtures::kSmall512, kBase, 552, "BBMgr_QualcommMPF",
     "No special bad block mark table for a main area of 1024 bytes", 0, 1024},
    {"omap_table_of_a_1024_byte_main_area", 217, {}, &fixtures::kSmall512, kBase, 552, "BBMgr_Skip_MPF_OMAP",
     "No special bad block mark table for a main area of 1024 bytes", 0, 1024},
    {"fixed_64_entries_on_any_main_area", 190, {}, &fixtures::kSmall512, kBase, 0, nullptr, nullptr, 0, 1024},
};

class SetUp : public ::testing::TestWithParam<SetUpRow> {};

// Set-up refuses the row's keys or geometry with its error, or accepts them; a refused
// object still gives back everything it took, and a constructor that refuses keeps nothing.
TEST_P(SetUp, RefusesOrAccepts) {
  const SetUpRow& row = GetParam();
  QmpScheme s = scheme(row.id);
  if (row.geometry != nullptr) s.g = row.geometry;
  sim::Job job = scheme_job(s, row.parts, 4);
  if (row.id == 221) {
    job.special_features["QMP Partition 5 validpagecnt"] = 40u;
    job.special_features["QMP Partition 6 validpagecnt"] = 6343u;
  }
  if (row.edit) row.edit(job.special_features);
  SchemeRig rig(job, *s.g);
  void* const pool = fwtest::pool_top();
  const std::size_t heap = rtos::heap_blocks_in_use();
  BadBlockMgr::BB_SCHEME_PARAMS p = rig.params(s.g->blocks, 20);
  if (row.data_width != 0) {
    p.data_width = static_cast<u8>(row.data_width);
    p.page_size = p.page_size * s.g->bus_width / row.data_width;
    p.spare_sz_words = p.spare_sz_words * s.g->bus_width / row.data_width;
  }
  if (row.main_words != 0) p.page_size = row.main_words;
  BadBlockMgr* m = nullptr;
  const auto e = host_error_of([&] {
    m = BadBlockMgr::Construct(&p, nullptr);
    m->Initialize();
  });
  if (row.code == 0) {
    EXPECT_FALSE(e) << e->text();
  } else {
    ASSERT_TRUE(e) << "set-up passed";
    EXPECT_EQ(e->code, row.code);
    EXPECT_EQ(e->file, row.file);
    EXPECT_EQ(e->message, row.message);
  }
  if (m != nullptr) m->DeleteObj();
  EXPECT_EQ(fwtest::pool_top(), pool);
  EXPECT_EQ(rig.host().leak_report(), "");
  EXPECT_EQ(rtos::heap_blocks_in_use(), heap);
}

INSTANTIATE_TEST_SUITE_P(Qmp, SetUp, ::testing::ValuesIn(kSetUps), [](const auto& info) { return std::string(info.param.label); });

// The valid-page counts are read for the used partitions from the fifth on, counted from
// partition 1 up to the first unused one, in ascending order.
TEST(SetUp, ValidPageCountsOfTheLeadingUsedPartitionsFromTheFifth) {
  struct Layout {
    std::vector<Part> parts;
    std::vector<u32> read;  // partitions whose count is read
  };
  const Layout layouts[] = {
      {{{1, 2, 1}, {3, 4, 1}, {5, 6, 1}, {7, 8, 1}}, {}},
      {kSix, {5, 6}},
      {{{1, 2, 1}, {3, 4, 1}, {5, 6, 1}, {7, 8, 1}, {9, 10, 1}, {kUnused, 0, 0}, {12, 20, 2}}, {5}},
  };
  for (const Layout& l : layouts) {
    sim::Job job = scheme_job(scheme(221), l.parts, 4);
    for (u32 n = 5; n <= 7; ++n) job.special_features["QMP Partition " + std::to_string(n) + " validpagecnt"] = 10u;
    SchemeRig rig(job, *scheme(221).g);
    ASSERT_NE(rig.build(128, 20), nullptr);
    for (u32 n = 5; n <= 7; ++n) {
      const bool want = std::find(l.read.begin(), l.read.end(), n) != l.read.end();
      EXPECT_EQ(rig.host().feature_read("QMP Partition " + std::to_string(n) + " validpagecnt"), want)
          << l.parts.size() << " partitions, partition " << n;
    }
  }
}

// ---- The program selection ----

struct Range {
  u32 begin;
  u32 end;  // one past
};

struct SelectionRow {
  const char* label;
  u32 id;
  std::vector<Part> parts;
  std::vector<Range> selected;  // every other block of the device leaves the selection
  u32 commits;                  // FlashProgAPI::BlockEnableCommit calls
  const Geometry* geometry = &fixtures::kBuild256;
};

void PrintTo(const SelectionRow& r, std::ostream* os) { *os << r.label; }

std::vector<Part> sixteen() {
  std::vector<Part> parts;
  for (u32 k = 0; k < 16; ++k) parts.push_back({10 * k, 10 * k + 9, 8});
  return parts;
}

std::vector<Range> sixteen_data() {
  std::vector<Range> r;
  for (u32 k = 0; k < 16; ++k) r.push_back({10 * k, 10 * k + 8});
  return r;
}

const std::vector<Part> kTwo = {{0, 99, 90}, {100, 199, 95}};
const std::vector<Part> kUnusedFirst = {{kUnused, 0, 3}, {10, 20, 5}};
const std::vector<Part> kUnusedBetween = {{0, 9, 8}, {kUnused, 0, 0}, {20, 29, 8}};
const std::vector<Part> kReversed = {{50, 59, 5}, {10, 19, 5}};
const std::vector<Part> kEmptyFirst = {{5, 9, 0}, {20, 29, 5}};

const SelectionRow kSelections[] = {
    // Two ordered partitions: their reserves and everything behind leave the selection.
    {"two_partitions_gap_scheme", 26, kTwo, {{0, 90}, {100, 195}}, 16},
    {"two_partitions_without_commits", 105, kTwo, {{0, 90}, {100, 195}}, 0},
    {"two_partitions_generic", 116, kTwo, {{0, 90}, {100, 195}}, 0},
    {"two_partitions_remapped", 86, kTwo, {{0, 90}, {100, 195}}, 16, &fixtures::kBuild512},
    // All sixteen slots used, the last data ending before the device's end: the tail leaves
    // the selection in every scheme (the reserve walk of the last partition may leave the
    // device).
    {"sixteen_gap_scheme", 190, sixteen(), sixteen_data(), 16},
    {"sixteen_without_commits", 105, sixteen(), sixteen_data(), 0},
    {"sixteen_imp", 136, sixteen(), sixteen_data(), 16},
    // Layouts outside the ordered form: no step wraps, no partition's data leaves the
    // selection, a step beside an unused slot takes nothing out.
    {"unused_first_slot", 26, kUnusedFirst, {{0, 15}}, 16},
    {"unused_first_slot_generic", 116, kUnusedFirst, {{10, 15}}, 0},
    {"unused_slot_between", 217, kUnusedBetween, {{0, 28}}, 16},
    {"unused_slot_between_generic", 114, kUnusedBetween, {{0, 8}, {20, 28}}, 0},
    {"partitions_in_reverse", 153, kReversed, {{10, 15}, {50, 55}}, 16},
    {"partitions_in_reverse_generic", 116, kReversed, {{10, 15}, {50, 55}}, 0},
    {"first_partition_without_data", 221, kEmptyFirst, {{20, 25}}, 16},
};

class Selection : public ::testing::TestWithParam<SelectionRow> {};

TEST_P(Selection, OnlyTheRowsBlocksStaySelected) {
  const SelectionRow& row = GetParam();
  QmpScheme s = scheme(row.id);
  s.g = row.geometry;
  SchemeRig rig(scheme_job(s, row.parts, 4), *s.g);
  ASSERT_NE(rig.build(s.g->blocks, 20), nullptr);
  sim::SimHost& host = rig.host();
  for (u32 b = 0; b < s.g->blocks; ++b) {
    const bool want = std::any_of(row.selected.begin(), row.selected.end(), [&](const Range& r) { return b >= r.begin && b < r.end; });
    EXPECT_EQ(host.BlockEnableGet(BLOCK_OP_PROGRAM, b), want) << "block " << b;
  }
  // No block at or beyond the device was named.
  for (u32 b : {s.g->blocks, s.g->blocks + 1, 0xFFFFFFFEu, 0xFFFFFFFFu}) EXPECT_TRUE(host.BlockEnableGet(BLOCK_OP_PROGRAM, b)) << b;
  EXPECT_EQ(host.block_enable_commits(), row.commits);
}

INSTANTIATE_TEST_SUITE_P(Qmp, Selection, ::testing::ValuesIn(kSelections),
                         [](const auto& info) { return std::string(info.param.label); });

// The v2.1 schemes keep the data windows of used partitions only (behind the header's
// blocks): an unused slot's Length keys select nothing.
TEST(Selection, V21KeepsTheDataWindowsOfUsedPartitionsBehindTheHeader) {
  for (const u32 id : {115u, 182u}) {
    const QmpScheme& s = scheme(id);  // x8-512 with one header block, x16-512 with two
    SchemeRig rig(scheme_job(s, {{3, 10, 5}, {kUnused, 0, 7}, {12, 17, 4}}, 4), *s.g);
    ASSERT_NE(rig.build(s.g->blocks, 20), nullptr);
    const u32 dob = s.header_blocks;
    for (u32 b = 0; b < s.g->blocks; ++b) {
      const bool want = (b >= 3 + dob && b < 8 + dob) || (b >= 12 + dob && b < 16 + dob);
      EXPECT_EQ(rig.host().BlockEnableGet(BLOCK_OP_PROGRAM, b), want) << "scheme " << id << " block " << b;
    }
    EXPECT_EQ(rig.host().block_enable_commits(), 1u);
  }
}

}  // namespace
