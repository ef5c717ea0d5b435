// ICERA (152, 240): the worked examples of the checksum and both sector codes; every
// socket's header and bitmap pages read back from its devices as the boot loader reads them
// (on 8-bit and 16-bit devices, with both byte orders), the image on the blocks the layout
// gives; a bad header copy left out; the read-back of the bitmaps at the next power-up and
// its fallback on a spoilt check byte; the failing limits and the set-up refusals as tables.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "BadBlockMgr.h"
#include "IceraSectorCodes.h"
#include "fs_job.h"
#include "icera_device.h"
#include "scheme_rig.h"
#include "stdnand.h"

namespace {

using fstest::BadSets;
using fstest::Geometry;
using opstest::OpsRig;

// ---- the codes ----

TEST(IceraCodes, WorkedExamples) {
  const std::vector<u8> zeros(56, 0);
  EXPECT_EQ(IceraCodes::CalculateChecksumI4(zeros.data(), 16), 0xFFFFFFFFu);
  const u8 one[4] = {1, 2, 3, 4};
  EXPECT_EQ(IceraCodes::CalculateChecksumI4(one, 4), 0xFFFFFEFCu);
  const u8 two[8] = {0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0};
  EXPECT_EQ(IceraCodes::CalculateChecksumI4(two, 8), 0xFFFF0000u);

  std::vector<u8> chunk(528, 0xFF);
  EXPECT_EQ(IceraCodes::mphalnand_ECCCalculate(chunk.data(), 528), 0x0000);
  EXPECT_EQ(IceraCodes::CalculateParity(chunk.data(), 528), 0x0C77F89E481FF8ull);  // F8 1F 48 9E F8 77 0C 00
  EXPECT_EQ(IceraCodes::CalculateParity(chunk.data(), 520), 0x054C0A123D1FB5ull);  // B5 1F 3D 12 0A 4C 05 00
  std::fill(chunk.begin(), chunk.end(), u8{0});
  EXPECT_EQ(IceraCodes::CalculateParity(chunk.data(), 528), 0u);
  chunk[0] = 0x01;
  EXPECT_EQ(IceraCodes::mphalnand_ECCCalculate(chunk.data(), 528), 0x000D);
  chunk[0] = 0;
  chunk[527] = 0x80;
  EXPECT_EQ(IceraCodes::mphalnand_ECCCalculate(chunk.data(), 528), 0x20F3);
}

// Both codes against the encoders written here from their definitions, on random chunks.
TEST(IceraCodes, AgreeWithTheDefinitions) {
  std::mt19937 rng(5);
  for (int round = 0; round < 50; ++round) {
    std::vector<u8> chunk(528);
    for (u8& b : chunk) b = static_cast<u8>(rng());
    ASSERT_EQ(IceraCodes::mphalnand_ECCCalculate(chunk.data(), 528), icera::code16(chunk.data(), 528));
    ASSERT_EQ(IceraCodes::CalculateParity(chunk.data(), 528), icera::code4(chunk.data(), 528));
    ASSERT_EQ(IceraCodes::CalculateParity(chunk.data(), 520), icera::code4(chunk.data(), 520));
    ASSERT_EQ(IceraCodes::CalculateChecksumI4(chunk.data(), 56), icera::checksum(chunk.data(), 56));
  }
}

// ---- jobs ----

struct Scheme {
  u32 id;
  icera::Code code;
};
const Scheme kSchemes[] = {{152, icera::Code::bits16}, {240, icera::Code::bits4}};

struct DeviceRow {
  const char* name;
  const Geometry* g;
  bool byte_swap;
  opstest::Mode mode;
  Scheme scheme;
};

void PrintTo(const DeviceRow& r, std::ostream* os) { *os << r.name; }

const DeviceRow kDeviceRows[] = {
    {"id152_x8_2048_sm", &fixtures::kSmall2k, false, opstest::Mode::sm, kSchemes[0]},
    {"id152_x16_2048_swapped_cpu", &fixtures::kX16Mid, true, opstest::Mode::cpu, kSchemes[0]},
    {"id152_x8_512_cpu", &fixtures::kSmall512, false, opstest::Mode::cpu, kSchemes[0]},
    {"id240_x8_2048_cpu", &fixtures::kSmall2k, false, opstest::Mode::cpu, kSchemes[1]},
    {"id240_x16_2048_sm", &fixtures::kX16Mid, false, opstest::Mode::sm, kSchemes[1]},
    {"id240_build_4096_swapped_sm", &fixtures::kBuild256, true, opstest::Mode::sm, kSchemes[1]},
};

constexpr u32 kImage = 24;

// Defaults (four headers, four boot copies of one block, file system from block 16): socket
// 0 without bad blocks, 1 with bad block 10 and one in the file system, 2 with a bad boot
// block, 3 with a bad block in each area but the header.
const BadSets kBad = {{{}, {10, 17}, {5}, {6, 13, 20}}};

// A page as the target reads it from a device, with or without the job's byte swap: the
// pages are generated so that the target reads the same words either way.
icera::Bytes target_page(const sim::Board& board, const Geometry& g, int dut, u32 block, u32 page) {
  const auto raw = board.socket(dut)->device_page(block, page);
  return icera::target_order(g, {raw.begin(), raw.end()});
}

class IceraDevices : public ::testing::TestWithParam<DeviceRow> {};

// Every socket: each header copy names the device, its copy number and where the boot copies
// landed (blocks 4-7 without bad blocks), with its checksum and check bytes; each bitmap
// marks exactly the socket's bad blocks (block 10 as bit 2 of byte 1); every image page lies
// on the block the layout gives, and the read gives the image back.
TEST_P(IceraDevices, HeadersBitmapsAndImage) {
  const DeviceRow& row = GetParam();
  const Geometry& g = *row.g;
  OpsRig r(fstest::scheme_job(row.scheme.id, g, kImage, kBad, row.byte_swap, row.mode), kImage);
  r.power_up();
  ASSERT_EQ(r.host().failed_duts(), 0);
  ASSERT_EQ(r.erase(), 0);
  ASSERT_EQ(r.program(), 0);
  ASSERT_EQ(r.verify(), 0);
  const icera::Layout l = icera::layout({}, kImage, g.blocks, 80);
  for (int d = 0; d < 4; ++d) {
    const std::vector<u32>& bad = kBad[static_cast<std::size_t>(d)];
    std::array<u32, 5> boot{};
    for (u32 k = 0; k < 4; ++k) boot[k] = icera::home(l, bad, 4 + k);
    boot[4] = boot[3];
    if (d == 0) {
      EXPECT_EQ(boot, (std::array<u32, 5>{4, 5, 6, 7, 7}));
    }
    for (u32 a = 0; a < 4; ++a) {
      EXPECT_EQ(icera::read_header(g, row.scheme.code, target_page(r.board(), g, d, a, 0), a, boot), "")
          << "DUT " << d << " copy " << a;
      const icera::Bytes bitmap = target_page(r.board(), g, d, a, 1);
      EXPECT_EQ(icera::read_bitmap(g, row.scheme.code, bitmap, bad), "") << "DUT " << d << " copy " << a;
      EXPECT_EQ(bitmap[1], d == 1 ? 0x04 : d == 3 ? 0x20 : 0x00);
    }
    std::vector<u32> map;
    for (u32 b = 0; b < kImage; ++b) map.push_back(icera::home(l, bad, b));
    const auto page_of = [&](u32 block, u32 page) {
      if (block < 4 && page < 2) {
        const auto raw = r.board().socket(d)->device_page(block, page);
        return std::vector<u8>(raw.begin(), raw.end());
      }
      return fstest::device_image_page(r, g, row.byte_swap, block, page);
    };
    // Image blocks 8-15 are the boot reserve: out of the selection, on no block.
    std::vector<u32> homes(map.begin(), map.begin() + 8);
    homes.insert(homes.end(), map.begin() + 16, map.end());
    EXPECT_EQ(sim::test::device_mismatch(r.board(), d, page_of, map, 0, 8), "");
    EXPECT_EQ(sim::test::device_mismatch(r.board(), d, page_of, map, 16, kImage - 16), "");
    EXPECT_EQ(fstest::programmed_outside(r.board(), d, g.blocks, homes), "");
  }
  std::vector<u8> back;
  ASSERT_EQ(r.read(back, 3), 0);
  const u64 block_bytes = static_cast<u64>(g.pages_per_block) * g.page_bytes();
  for (u32 b = 16; b < kImage; ++b) {
    const std::vector<u8> want = fstest::device_image_page(r, g, false, b, 3);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), back.begin() + static_cast<std::ptrdiff_t>(b * block_bytes + 3 * g.page_bytes())))
        << "image block " << b;
  }
  r.power_down();
}

INSTANTIATE_TEST_SUITE_P(Rows, IceraDevices, ::testing::ValuesIn(kDeviceRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The lists a scheme holds after a power-up, per socket.
std::array<std::vector<u32>, 4> scheme_lists(OpsRig& r) {
  BadBlockMgr& s = *static_cast<StdNand*>(r.rig().algorithm())->Scheme();
  std::array<std::vector<u32>, 4> out;
  for (int d = 0; d < 4; ++d)
    for (u32 i = 0; i < s.m_bad_blk_listed[d]; ++i) out[static_cast<std::size_t>(d)].push_back(s.m_bad_blk_table_p[d][i].blk_num);
  return out;
}

struct ReadBackRow {
  const char* name;
  const Geometry* g;
  bool byte_swap;
  Scheme scheme;
  u32 detection;  // "bad block detection" at the second power-up
  bool spoilt;    // a check byte of header copy 1's bitmap on socket 2 reads wrong
};

void PrintTo(const ReadBackRow& r, std::ostream* os) { *os << r.name; }

const ReadBackRow kReadBackRows[] = {
    {"id152_x8_2048_table", &fixtures::kSmall2k, false, kSchemes[0], 1, false},
    {"id152_x16_2048_table", &fixtures::kX16Mid, false, kSchemes[0], 1, false},
    {"id240_x16_2048_swapped_table", &fixtures::kX16Mid, true, kSchemes[1], 1, false},
    {"id240_x8_512_table", &fixtures::kSmall512, false, kSchemes[1], 2, false},
    {"id152_x16_2048_spoilt_fallback", &fixtures::kX16Mid, false, kSchemes[0], 2, true},
    {"id240_x8_2048_spoilt_fallback", &fixtures::kSmall2k, false, kSchemes[1], 2, true},
    {"id240_x8_2048_spoilt_fails", &fixtures::kSmall2k, false, kSchemes[1], 1, true},
};

class IceraReadBack : public ::testing::TestWithParam<ReadBackRow> {};

// Programmed devices powered up again with "bad block detection": the bitmaps give the same
// lists as the marks did (on a 16-bit device the bitmap's bits are read from the bytes they
// were written to: block b is not taken for b ^ 8). A spoilt check byte stops the read-back:
// from 2 on the engine falls back to the marks (the same lists), below it the power-up fails.
// The bad blocks of socket 1 and 3 lie in neighbouring bytes of the bitmap.
TEST_P(IceraReadBack, SameListsAtTheNextPowerUp) {
  const ReadBackRow& row = GetParam();
  const Geometry& g = *row.g;
  const BadSets bad = {{{}, {9, 17, 26}, {5, 40}, {6, 13, 20}}};
  sim::Job job = fstest::scheme_job(row.scheme.id, g, kImage, bad, row.byte_swap);
  if (row.spoilt) job.socket(2).faults.read_bit_flips.push_back({1, 1, g.main_bytes + 8, 0x10});
  OpsRig r(job, kImage);
  r.power_up();
  ASSERT_EQ(r.host().failed_duts(), 0);
  const auto first = scheme_lists(r);
  ASSERT_EQ(r.erase(), 0);
  ASSERT_EQ(r.program(), 0);
  r.power_down();
  r.host().set_special_feature("bad block detection", row.detection);
  const auto e = sim::test::host_error_of([&] { r.power_up(); });
  EXPECT_EQ(r.rig().event_log_contains("BB_TableAnalyzeResult ECC mismatch!\n"), row.spoilt);
  if (row.spoilt && row.detection < 2) {
    EXPECT_TRUE(e || r.host().failed_duts() == 0x0F);
    return;
  }
  ASSERT_FALSE(e) << e->text();
  EXPECT_EQ(r.rig().event_log_contains("Use BBMARK_DEFAULT BB mark style As error met"), row.spoilt);
  EXPECT_EQ(r.host().failed_duts(), 0);
  EXPECT_EQ(scheme_lists(r), first);
  EXPECT_EQ(first[1], (std::vector<u32>{9, 17, 26}));
  r.power_down();
}

INSTANTIATE_TEST_SUITE_P(Rows, IceraReadBack, ::testing::ValuesIn(kReadBackRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A bad header copy with one allowed: left out on that socket (not programmed, not blank
// checked), the other copies written there; the other sockets get all four.
TEST(IceraHeaders, BadCopyLeftOutWhereAllowed) {
  const Geometry& g = fixtures::kSmall2k;
  sim::Job job = fstest::scheme_job(152, g, kImage, {{{2}, {}, {}, {}}});
  job.special_features["ICERA: Max BB in Header Area"] = 1u;
  OpsRig r(job, kImage);
  r.power_up();
  ASSERT_EQ(r.host().failed_duts(), 0);
  ASSERT_EQ(r.blank_check(), 0);
  ASSERT_EQ(r.erase(), 0);
  ASSERT_EQ(r.program(), 0);
  ASSERT_EQ(r.verify(), 0);
  const icera::Layout l = icera::layout({}, kImage, g.blocks, 80);
  for (int d = 0; d < 4; ++d) {
    for (u32 a = 0; a < 4; ++a) {
      if (d == 0 && a == 2) {
        EXPECT_EQ(sim::test::programmed_pages(r.board(), d, 2), 0u);
        continue;
      }
      const std::array<u32, 5> boot{4, 5, 6, 7, 7};
      EXPECT_EQ(icera::read_header(g, icera::Code::bits16, target_page(r.board(), g, d, a, 0), a, boot), "");
      EXPECT_EQ(icera::read_bitmap(g, icera::Code::bits16, target_page(r.board(), g, d, a, 1),
                                   d == 0 ? std::vector<u32>{2} : std::vector<u32>{}),
                "");
    }
  }
  (void)l;
  r.power_down();
}

// ---- failing limits ----

struct LimitRow {
  const char* name;
  std::vector<u32> bad;  // socket 1's
  const char* line;      // "" the socket passes
};

void PrintTo(const LimitRow& r, std::ostream* os) { *os << r.name; }

// Two partitions: 16-19 with a reserve of 2 (to 22), and 22 to the end of the image with 9.
const LimitRow kLimitRows[] = {
    {"header", {3}, "There are too many bad blocks(1) within header copy area on DUT3, only #0 BB allowed\n"},
    {"boot_area_full", {4, 5, 6, 7, 8, 9, 10, 11}, ""},
    {"boot_area", {4, 5, 6, 7, 8, 9, 10, 11, 15},
     "There are too many bad blocks(9) within boot code copy area on DUT3, only #8 BB allowed\n"},
    {"partition0_reserve", {16, 21}, ""},
    {"partition0", {16, 19, 21}, "There are too many bad blocks(3) within FS partition(0) on DUT3, only #2 BB allowed\n"},
    {"header_first", {2, 16, 19, 21},
     "There are too many bad blocks(1) within header copy area on DUT3, only #0 BB allowed\n"},
};

class IceraLimits : public ::testing::TestWithParam<LimitRow> {};

TEST_P(IceraLimits, FailTheSocketWithTheFirstLine) {
  const LimitRow& row = GetParam();
  const Geometry& g = fixtures::kSmall2k;
  sim::Job job = fstest::scheme_job(240, g, kImage, {{{}, row.bad, {}, {}}});
  job.special_features["ICERA: Filesystem 1st Partition Blocks"] = 4u;
  job.special_features["ICERA: Filesystem 2nd Partition Start Block"] = 22u;
  fwtest::SchemeRig rig(job, g);
  rig.build(kImage, 9);
  EXPECT_FALSE(rig.power_up());
  const bool fails = row.line[0] != '\0';
  EXPECT_EQ(rig.host().failed_duts(), fails ? 0x2 : 0x0);
  if (fails) {
    ASSERT_FALSE(rig.rig().event_log().empty());
    EXPECT_EQ(rig.rig().event_log().back(), row.line);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, IceraLimits, ::testing::ValuesIn(kLimitRows),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- refusals at set-up ----

struct RefusalRow {
  const char* name;
  const Geometry* g;
  std::vector<std::pair<const char*, u32>> keys;
  u32 code;  // 0: accepted
  const char* message;
  u32 dev_blocks = 0;  // 0: the geometry's
};

void PrintTo(const RefusalRow& r, std::ostream* os) { *os << r.name; }

const RefusalRow kRefusalRows[] = {
    {"no_header_copies", &fixtures::kSmall2k, {{"ICERA: Header Copies", 0}}, 553, "No header copies in header area!"},
    {"one_header_copy", &fixtures::kSmall2k, {{"ICERA: Header Copies", 1}}, 553, "Too many BB allowed in header area!"},
    {"max_bb_3_of_4", &fixtures::kSmall2k, {{"ICERA: Max BB in Header Area", 3}}, 553,
     "Too many BB allowed in header area!"},
    {"max_bb_2_of_4", &fixtures::kSmall2k, {{"ICERA: Max BB in Header Area", 2}}, 0, nullptr},
    {"overlap", &fixtures::kSmall2k,
     {{"ICERA: Filesystem 1st Partition Blocks", 6}, {"ICERA: Filesystem 2nd Partition Start Block", 20}}, 553,
     "FS partition settings overlapped!"},
    {"overlap_by_default_blocks", &fixtures::kSmall2k, {{"ICERA: Filesystem 2nd Partition Start Block", 20}}, 553,
     "FS partition settings overlapped!"},
    {"second_start_ignored", &fixtures::kSmall2k, {{"ICERA: Filesystem 2nd Partition Start Block", 16}}, 0, nullptr},
    {"fs_start_reached", &fixtures::kSmall2k, {{"ICERA: Boot Code Blocks", 3}}, 0, nullptr},
    {"fs_start", &fixtures::kSmall2k, {{"ICERA: Boot Code Blocks", 4}}, 553, "Filesystem start block error"},
    {"bitmap_bits", &fixtures::kSmall512, {}, 552, nullptr, 4097},
    {"sectors", &fixtures::kWide4k, {}, 552, nullptr},
};

class IceraRefusals : public ::testing::TestWithParam<RefusalRow> {};

TEST_P(IceraRefusals, AtSetUp) {
  const RefusalRow& row = GetParam();
  for (const Scheme& scheme : kSchemes) {
    sim::Job job = fstest::scheme_job(scheme.id, *row.g, kImage, {});
    for (const auto& [key, value] : row.keys) job.special_features[key] = value;
    fwtest::SchemeRig rig(job, *row.g);
    BadBlockMgr::BB_SCHEME_PARAMS p = rig.params(kImage, 4);
    if (row.dev_blocks != 0) p.dev_blocks = row.dev_blocks;
    BadBlockMgr* s = BadBlockMgr::Construct(&p, nullptr);
    const auto e = fwtest::host_error_of([&] { s->Initialize(); });
    s->DeleteObj();
    if (row.code == 0) {
      EXPECT_FALSE(e) << e->text();
      continue;
    }
    ASSERT_TRUE(e) << scheme.id;
    EXPECT_EQ(e->code, row.code);
    if (row.message != nullptr) {
      EXPECT_EQ(e->message, row.message);
    }
    EXPECT_EQ(e->file, scheme.id == 152 ? "BBMgr_ICERA" : "BBMgr_ICERA_4bitECC");
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, IceraRefusals, ::testing::ValuesIn(kRefusalRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Without host memory for its pages the set-up raises 553 "Out of memory"; without it for the
// per-block table, 32 as the table's assertion.
TEST(IceraMemory, RefusedAllocations) {
  for (u32 id : {152u, 240u}) {
    // Refuse each allocation of the set-up in turn: the framework's lists, then the pages,
    // then the table, after which the set-up needs no more.
    std::vector<std::string> errors;
    for (u32 nth = 1; nth < 20; ++nth) {
      const auto e = fwtest::DirectSetUpError(fixtures::kSmall2k, id, kImage, kImage, 4, {}, nth);
      if (!e) break;
      errors.push_back(std::to_string(e->code) + " " + e->message);
    }
    ASSERT_GE(errors.size(), 2u);
    EXPECT_EQ(errors[errors.size() - 2], "553 Out of memory");
    EXPECT_EQ(errors.back(), "32 assert failed: m_BadBlockInfo_p");
  }
}

}  // namespace
