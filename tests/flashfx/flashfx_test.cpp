// The FlashFX block-map schemes (76, 142, 210, 212, 141): the worked examples of their block
// maps read from the pages they hand out and from the devices of whole jobs, the 4.1 spare
// bytes, the reserve's limits, the walks that reach programmed blocks, and the refusals.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "LM_Phapi.h"
#include "ffx_device.h"
#include "gbbm_job.h"
#include "BBMgr_Monahans_FX41_MIX.h"
#include "scheme_rig.h"

namespace {

using ffxtest::Bytes;
using fixtures::Geometry;
using gbbmtest::BadSets;
using gbbmtest::Features;
using gbbmtest::with_blocks;

const Geometry& kLarge = fixtures::kLarge2k1024;

// A scheme built on the rig and powered up once.
struct Built {
  Built(const Geometry& g, u32 id, u32 img_blocks, const BadSets& bad = {}, const Features& extra = {},
        u32 job_blocks = 0, u32 max = 10)
      : rig(job_of(g, id, job_blocks != 0 ? job_blocks : img_blocks, bad, extra), g) {
    scheme = rig.build(img_blocks, max);
    notify = rig.power_up();
  }
  static sim::Job job_of(const Geometry& g, u32 id, u32 blocks, const BadSets& bad, const Features& extra) {
    sim::Job job = fixtures::make_job(g, blocks);
    job.special_features["Bad block handling type"] = id;
    for (const auto& [k, v] : extra) job.special_features[k] = v;
    for (int d = 0; d < 4; ++d) job.socket(d).bad_blocks = bad[static_cast<std::size_t>(d)];
    return job;
  }
  // Copy c of socket d's block-map page as a byte string.
  Bytes bmp(int d, u32 c) {
    BadBlockMgr::DATA_MODE_E mode;
    u8* data[4] = {};
    ImagePageInfo info{};
    const u32 dblocks = scheme->NumBlocksReadGet();
    scheme->PageDataGet(dblocks + c, 0, mode, data, info);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
    return ffxtest::device_order(Bytes(data[d], data[d] + rig.geometry().page_bytes()), rig.geometry());
  }
  u32 phys(u32 blk, int d) {
    u32 p[4] = {};
    scheme->BlockNumTranslate(blk, p);
    return p[d];
  }
  bool logged(const std::string& line) {
    const auto& log = rig.host().event_log();
    return std::find(log.begin(), log.end(), line) != log.end();
  }
  fwtest::SchemeRig rig;
  BadBlockMgr* scheme = nullptr;
  bool notify = false;
};

Bytes at(const Bytes& b, u32 from, u32 n) { return Bytes(b.begin() + from, b.begin() + from + n); }
u32 entry(const Bytes& b, u32 k) { return ffxtest::le32_at(b, 32 + 4 * k); }

// 1,024 blocks of 2,048-byte pages: R = 24, the UBA 0..999; the pair on 1023 (copy 1) and
// 1022 (copy 0); the fields as the format's worked example gives them.
TEST(FlashFx, V3WorkedExampleWithoutBadBlocks) {
  Built b(kLarge, 76, 40);
  EXPECT_FALSE(b.notify);
  EXPECT_EQ(b.scheme->NumBlocksProgGet(), 18u);
  EXPECT_EQ(b.scheme->NumBlocksReadGet(), 16u);
  EXPECT_EQ(b.phys(16, 0), 1022u);
  EXPECT_EQ(b.phys(17, 0), 1023u);
  const Bytes p = b.bmp(0, 0);
  EXPECT_EQ(at(p, 0, 32), codetest::hex("DB C0 95 77 7A 5C F7 2C E8 03 00 80 11 80 00 00 E8 03 00 80 11 80 00 08 FF FF 18 "
                                        "80 18 80 FF FF"));
  EXPECT_EQ(at(b.bmp(0, 1), 14, 2), codetest::hex("FF FF"));
  EXPECT_EQ(entry(p, 0), 0x7FFFFFFFu);
  EXPECT_EQ(entry(p, 1), 0x7FFFFFFFu);
  for (u32 k = 2; k < 504; ++k) ASSERT_EQ(entry(p, k), 0xFFFFFFFFu) << k;
  EXPECT_TRUE(std::all_of(p.begin() + 2048, p.end(), [](u8 v) { return v == 0xFF; }));
  EXPECT_TRUE(b.logged("Max user data size = " + std::to_string(16u * 64 * 2112) + " bytes"));
}

// Bad blocks 5 and 1023 on socket 0: entry 0 bad (with its line, the host's socket number),
// the pair on 1021/1022, block 5 replaced by 1020.
TEST(FlashFx, V3WorkedExampleWithBadBlocks) {
  Built b(kLarge, 76, 40, {{{5, 1023}, {}, {}, {}}});
  EXPECT_FALSE(b.notify);
  EXPECT_TRUE(b.logged("RBA area bad blocks - Skt:4 Index:0"));
  const Bytes p = b.bmp(0, 0);
  EXPECT_EQ(entry(p, 0), 0x7FFFFFFEu);
  EXPECT_EQ(entry(p, 1), 0x7FFFFFFFu);
  EXPECT_EQ(entry(p, 2), 0x7FFFFFFFu);
  EXPECT_EQ(entry(p, 3), 0x80000005u);
  EXPECT_EQ(b.phys(5, 0), 1020u);
  EXPECT_EQ(b.phys(5, 1), 5u);
  EXPECT_EQ(b.phys(16, 0), 1021u);
  EXPECT_EQ(b.phys(17, 0), 1022u);
}

// The erase-block field: a block of 16 KiB (512-byte pages, 32 a block) keeps its byte
// count, parity clear; 128 KiB blocks give 17 with the parity bit.
TEST(FlashFx, EraseBlockField) {
  {
    Built small(fixtures::kSmall512, 76, 20);
    EXPECT_EQ(at(small.bmp(0, 0), 12, 2), codetest::hex("00 40"));
    EXPECT_EQ(at(small.bmp(0, 0), 22, 2), codetest::hex("00 02"));
  }
  Built large(kLarge, 76, 40);
  EXPECT_EQ(at(large.bmp(0, 0), 12, 2), codetest::hex("11 80"));
}

// A 16-bit device holds every pair of the page exchanged, and the scheme hands the engine
// its mark table (low byte of spare words 0 and 2); an 8-bit device has none.
TEST(FlashFx, SixteenBitPageAndMarkTable) {
  {
    Built b(fixtures::kX16Mid, 76, 20);
    const Bytes device = ffxtest::device_order(b.bmp(0, 0), fixtures::kX16Mid);
    EXPECT_EQ(at(device, 0, 8), codetest::hex("C0 DB 77 95 5C 7A 2C F7"));
    ASSERT_TRUE(b.scheme->HasSpecialBBmark());
    const u16* t = b.scheme->GetSpecialBBmark();
    EXPECT_EQ((std::vector<u16>(t, t + 7)), (std::vector<u16>{3, 0, 3, 0, 0, 0, 15}));
  }
  Built eight(fixtures::kSmall2k, 76, 20);
  EXPECT_FALSE(eight.scheme->HasSpecialBBmark());
}

// Without two adjacent free reserve blocks the socket fails (the copies would land on a bad
// block); a socket whose reserve cannot take its bad blocks fails with its size line only,
// and the job goes on for the others.
TEST(FlashFx, V3SocketsThatDoNotFit) {
  // 256 blocks: R = 6, blocks 250..255; 255, 253 and 251 bad leave no free pair.
  Built b(fixtures::kBuild256, 76, 20, {{{251, 253, 255}, {}, {1, 2, 3, 4, 5}, {}}}, {}, 0, 6);
  EXPECT_FALSE(b.notify);
  EXPECT_TRUE(b.logged("No two adjacent free blocks for the block map in the reserved area on DUT4 \n"));
  EXPECT_TRUE(b.logged("Reserved block array too small, need:5 blocks on DUT2 \n"));
  EXPECT_EQ(b.rig.host().failed_duts(), 0x5);
  EXPECT_EQ(b.rig.host().socket_fails().size(), 2u);
}

// The run walk of 142: bad blocks D' - 1 and D' - 3 give up D' - 2 too; the pair follows in
// entries 3 and 4; the six-byte codes of the four sectors at spare bytes 40 to 63.
TEST(FlashFx, MvEccRunWalkAndCodes) {
  Built b(kLarge, 142, 40, {{{5, 1021, 1023}, {}, {}, {}}});
  EXPECT_FALSE(b.notify);
  const Bytes p = b.bmp(0, 0);
  for (u32 k = 0; k < 3; ++k) EXPECT_EQ(entry(p, k), 0x7FFFFFFEu) << k;
  EXPECT_EQ(entry(p, 3), 0x7FFFFFFFu);
  EXPECT_EQ(entry(p, 4), 0x7FFFFFFFu);
  EXPECT_EQ(entry(p, 5), 0x80000005u);
  EXPECT_EQ(b.phys(16, 0), 1019u);
  EXPECT_EQ(b.phys(17, 0), 1020u);
  EXPECT_EQ(b.phys(5, 0), 1018u);
  for (u32 n = 0; n < 4; ++n) EXPECT_EQ(at(p, 2048 + 40 + 6 * n, 6), ffxtest::six_byte_ecc(p.data() + 512 * n)) << n;
}

// 142 needs 40 + 6 x sectors spare bytes.
TEST(FlashFx, MvEccRefusesSmallSpares) {
  const auto e = fwtest::DirectSetUpError(fixtures::kSmall512, 142, 20, 20, 10);
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->code, 552u);
}

// 142's walk has no lower bound: a bad block 126 of 128 gives up the top two blocks, so the
// pair lies on 125/124, its lower block below the reserve (125..127). A job whose image
// reaches block 124 fails that socket; a job whose image ends below it passes.
TEST(FlashFx, MvEccWalkBelowTheReserve) {
  const Geometry& g = fixtures::kSmall2k;
  {
    Built reaching(g, 142, 128, {{{}, {126}, {}, {}}}, {}, 0, 3);
    EXPECT_FALSE(reaching.notify);
    EXPECT_TRUE(reaching.logged("Block map block 124 lands on image block 124 on DUT3 \n"));
    EXPECT_EQ(reaching.rig.host().failed_duts(), 0x2);
  }
  Built short_image(g, 142, 128, {{{}, {126}, {}, {}}}, {}, 12, 3);
  EXPECT_EQ(short_image.rig.host().failed_duts(), 0);
  EXPECT_EQ(short_image.phys(125, 1), 124u);
}

// The 4.1 spare bytes of the block-map pages, key by key.
struct V41Case {
  const char* name;
  const Geometry* g;
  Features keys;
  std::vector<std::pair<u32, u8>> set;  // spare bytes that are not 0xFF besides the codes
  std::vector<std::pair<u32, u32>> ecc;  // (spare byte, sector): where a sector's three ECC bytes start
};

class V41Spare : public ::testing::TestWithParam<V41Case> {};

TEST_P(V41Spare, Bytes) {
  const V41Case& c = GetParam();
  Built b(*c.g, 210, 20, {}, c.keys);
  const Bytes p = b.bmp(0, 0);
  Bytes want(c.g->spare_bytes, 0xFF);
  for (const auto& [at_, v] : c.set) want[at_] = v;
  for (const auto& [at_, n] : c.ecc) {
    const Bytes e = ffxtest::v41_ecc(p.data() + 512 * n);
    std::copy(e.begin(), e.end(), want.begin() + at_);
  }
  EXPECT_EQ(at(p, c.g->main_bytes, c.g->spare_bytes), want);
}

INSTANTIATE_TEST_SUITE_P(
    FlashFx, V41Spare,
    ::testing::Values(V41Case{"defaults_512", &fixtures::kSmall512, {}, {{7, 0x0F}}, {{12, 0}, {8, 0}}},
                      V41Case{"defaults_2048_sector0_only", &fixtures::kSmall2k, {}, {{7, 0x0F}}, {{12, 0}, {8, 0}}},
                      V41Case{"four_sectors_40_52",
                              &fixtures::kSmall2k,
                              {{"ECC1 store from", 40u}, {"ECC2 store from", 52u}},
                              {},
                              {{40, 0}, {43, 1}, {46, 2}, {49, 3}, {52, 0}, {55, 1}, {58, 2}, {61, 3}}},
                      V41Case{"hardware_ecc", &fixtures::kSmall2k, {{"Hardware ECC", 1u}}, {{3, 0x0F}}, {}},
                      V41Case{"no_header_ecc", &fixtures::kSmall2k, {{"FlashFX: Header ECC", 0u}}, {}, {}},
                      V41Case{"equal_positions", &fixtures::kSmall2k, {{"ECC1 store from", 8u}}, {{7, 0x0F}}, {}},
                      V41Case{"ecc1_beyond_limit_ignored", &fixtures::kSmall512, {{"ECC1 store from", 14u}}, {{7, 0x0F}}, {{12, 0}, {8, 0}}},
                      V41Case{"status_on_16_bit", &fixtures::kX16Small, {}, {{6, 0x0F}}, {{12, 0}, {8, 0}}}),
    [](const ::testing::TestParamInfo<V41Case>& i) { return std::string(i.param.name); });

// Four sectors at 40 and 52: the status byte goes to 51 first and copy 1 overwrites it.
TEST(FlashFx, V41StatusOverwrittenByCopy) {
  Built b(fixtures::kSmall2k, 210, 20, {}, {{"ECC1 store from", 40u}, {"ECC2 store from", 52u}});
  EXPECT_TRUE(b.logged("Block Status is stored at #51th byte of spare area, 0 based. will be updated"));
  EXPECT_TRUE(b.logged("Two copies of ECC result stored from #40 and #52 of spare area, 0 based."));
}

// 212: spare byte 3 is 0; the on-chip ECC from "OMAP ECC Block Cnt" on; a position past the
// limit keeps the default with the warning (limit - 1).
TEST(FlashFx, OmapSpareAndOnChipEcc) {
  {
    Built b(fixtures::kSmall2k, 212, 20, {}, {{"ECC store from", 60u}});
    const Bytes p = b.bmp(0, 1);
    Bytes want(64, 0xFF);
    want[3] = 0;
    EXPECT_EQ(at(p, 2048, 64), want);
    EXPECT_TRUE(b.logged("WARNNING! The value 60 of [ECC store from] is invalid, max #51 allowed\n"));
    EXPECT_TRUE(b.logged("OMAP ECC result store from #2 byte of spare area, 0 based.\n"));
    for (int k = 0; k < 4; ++k) EXPECT_EQ(b.scheme->QueryExpOnChipECCState(k), 0) << k;
    EXPECT_EQ(b.scheme->QueryExpOnChipECCState(4), 0x0F);
  }
  Built x16(fixtures::kX16Small, 212, 20);
  EXPECT_EQ(x16.bmp(0, 0)[512 + 3], 0);
}

// Built with 1,000 device and image blocks (as inside the composite): R = 23, D = 977.
TEST(FlashFx, V41OwnNumbering) {
  Built b(with_blocks(kLarge, 1000), 210, 1000, {}, {}, 12);
  EXPECT_EQ(b.scheme->NumBlocksProgGet(), 979u);
  EXPECT_EQ(b.phys(977, 0), 998u);
  EXPECT_EQ(b.phys(978, 0), 999u);
}

// The reserve is R = blocks x 24 / 1024 (141: the maximum of bad blocks); a reserve under
// three blocks or larger than the map table is refused at set-up.
struct ReserveCase {
  const char* name;
  u32 id;
  const Geometry* g;
  u32 blocks;
  u32 max;
  bool refused;
};

class Reserve : public ::testing::TestWithParam<ReserveCase> {};

TEST_P(Reserve, Limits) {
  const ReserveCase& c = GetParam();
  const Geometry g = with_blocks(*c.g, c.blocks);
  const auto e = fwtest::DirectSetUpError(g, c.id, 12, c.blocks, c.max);
  if (c.refused) {
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->code, 552u) << e->message;
  } else {
    EXPECT_FALSE(e.has_value()) << e->message;
  }
}

INSTANTIATE_TEST_SUITE_P(
    FlashFx, Reserve,
    ::testing::Values(ReserveCase{"v3_r2", 76, &fixtures::kSmall512, 127, 10, true},
                      ReserveCase{"v3_r3", 76, &fixtures::kSmall512, 128, 10, false},
                      ReserveCase{"v3_r3_x16", 76, &fixtures::kX16Small, 128, 10, false},
                      ReserveCase{"v3_r119", 76, &fixtures::kSmall512, 5078, 10, false},
                      ReserveCase{"v3_r120", 76, &fixtures::kSmall512, 5120, 10, false},
                      ReserveCase{"v3_r121", 76, &fixtures::kSmall512, 5163, 10, true},
                      ReserveCase{"v3_r121_x16", 76, &fixtures::kX16Small, 5163, 10, true},
                      ReserveCase{"v41_r2", 210, &fixtures::kSmall2k, 127, 10, true},
                      ReserveCase{"ti_r119", 141, &fixtures::kSmall512, 1024, 119, false},
                      ReserveCase{"ti_r120", 141, &fixtures::kSmall512, 1024, 120, false},
                      ReserveCase{"ti_r121", 141, &fixtures::kSmall512, 1024, 121, true},
                      ReserveCase{"ti_r2", 141, &fixtures::kX16Small, 1024, 2, true}),
    [](const ::testing::TestParamInfo<ReserveCase>& i) { return std::string(i.param.name); });

// 141 with its default partitions on 1,024 blocks: the three lines; a bad block 10 moves
// image 1's blocks from 10 on up by one; a bad block 200 gets the entry 35 (its parity clear).
TEST(FlashFx, TiDefaultLayout) {
  Built b(kLarge, 141, 300, {{{10, 200}, {52, 60}, {}, {}}});
  EXPECT_FALSE(b.notify);
  EXPECT_TRUE(b.logged("1st ptn, start at blk #0, total #52 blks\n"));
  EXPECT_TRUE(b.logged("2nd ptn, start at blk #53, total #56 blks\n"));
  EXPECT_TRUE(b.logged("FFX ptn, start at blk #165\n"));
  EXPECT_EQ(b.phys(9, 0), 9u);
  EXPECT_EQ(b.phys(10, 0), 11u);
  EXPECT_EQ(b.phys(51, 0), 52u);
  EXPECT_EQ(b.phys(53, 1), 53u);
  EXPECT_EQ(b.phys(59, 1), 59u);
  EXPECT_EQ(b.phys(60, 1), 61u);
  EXPECT_EQ(b.phys(108, 1), 109u);
  // F = 859: UBA 859 - 20 = 839, reserve 20; the erase field 2048 x 64 words' low 16 bits.
  const Bytes p = b.bmp(0, 0);
  EXPECT_EQ(at(p, 8, 4), codetest::hex("47 03 00 80"));
  EXPECT_EQ(at(p, 12, 2), codetest::hex("00 80"));
  EXPECT_EQ(at(p, 26, 2), codetest::hex("14 80"));
  EXPECT_EQ(entry(p, 2), 35u);
  EXPECT_EQ(b.phys(200, 0), 1021u);
}

// Too many bad blocks for a padding fail the socket with the image's line; the socket
// still gets its map.
TEST(FlashFx, TiPaddingsAndFrontBlocks) {
  {
    Built b(kLarge, 141, 300, {{{10, 20}, {60, 70}, {}, {}}},
            {{"TI Parition: 1st Image Start Block", 2u}, {"TI Partition: 1st Image Code Size (blocks)", 50u}});
    EXPECT_TRUE(b.logged("There are too many bad blocks in Image 1 on the device need:2 blocks of padding on DUT4 \n"));
    EXPECT_EQ(b.rig.host().failed_duts(), 0x1);
    // Image 2's padding holds 56 blocks.
    EXPECT_EQ(b.phys(60, 1), 61u);
  }
  Built front(kLarge, 141, 300, {{{}, {}, {1}, {}}},
              {{"TI Parition: 1st Image Start Block", 2u}, {"TI Partition: 1st Image Code Size (blocks)", 50u}});
  EXPECT_TRUE(front.logged("There are too many bad blocks in front of Image 1 on the device need:1 blocks on DUT2 \n"));
  EXPECT_EQ(front.rig.host().failed_duts(), 0x4);
}

// 141's settings that do not fit are refused at set-up with 553.
struct TiRefusal {
  const char* name;
  Features keys;
  const char* message;
};

class TiRefused : public ::testing::TestWithParam<TiRefusal> {};

TEST_P(TiRefused, AtSetUp) {
  const TiRefusal& c = GetParam();
  sim::Job job = fixtures::make_job(kLarge, 300);
  job.special_features["Bad block handling type"] = 141u;
  for (const auto& [k, v] : c.keys) job.special_features[k] = v;
  fwtest::SchemeRig rig(job, kLarge);
  BadBlockMgr::BB_SCHEME_PARAMS p = rig.params(300, 10);
  BadBlockMgr* s = BadBlockMgr::Construct(&p, nullptr);
  const auto e = fwtest::host_error_of([&] { s->Initialize(); });
  s->DeleteObj();
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->code, 553u);
  EXPECT_EQ(e->message, c.message);
}

INSTANTIATE_TEST_SUITE_P(
    FlashFx, TiRefused,
    ::testing::Values(TiRefusal{"order", {{"TI Partition: 2nd Image Start Block", 0u}}, "Image 1 followed by 2 then File System"},
                      TiRefusal{"image1_wider",
                                {{"TI Partition: 1st Image Code Size (blocks)", 54u}},
                                "\"TI Partition: 1st Image Code Size (blocks)\" 54 exceeds the gap to the 2nd image start"},
                      TiRefusal{"image2_wider",
                                {{"TI Partition: 2nd Image Code Size (blocks)", 113u}},
                                "\"TI Partition: 2nd Image Code Size (blocks)\" 113 exceeds the gap to the FS start"},
                      TiRefusal{"fs_past_device",
                                {{"TI Partition: FS Image Start Block", 1024u}},
                                "\"TI Partition: FS Image Start Block\" 1024 is not inside the device of 1024 blocks"}),
    [](const ::testing::TestParamInfo<TiRefusal>& i) { return std::string(i.param.name); });

// Whole jobs: the devices of every socket decoded by the reader, with bad blocks in the
// reserve and the user area, on 8-bit and 16-bit devices.
struct JobCase {
  const char* name;
  u32 id;
  const Geometry* g;
  ffxtest::Walk walk;
  ffxtest::Codes codes;
};

class Jobs : public ::testing::TestWithParam<JobCase> {};

TEST_P(Jobs, DevicesDecode) {
  const JobCase& c = GetParam();
  const Geometry& g = *c.g;
  const u32 r = g.blocks * 24 / 1024;
  const u32 img = 10 + r;
  const BadSets bad = {{{}, {3}, {g.blocks - 3}, {7}}};
  gbbmtest::DeviceJob job(g, img, {{"Bad block handling type", c.id}}, bad, {.mode = opstest::Mode::cpu});
  EXPECT_EQ(job.run(), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(job.host().failed_duts(), 0);
  ffxtest::Shape sp = ffxtest::v3_shape(g, img);
  sp.walk = c.walk;
  sp.codes = c.codes;
  for (int d = 0; d < 4; ++d) {
    const ffxtest::Plan p =
        ffxtest::plan_of(g, sp, bad[static_cast<std::size_t>(d)], 4 - d, [](u32) { return std::nullopt; });
    EXPECT_EQ(ffxtest::decode(g, sp, p, job.device(d), job.image()), "") << "DUT " << d;
  }
}

INSTANTIATE_TEST_SUITE_P(
    FlashFx, Jobs,
    ::testing::Values(JobCase{"v3_x8_512", 76, &fixtures::kSmall512, ffxtest::Walk::top_down, ffxtest::Codes::none},
                      JobCase{"v3_x16_2048", 76, &fixtures::kX16Mid, ffxtest::Walk::top_down, ffxtest::Codes::none},
                      JobCase{"mvecc_x8_2048", 142, &fixtures::kSmall2k, ffxtest::Walk::run, ffxtest::Codes::six_byte},
                      JobCase{"mvecc_x16_2048", 142, &fixtures::kX16Mid, ffxtest::Walk::run, ffxtest::Codes::six_byte},
                      JobCase{"v41_x16_512", 210, &fixtures::kX16Small, ffxtest::Walk::top_down, ffxtest::Codes::v41},
                      JobCase{"v41_x8_2048", 210, &fixtures::kSmall2k, ffxtest::Walk::top_down, ffxtest::Codes::v41},
                      JobCase{"omap_x16_2048", 212, &fixtures::kX16Mid, ffxtest::Walk::top_down, ffxtest::Codes::omap}),
    [](const ::testing::TestParamInfo<JobCase>& i) { return std::string(i.param.name); });


// ---- Monahans_FX41_MIX (236) ----

Features mix_keys() { return {{"MON: Number of Reserved blocks", 5u}}; }

// 1,024 blocks, M = 6, R = 5, 48 image blocks: the volume has 1,013 blocks (R' = 23) and
// 37 image blocks, D' = 14, so it programs 16 and the composite 22; the map blocks are image
// blocks 20 and 21. Both inner schemes live in the pool beside the composite.
TEST(FlashFxMix, InnerSchemesAndNumbering) {
  Built b(kLarge, 236, 48, {{{}, {10}, {3}, {}}}, mix_keys());
  EXPECT_FALSE(b.notify);
  EXPECT_EQ(LM_Phapi::PoolBlocksInUse(), 3u);
  EXPECT_EQ(LM_Phapi::m_BBMgr_p, b.scheme);
  EXPECT_TRUE(b.logged("Monahans Managed Area takes #6 blocks(in the front of the chip) and reserved #5 blocks for "
                       "BB(at the end of the chip)\n"));
  EXPECT_EQ(b.scheme->NumBlocksProgGet(), 22u);
  EXPECT_EQ(b.scheme->NumBlocksReadGet(), 22u);
  EXPECT_EQ(b.phys(6, 0), 6u);
  // The volume replaces its block 4 from its reserve's top below the pair (1012/1011).
  EXPECT_EQ(b.phys(10, 1), 1016u);
  EXPECT_EQ(b.phys(20, 1), 1017u);
  EXPECT_EQ(b.phys(21, 1), 1018u);
  // The Monahans scheme relocates block 3 to the device's last block.
  EXPECT_EQ(b.phys(3, 2), 1023u);
  EXPECT_EQ(b.phys(3, 1), 3u);
  const auto e = fwtest::host_error_of([&] { b.phys(1019, 0); });
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->message, "BlockNumTranslate() blk over range!");
  for (auto [blk, want] : {std::pair{5, 0}, {6, 0x0F}, {19, 0x0F}, {20, 0}, {21, 0}, {22, 0x0F}})
    EXPECT_EQ(b.scheme->QueryExpOnChipECCState(blk), want) << blk;
}

// The volume selects its map blocks in its own numbering, which names the composite's image
// blocks 14 and 15: the job's selection of those is kept, and blocks 20 and 21 are selected.
TEST(FlashFxMix, SelectionOfTheVolumesOwnNumbersKept) {
  fwtest::SchemeRig rig(Built::job_of(kLarge, 236, 48, {}, mix_keys()), kLarge);
  rig.host().BlockEnableSet(BLOCK_OP_PROGRAM, 14, false);
  rig.host().BlockEnableSet(BLOCK_OP_PROGRAM, 20, false);
  rig.build(48, 10);
  EXPECT_FALSE(rig.host().BlockEnableGet(BLOCK_OP_PROGRAM, 14));
  EXPECT_TRUE(rig.host().BlockEnableGet(BLOCK_OP_PROGRAM, 15));
  EXPECT_TRUE(rig.host().BlockEnableGet(BLOCK_OP_PROGRAM, 20));
  EXPECT_TRUE(rig.host().BlockEnableGet(BLOCK_OP_PROGRAM, 21));
  // The Monahans reserve is out of the selection.
  EXPECT_FALSE(rig.host().BlockEnableGet(BLOCK_OP_PROGRAM, 1019));
}

// Refusals at set-up, each with the pool empty afterwards (the rig's end checks).
struct MixRefusal {
  const char* name;
  const Geometry* g;
  Features keys;
  u32 code;
  const char* message;  // null: any
};

class MixRefused : public ::testing::TestWithParam<MixRefusal> {};

TEST_P(MixRefused, AtSetUp) {
  const MixRefusal& c = GetParam();
  fwtest::SchemeRig rig(Built::job_of(*c.g, 236, 48, {}, c.keys), *c.g);
  const auto e = fwtest::host_error_of([&] { rig.build(48, 10); });
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->code, c.code);
  if (c.message != nullptr) {
    EXPECT_EQ(e->message, c.message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    FlashFxMix, MixRefused,
    ::testing::Values(MixRefusal{"small_pages", &fixtures::kSmall512, mix_keys(), 553, "Only 2048 page devices supportted by this BBM now"},
                      MixRefusal{"missing_reserve_key", &kLarge, {}, 553, "Missed Special Feature 'MON: Number of Reserved blocks'"},
                      MixRefusal{"volume_reserve_of_2", &fixtures::kSmall2k, mix_keys(), 552, nullptr},
                      MixRefusal{"areas_cover_image", &kLarge, {{"MON: Number of Reserved blocks", 5u}, {"MONFX41_MIX: Monahans blocks", 43u}}, 552, nullptr}),
    [](const ::testing::TestParamInfo<MixRefusal>& i) { return std::string(i.param.name); });

// An identifier that names no registered scheme: the text "Unsupported " with the
// identifier after it.
TEST(FlashFxMix, UnsupportedIdentifier) {
  fwtest::SchemeRig rig(Built::job_of(kLarge, 236, 48, {}, mix_keys()), kLarge);
  BadBlockMgr::BB_SCHEME_PARAMS p = rig.params(48, 10);
  const auto e = fwtest::host_error_of([&] { BBMgr_Monahans_FX41_MIX::Construct(&p, 0x12C); });
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->code, 553u);
  EXPECT_EQ(e->message, "Unsupported  ID=0x12C");
}

// On a 16-bit device of 2,048-byte pages the devices hold the same words with and without the
// host's byte swap, the marker among them.
TEST(FlashFxMix, SixteenBitWordsWithAndWithoutByteSwap) {
  const Geometry g = with_blocks(fixtures::kX16Mid, 1024);
  const BadSets bad = {{{}, {8}, {1020}, {}}};
  std::array<Bytes, 2> map_page;
  for (bool swap : {false, true}) {
    gbbmtest::DeviceJob job(g, 48, {{"Bad block handling type", 236u}, {"MON: Number of Reserved blocks", 5u}}, bad,
                            {.byte_swap = swap, .mode = opstest::Mode::cpu});
    EXPECT_EQ(job.run(), (std::array<int, 3>{0, 0, 0}));
    // Copy 0 lies on the volume's block 1011, the composite's 1017.
    const std::span<const u8> page = job.page(0, 1017, 0);
    map_page[swap ? 1 : 0].assign(page.begin(), page.end());
    EXPECT_EQ(Bytes(page.begin() + 2048, page.begin() + 2056), codetest::hex("FF FF 8A 0C 13 0F BB BB"));
  }
  EXPECT_EQ(map_page[0], map_page[1]);
  EXPECT_EQ(Bytes(map_page[0].begin(), map_page[0].begin() + 8), codetest::hex("C0 DB 77 95 5C 7A 2C F7"));
}

}  // namespace
