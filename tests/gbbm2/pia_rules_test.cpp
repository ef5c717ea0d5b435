// The rules of the GBBM v2.2 scheme for PIA files (77) and XSR with ADI solution (172): the
// partition list that ends at its first missing key and the XSR table built from it, the
// settings and geometries they refuse, the blocks they put into the host's selection, the
// control blocks of 172 where its image does not end with the reserve, the reserve and the
// map at their limits, 172's bootloader area and its line, and the sector codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "BBMgr_ADI_XSR.h"
#include "GbbmPages.h"
#include "pia_rig.h"
#include "rtos.h"
#include "scheme_rig.h"

namespace {

using namespace piatest;
using gbbm2test::joined;
using gbbm2test::run_of;

// The XSR table as the page that carries it holds it (structure order): its records, or
// what is wrong.
struct XsrRead {
  std::vector<std::array<u32, 4>> entries;
  std::string error;
};

XsrRead read_xsr(const u8* t) {
  XsrRead r;
  if (std::memcmp(t, "XSRPARTI", 8) != 0 || le32(t + 8) != 0x00011000) return {{}, "no XSR header"};
  const u32 count = le32(t + 12);
  if (count > 31) return {{}, "count " + std::to_string(count) + " beyond the table"};
  for (u32 i = 0; i < count; ++i)
    r.entries.push_back({le32(t + 16 + 16 * i), le32(t + 20 + 16 * i), le32(t + 24 + 16 * i), le32(t + 28 + 16 * i)});
  for (u32 i = 16 + 16 * count; i < 512; ++i)
    if (t[i] != 0xFF) return {{}, "bytes after the last record are not erased"};
  return r;
}

// The scheme's XSR page on an 8-bit small-page device: page 2 of control block 4.
XsrRead scheme_xsr(BadBlockMgr& scheme, const PiaSetup& s) {
  BadBlockMgr::DATA_MODE_E mode;
  u8* data[4] = {};
  ImagePageInfo info{};
  scheme.PageDataGet(s.user() + 4, 2, mode, data, info);
  return read_xsr(data[0]);
}

std::vector<std::string> lines_with(const std::vector<std::string>& log, const std::string& part) {
  std::vector<std::string> out;
  for (const std::string& l : log)
    if (l.find(part) != std::string::npos) out.push_back(l);
  return out;
}

// ---- The partition list ----

struct ListCase {
  const char* name;
  u32 id;
  u32 partitions;  // partitions 1 to n with all four keys
  Features extra;  // further keys over theirs
  u32 entries;     // records of the table
  std::vector<std::string> lines;  // the list's event-log lines
  std::string refusal = "";        // the set-up's 553 message
  bool format_key = true;
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

// Partition n: ID 0x100 + n, Attribute 0x200 + n, Start 10n (partition 1 at 0), Length 5 + n.
std::array<u32, 4> partition(u32 n) { return {0x100 + n, 0x200 + n, n == 1 ? 0 : 10 * n, 5 + n}; }

class PartitionList : public ::testing::TestWithParam<ListCase> {};

TEST_P(PartitionList, EndsAtTheFirstMissingKey) {
  const ListCase& c = GetParam();
  PiaSetup s = c.id == 77 ? pia_of(fixtures::kSmall512, 16, 4) : adi_of(fixtures::kSmall512, 16, 40);
  s.partitions.clear();
  for (u32 n = 1; n <= c.partitions; ++n) s.partitions.push_back(partition(n));
  sim::Job job = pia_job(s, {});
  for (const auto& [key, value] : c.extra) job.special_features[key] = value;
  if (!c.format_key) job.special_features.erase("Partition Table Format start size");
  fwtest::SchemeRig rig(job, s.g);
  const auto built = fwtest::host_error_of([&] { rig.build(s.img_blocks, 10); });
  if (!c.refusal.empty()) {
    ASSERT_TRUE(built) << "accepted";
    EXPECT_EQ(built->code, 553u);
    EXPECT_EQ(built->message, c.refusal);
    return;
  }
  ASSERT_FALSE(built) << built->text();
  EXPECT_EQ(lines_with(rig.host().event_log(), "artition info"), c.lines);
  ASSERT_FALSE(rig.power_up());
  // The records: the first partitions of the list, with the values the job gives them.
  std::vector<std::array<u32, 4>> want;
  for (u32 n = 1; n <= c.entries; ++n) {
    std::array<u32, 4> p = partition(n);
    static const char* const kField[4] = {"ID", "Attribute", "Start", "Length"};
    for (int f = 0; f < 4; ++f) {
      const auto it = c.extra.find("Partition " + std::to_string(n) + " " + kField[f]);
      if (it != c.extra.end()) p[static_cast<std::size_t>(f)] = std::get<u32>(it->second);
    }
    want.push_back(p);
  }
  const XsrRead got = scheme_xsr(*rig.scheme(), s);
  EXPECT_EQ(got.error, "");
  EXPECT_EQ(got.entries, want);
}

Features all_of_partition(u32 n) {
  const auto p = partition(n);
  return {{"Partition " + std::to_string(n) + " ID", p[0]},
          {"Partition " + std::to_string(n) + " Attribute", p[1]},
          {"Partition " + std::to_string(n) + " Start", p[2]},
          {"Partition " + std::to_string(n) + " Length", p[3]}};
}

const ListCase kListCases[] = {
    // No partition: an empty table, and the format key is not needed.
    {"pia_none", 77, 0, {}, 0, {"Partition info number is 0 \n"}, "", false},
    {"adi_none", 172, 0, {}, 0, {"Partition info number is 0 \n"}, "", false},
    {"pia_one", 77, 1, {}, 1,
     {"Partition info number is 1 \n",
      "Last partition info = 1, ID =  101, Attribute =  201, Start =    0, m_Length =    6, \n"}},
    // Partition 4 lacks its Attribute: its ID is read and written nowhere.
    {"pia_three_and_an_id", 77, 3, {{"Partition 4 ID", 0x104u}}, 3,
     {"Partition info number is 3 \n",
      "Last partition info = 3, ID =  103, Attribute =  203, Start =   1E, m_Length =    8, \n"}},
    {"adi_thirty", 172, 30, {}, 30,
     {"Partition info number is 30 \n",
      "Last partition info = 30, ID =  11E, Attribute =  21E, Start =  12C, m_Length =   23, \n"}},
    // All 31: no line, the table fills its 512 bytes.
    {"pia_thirty_one", 77, 31, {}, 31, {}},
    {"adi_thirty_one", 172, 31, {}, 31, {}},
    // 77 counts partition 1 and every later one with a Start: a later Start 0 ends the table
    // there; 172 keeps every partition.
    {"pia_later_start_zero", 77, 3, {{"Partition 3 Start", 0u}}, 2,
     {"Partition info number is 3 \n",
      "Last partition info = 3, ID =  103, Attribute =  203, Start =    0, m_Length =    8, \n"}},
    {"adi_later_start_zero", 172, 3, {{"Partition 3 Start", 0u}}, 3,
     {"Partition info number is 3 \n",
      "Last partition info = 3, ID =  103, Attribute =  203, Start =    0, m_Length =    8, \n"}},
    // Partition 1 with a Start: the rule would count a record more than the list holds.
    {"pia_first_start_set", 77, 2, {{"Partition 1 Start", 4u}}, 2,
     {"Partition info number is 2 \n",
      "Last partition info = 2, ID =  102, Attribute =  202, Start =   14, m_Length =    7, \n"}},
    {"pia_thirty_one_first_start_set", 77, 31, {{"Partition 1 Start", 4u}}, 31, {}},
    // A 32nd partition's key: the table holds 31.
    {"pia_thirty_second", 77, 31, {{"Partition 32 Length", 1u}}, 0, {},
     "Partition 32 Length: the partition table holds 31 partitions"},
    {"adi_thirty_second", 172, 31, all_of_partition(32), 0, {}, "Partition 32 ID: the partition table holds 31 partitions"},
};

INSTANTIATE_TEST_SUITE_P(Pia, PartitionList, ::testing::ValuesIn(kListCases),
                         [](const auto& info) { return std::string(info.param.name); });

// "Partition Table Format start size" set: Start and Length in bytes, each divided by a
// block's main bytes and rounded down; read at the power-up, which a missing key ends.
TEST(PartitionFormat, BytesBecomeWholeBlocks) {
  for (u32 id : {77u, 172u}) {
    PiaSetup s = id == 77 ? pia_of(fixtures::kSmall512, 16, 4) : adi_of(fixtures::kSmall512, 16, 40);
    const u32 block = 32 * 512;
    s.partitions = {{1, 2, 0, 2 * block}, {3, 4, 2 * block, 2 * block - 1}, {5, 6, 4 * block - 1, block}};
    s.format = 1;
    {
      fwtest::SchemeRig rig(pia_job(s, {}), s.g);
      rig.build(s.img_blocks, 10);
      ASSERT_FALSE(rig.power_up());
      const std::vector<std::array<u32, 4>> want = {{1, 2, 0, 2}, {3, 4, 2, 1}, {5, 6, 3, 1}};
      EXPECT_EQ(scheme_xsr(*rig.scheme(), s).entries, want) << "scheme " << id;
    }
    sim::Job job = pia_job(s, {});
    job.special_features.erase("Partition Table Format start size");
    fwtest::SchemeRig missing(job, s.g);
    EXPECT_FALSE(fwtest::host_error_of([&] { missing.build(s.img_blocks, 10); })) << "refused at set-up";
    const auto up = fwtest::host_error_of([&] { missing.power_up(); });
    ASSERT_TRUE(up);
    EXPECT_EQ(up->code, 553u);
    EXPECT_EQ(up->message, "Missing parameter: Partition Table Format start size");
  }
}

// ---- Refusals ----

struct RefusalCase {
  const char* name;
  u32 id;
  const Geometry* g;
  std::function<void(PiaSetup&, sim::Job&)> edit;
  u32 code;  // 0: accepted
  std::string message;
  bool at_power_up = false;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

std::function<void(PiaSetup&, sim::Job&)> key(const char* k, u32 v) {
  return [k, v](PiaSetup&, sim::Job& j) { j.special_features[k] = v; };
}
std::function<void(PiaSetup&, sim::Job&)> without(const char* k) {
  return [k](PiaSetup&, sim::Job& j) { j.special_features.erase(k); };
}

class PiaRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(PiaRefusals, RefusedWithItsErrorAtItsMoment) {
  const RefusalCase& c = GetParam();
  PiaSetup s = c.id == 77 ? pia_of(*c.g, 20, 4) : adi_of(*c.g, 20, 40);
  sim::Job job = pia_job(s, {});
  c.edit(s, job);
  job.image.blocks = s.img_blocks;
  fwtest::SchemeRig rig(job, *c.g);
  // No setting takes memory by its size before it is checked: no set-up asks the heap
  // for more than 1 MiB at once.
  rtos::heap_fail_above(1u << 20);
  const auto built = fwtest::host_error_of([&] { rig.build(s.img_blocks, 10); });
  const char* file = c.id == 77 ? "BBMgr_GBBM2_PIA_RFS121" : "BBMgr_ADI_XSR";
  if (c.code == 0 || c.at_power_up) {
    ASSERT_FALSE(built) << "refused at set-up: " << built->text();
    const auto up = fwtest::host_error_of([&] { rig.power_up(); });
    if (c.code == 0) {
      EXPECT_FALSE(up) << up->text();
      return;
    }
    ASSERT_TRUE(up) << "accepted";
    EXPECT_EQ(up->text(), (sim::HostError{c.code, up->line, file, c.message}.text()));
    return;
  }
  ASSERT_TRUE(built) << "accepted at set-up";
  EXPECT_EQ(built->text(), (sim::HostError{c.code, built->line, file, c.message}.text()));
}

const Geometry* const kSmall = &fixtures::kSmall512;

const RefusalCase kRefusals[] = {
    {"pia_no_unlocked_start", 77, kSmall, without("Unlocked area: Start block"), 553,
     "Missing parameter: Unlocked area: Start block"},
    {"pia_no_uba_start", 77, kSmall, without("UBA area: Start block"), 553, "Missing parameter: UBA area: Start block"},
    {"adi_no_boot_size", 172, kSmall, without("BootCode SizeBlock"), 553, "Missing parameter: BootCode SizeBlock"},
    {"adi_no_rba_start", 172, kSmall, without("RBA area: Start block"), 553, "Missing parameter: RBA area: Start block"},
    // A reserve smaller than the six control blocks: the allowed count would wrap.
    {"pia_reserve_5", 77, kSmall, [](PiaSetup& s, sim::Job& j) {
       j.special_features["RBA area: Number of blocks"] = 5u;
       j.special_features["RBA area: Start block"] = s.g.blocks - 5;
     }, 553, "RBA area is smaller than its control blocks."},
    {"adi_reserve_6", 172, kSmall, key("RBA area: Number of blocks", 6), 0, ""},
    // The area checks: 77's as the v2.2 image format's, 172's of its own.
    {"pia_rba_not_at_end", 77, kSmall, key("RBA area: Start block", 107), 553, "RBA area is not at the end of the device"},
    {"pia_unlocked_in_rba", 77, kSmall, key("Unlocked area: Start block", 108), 553,
     "Start of second partition overlaps with RBA area"},
    {"pia_image_short", 77, kSmall, [](PiaSetup& s, sim::Job&) { s.img_blocks = s.uba + s.rba_blocks - 1; }, 553,
     "Image blks fewer than UBA start block plus RBA area blocks"},
    {"adi_image_beyond_device", 172, kSmall, [](PiaSetup& s, sim::Job&) { s.img_blocks = s.g.blocks + 1; }, 553,
     "Image blks exceed device blks"},
    {"adi_rba_beyond_device", 172, kSmall, key("RBA area: Start block", 109), 553, "RBA area exceeds device size."},
    // A reserve larger than the device, refused before the framework sizes its lists by it.
    {"pia_reserve_of_20000000", 77, kSmall, key("RBA area: Number of blocks", 20000000), 553,
     "RBA area exceeds device size."},
    {"adi_reserve_of_20000000", 172, kSmall, key("RBA area: Number of blocks", 20000000), 553,
     "RBA area exceeds device size."},
    {"adi_rba_at_device_end", 172, kSmall, [](PiaSetup& s, sim::Job& j) {
       s.img_blocks = s.g.blocks;
       j.special_features["RBA area: Start block"] = s.g.blocks - 20;
     }, 0, ""},
    {"adi_unlocked_below_8", 172, kSmall, key("Unlocked area: Start block", 7), 553,
     "Start of second partition is below UBA start"},
    {"adi_unlocked_8", 172, kSmall, key("Unlocked area: Start block", 8), 0, ""},
    {"adi_unlocked_in_rba", 172, kSmall, key("Unlocked area: Start block", 40), 553,
     "Start of second partition overlaps with RBA area"},
    {"adi_boot_8", 172, kSmall, key("BootCode SizeBlock", 8), 553, "bootloader block size overlaps with XSR area"},
    {"adi_boot_7", 172, kSmall, key("BootCode SizeBlock", 7), 0, ""},
    // The image must reach the control blocks, image blocks 40 to 45.
    {"adi_image_before_control_blocks", 172, kSmall, [](PiaSetup& s, sim::Job&) { s.img_blocks = 45; }, 553,
     "Image blks (45) do not reach the control blocks at image blocks 40 to 45"},
    {"adi_image_to_the_last_control_block", 172, kSmall, [](PiaSetup& s, sim::Job&) { s.img_blocks = 46; }, 0, ""},
    // Geometries: pages the layouts are not written for.
    {"pia_build_device", 77, &fixtures::kBuild256, [](PiaSetup&, sim::Job&) {}, 552,
     "Control block pages do not fit a page of 4096 main and 128 spare bytes"},
    {"adi_x16_256w", 172, &fixtures::kX16Small, [](PiaSetup&, sim::Job&) {}, 552, "Under development.", true},
};

INSTANTIATE_TEST_SUITE_P(Pia, PiaRefusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The host's selection ----

// With every block out of the host's selections, 77 puts back its control blocks' image
// blocks (those after the user blocks) into both; 172 selects its control blocks (image
// blocks from the reserve's start) for programming and deselects the bootloader area's
// padding and the image blocks beyond the control blocks, the erase selection untouched.
TEST(PiaSelection, TheControlBlocksAndNothingElse) {
  for (u32 id : {77u, 172u}) {
    PiaSetup s = id == 77 ? pia_of(fixtures::kSmall512, 20, 30) : adi_of(fixtures::kSmall512, 20, 40);
    s.img_blocks = id == 77 ? s.img_blocks : s.g.blocks;
    fwtest::SchemeRig rig(pia_job(s, {}), s.g);
    sim::SimHost& host = rig.host();
    for (u32 b = 0; b < s.g.blocks; ++b)
      for (int op : {BLOCK_OP_ERASE, BLOCK_OP_PROGRAM}) host.BlockEnableSet(op, b, id == 172);
    const u32 commits = host.block_enable_commits();
    rig.build(s.img_blocks, 10);
    for (u32 b = 0; b < s.g.blocks; ++b) {
      const bool control = b >= s.user() && b < s.prog();
      const bool program = id == 77 ? control : control || b < s.boot || (b >= 8 && b < s.rba_start);
      EXPECT_EQ(host.BlockEnableGet(BLOCK_OP_PROGRAM, b), program) << "scheme " << id << " block " << b;
      EXPECT_EQ(host.BlockEnableGet(BLOCK_OP_ERASE, b), id == 77 ? control : true) << "scheme " << id << " block " << b;
    }
    EXPECT_EQ(host.block_enable_commits(), commits + 1);
  }
}

// ---- 172's control blocks where the image does not end with the reserve ----

// The control blocks are image blocks RBA start to RBA start + 5 in the translation, the
// page data and the selection alike: with an image of the whole device and a reserve that
// ends before it, or an image that ends inside a reserve at the device's end, the control
// pages reach the control blocks and no XSR block is overwritten.
struct AdiImageCase {
  const char* name;
  u32 rba_start;
  u32 img_blocks;
};

void PrintTo(const AdiImageCase& c, std::ostream* os) { *os << c.name; }

class AdiImage : public ::testing::TestWithParam<AdiImageCase> {};

TEST_P(AdiImage, ControlBlocksWhereTheTranslationPutsThem) {
  const AdiImageCase& c = GetParam();
  PiaSetup s = adi_of(fixtures::kSmall512, 16, c.rba_start);
  s.img_blocks = c.img_blocks;
  const BadSets bad = {{{}, {3, 20, 70}, {c.rba_start + 1, 127}, {9}}};
  PiaJob job(s, bad);
  EXPECT_EQ(job.run(), (std::array<int, 3>{0, 0, 0}));
  EXPECT_TRUE(job.host().socket_fails().empty()) << opstest::fails_text(job.host().socket_fails());
  for (int d = 0; d < 4; ++d) {
    EXPECT_EQ(job.decode(d), "") << "DUT " << d;
    EXPECT_EQ(job.control_pages(d), "") << "DUT " << d;
  }
}

INSTANTIATE_TEST_SUITE_P(Adi, AdiImage,
                         ::testing::Values(AdiImageCase{"whole_device_reserve_inside", 100, 128},
                                           AdiImageCase{"image_ends_inside_the_reserve", 112, 120}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Limits ----

struct LimitCase {
  const char* name;
  u32 id;
  u32 blocks;
  u32 reserve;
  std::function<BadSets(const PiaSetup&)> bad;
  std::array<const char*, 4> fails;  // per socket the line before its failure ("": passes)
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class PiaLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(PiaLimits, SocketsOverALimitFailOnceTheOthersHoldTheirMaps) {
  const LimitCase& c = GetParam();
  const Geometry g = with_blocks(fixtures::kSmall512, c.blocks);
  const PiaSetup s = c.id == 77 ? pia_of(g, c.reserve, 4) : adi_of(g, c.reserve, 40);
  PiaJob job(s, c.bad(s));
  EXPECT_EQ(job.run(), (std::array<int, 3>{0, 0, 0}));
  std::array<std::string, 4> lines;
  for (int d = 0; d < 4; ++d) lines[d] = c.fails[d];
  EXPECT_EQ(gbbm2test::failures_mismatch(job.host(), lines), "");
  for (int d = 0; d < 4; ++d) {
    if (!lines[d].empty()) {
      for (u32 b = 0; b < s.g.blocks; ++b) ASSERT_EQ(opstest::programmed_pages(job.ops().board(), d, b), 0u) << "DUT " << d;
      continue;
    }
    EXPECT_EQ(job.decode(d), "") << "DUT " << d;
  }
}

// A reserve of 20 blocks (14 allowed bad blocks): one short of the allowed count, exactly
// it, one over it, and the allowed count with control-block candidates and other reserve
// blocks among them.
BadSets reserve_sets(const PiaSetup& s) {
  const u32 a = s.allowed();
  const u32 r = s.rba_start;
  return {{joined({9, 10}, run_of(20, a - 3)), joined({9, 10, 11}, run_of(20, a - 3)), joined({9, 10, 11}, run_of(20, a - 2)),
           joined({r, r + 2, r + 7, s.g.blocks - 1, s.g.blocks - 3}, run_of(20, a - 5))}};
}

// Maps at their sector's limit: 127 listed blocks in one sector, 128 fail.
BadSets map_sets(const PiaSetup& s) {
  return {{run_of(20, 127), run_of(20, 128), run_of(20, s.allowed() + 1), joined({9, 10}, run_of(300, 60))}};
}

// The bootloader area: with six blocks of boot code two bad blocks there pass, three fail;
// a socket failed for its count of bad blocks is not failed a second time.
BadSets boot_sets(const PiaSetup& s) {
  return {{{1, 2}, {1, 3, 5}, joined({2, 3, 4}, run_of(20, s.allowed() - 2)), {6, 7, 9}}};
}

const char* const kToMany3 = "To many bad blocks on Skt2, need:16 blocks";

const LimitCase kLimitCases[] = {
    {"pia_reserve", 77, 128, 20, reserve_sets, {"", "", kToMany3, ""}},
    {"adi_reserve", 172, 128, 20, reserve_sets, {"", "", kToMany3, ""}},
    {"pia_map_sector", 77, 1024, 140, map_sets,
     {"", "Map table is too small for 128 blocks on DUT3 \n", "To many bad blocks on Skt2, need:136 blocks", ""}},
    {"adi_map_sector", 172, 1024, 140, map_sets,
     {"", "Map table is too small for 128 blocks on DUT3 \n", "To many bad blocks on Skt2, need:136 blocks", ""}},
    {"adi_boot_area", 172, 128, 20, boot_sets,
     {"", "There are too many bad blocks in BootLoader Area on the device need:2 blocks of padding on DUT3 \n", kToMany3, ""}},
};

INSTANTIATE_TEST_SUITE_P(Pia, PiaLimits, ::testing::ValuesIn(kLimitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// 172 names the function it runs in on the debug channel.
TEST(AdiDebug, TheNotificationNamesItself) {
  const PiaSetup s = adi_of(fixtures::kSmall512, 16, 40);
  fwtest::SchemeRig rig(pia_job(s, {}), s.g);
  rig.build(s.img_blocks, 10);
  rtos::debug_clear();
  ASSERT_FALSE(rig.power_up());
  EXPECT_NE(rtos::debug_output().find("BBMgr_ADI_XSR::BadBlocksReadNotify\n"), std::string::npos) << rtos::debug_output();
  EXPECT_EQ(rtos::debug_output().find("BBMgr_ADI_XSR::Initialize\n"), std::string::npos) << rtos::debug_output();
}

// ---- The sector codes ----

// Each code against the reader's, computed one data bit at a time: erased bytes give FF FF
// FF F0 (77) and FF FF FF (172, both bus widths); one set bit, a pattern and the same data
// on the two bus widths, which 172 packs differently.
TEST(SectorCodes, AgainstTheDefinition) {
  std::vector<Bytes> data(4, Bytes(512, 0xFF));
  data[1][200] = 0xFE;
  u32 x = 0x12345678;
  for (u8& b : data[2]) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<u8>(x);
  }
  for (u32 i = 0; i < 512; ++i) data[3][i] = static_cast<u8>(i < 256 ? 0x00 : 0x81);
  for (const Bytes& d : data) {
    u8 got[4];
    Gbbm::SectorCode(d.data(), Gbbm::GBBM_CODE_PIA4, false, got);
    const auto pia = pia_code(d.data());
    EXPECT_TRUE(std::equal(pia.begin(), pia.end(), got));
    for (bool wide : {false, true}) {
      Gbbm::SectorCode(d.data(), Gbbm::GBBM_CODE_ADI3, wide, got);
      const auto adi = adi_code(d.data(), wide);
      EXPECT_TRUE(std::equal(adi.begin(), adi.end(), got)) << "wide " << wide;
    }
  }
  EXPECT_EQ(pia_code(data[0].data()), (std::array<u8, 4>{0xFF, 0xFF, 0xFF, 0xF0}));
  EXPECT_EQ(pia_code(data[1].data())[3], 0xA0);
  EXPECT_EQ(adi_code(data[0].data(), false), (std::array<u8, 3>{0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(adi_code(data[0].data(), true), (std::array<u8, 3>{0xFF, 0xFF, 0xFF}));
  EXPECT_NE(adi_code(data[2].data(), false), adi_code(data[2].data(), true));
}

}  // namespace
