// The reserved-area remap table scheme with read-back (222): block 0's header and list read
// from the devices in each swap mode and bus width, the worked entries and check block, the
// read-back round trip, the chains of replacements, the error-bit limits and the refusals.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "BBMgr_Tolvena_RBA.h"
#include "LM_Phapi.h"
#include "gbbm_job.h"
#include "scheme_rig.h"
#include "tolvena_device.h"

namespace {

using fixtures::Geometry;
using gbbmtest::BadSets;
using gbbmtest::Bytes;
using gbbmtest::DeviceJob;
using gbbmtest::Features;
using gbbmtest::with_blocks;
using opstest::Mode;

// The required keys; block 0's check block puts 0x00 at spare byte 0, in the engine's mark
// column, so the image's pages are not judged.
Features keys(u32 max, u32 reserved, u32 mode = 2) {
  return {{"Bad block handling type", 222u},
          {"BB: max allowed", max},
          {"Tol: Manufactory ID", 0x1ECu},
          {"Tol: Device ID", 0xDAu},
          {"Tol: Number of Reserved blocks", reserved},
          {"Tol: Data Swap Mode", mode},
          {"Check BB Marker In DataFile", 0u}};
}

bool listed_in(const std::vector<u32>& l, u32 b) { return std::find(l.begin(), l.end(), b) != l.end(); }

tolvenatest::Setup setup(u32 max, u32 reserved, u32 mode = 2) { return {reserved, mode, 0x1EC, 0xDA, max}; }

// A page as the scheme hands it out, from an erased image window.
std::array<Bytes, 4> page_data(BadBlockMgr& m, u32 blk, u32 page) {
  std::vector<u8> window(m.m_page_sz_bytes, 0xFF);
  ImagePageInfo info{};
  info.beg_data_p = window.data();
  info.end_data_p = window.data() + window.size() - 1;
  info.data_offset_lo = static_cast<u32>((static_cast<u64>(blk) * m.m_pages_per_blk + page) * m.m_page_sz_bytes);
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
  u8* data[4] = {};
  m.PageDataGet(blk, page, mode, data, info);
  std::array<Bytes, 4> out;
  for (int s = 0; s < 4; ++s) out[static_cast<std::size_t>(s)].assign(data[s], data[s] + m.m_page_sz_bytes);
  return out;
}

sim::Job rig_job(const Geometry& g, const Features& f, const BadSets& bad = {}) {
  sim::Job job = fixtures::make_job(g, 2);
  job.special_features = f;
  for (int d = 0; d < 4; ++d) job.socket(d).bad_blocks = bad[static_cast<std::size_t>(d)];
  return job;
}

// Bad blocks 7 and 300 with N = D = 4096: entries FF 0F 07 00 and FE 0F 2C 01 in mode 2, the
// halves exchanged in mode 1, big-endian in mode 0. An erased piece's check block reads
// 00 96 96 96 and twelve zeros (ECC word 0, CRC 0xA996).
TEST(Tolvena, WorkedEntriesAndCheckBlock) {
  const Geometry g = with_blocks(fixtures::kSmall2k, 4096);
  const std::array<std::pair<u32, Bytes>, 3> modes = {{{2, {0xFF, 0x0F, 0x07, 0x00, 0xFE, 0x0F, 0x2C, 0x01}},
                                                       {1, {0x07, 0x00, 0xFF, 0x0F, 0x2C, 0x01, 0xFE, 0x0F}},
                                                       {0, {0x00, 0x07, 0x0F, 0xFF, 0x01, 0x2C, 0x0F, 0xFE}}}};
  for (const auto& [mode, want] : modes) {
    fwtest::SchemeRig rig(rig_job(g, keys(4, 4, mode), {{{7, 300}, {}, {}, {}}}), g);
    BadBlockMgr* m = rig.build(g.blocks, 4);
    ASSERT_FALSE(rig.power_up());
    const std::array<Bytes, 4> list = page_data(*m, 0, 63);
    EXPECT_EQ(Bytes(list[0].begin() + 1024, list[0].begin() + 1032), want) << "mode " << mode;
    EXPECT_EQ(Bytes(list[0].begin() + 1032, list[0].begin() + 1040), Bytes(8, 0xFF));
    Bytes erased_check(16, 0);
    erased_check[1] = erased_check[2] = erased_check[3] = 0x96;
    EXPECT_EQ(Bytes(list[1].begin() + 2048 + 32, list[1].begin() + 2048 + 48), erased_check);
    EXPECT_EQ(tolvenatest::block0_page(g, setup(4, 4, mode), {7, 300}, Bytes(g.page_bytes(), 0xFF), 63), list[0]);
    const std::array<Bytes, 4> header = page_data(*m, 0, 0);
    EXPECT_EQ(tolvenatest::block0_page(g, setup(4, 4, mode), {}, Bytes(g.page_bytes(), 0xFF), 0), header[0]);
  }
  u32 ecc = 1;
  u8 crc = 0;
  const Bytes ff(512, 0xFF);
  BBMgrTolvenaRBA::GenerateECCandCRC_512(ff.data(), &ecc, &crc);
  EXPECT_EQ(ecc, 0u);
  EXPECT_EQ(crc, 0x96);
  EXPECT_EQ(tolvenatest::crc16_mcrf4xx(reinterpret_cast<const u8*>("123456789"), 9), 0x6F91);
  Bytes one(512, 0);
  one[37] = 0x10;
  BBMgrTolvenaRBA::GenerateECCandCRC_512(one.data(), &ecc, &crc);
  EXPECT_EQ(ecc, tolvenatest::ecc_word(one.data()));
  EXPECT_EQ(crc, static_cast<u8>(tolvenatest::crc16_mcrf4xx(one.data(), 512)));
}

// Whole jobs: block 0's pages on every socket, the lists decoded and followed to the image;
// a socket with more bad blocks than the reserve fails with the scheme's line; 16-bit
// devices hold the same words with and without the host's byte swap.
struct JobCase {
  const char* name;
  const Geometry* g;
  u32 mode;
  bool swap;
};

void PrintTo(const JobCase& c, std::ostream* os) { *os << c.name; }

class TolvenaJobs : public ::testing::TestWithParam<JobCase> {};

TEST_P(TolvenaJobs, Block0HoldsHeaderAndList) {
  const JobCase& c = GetParam();
  const Geometry& g = *c.g;
  const BadSets bad = {{{}, {7, 60, g.blocks - 1}, {3, 4, 5}, {9, 10, 11, 12}}};
  DeviceJob job(g, g.blocks - 3, keys(4, 3, c.mode), bad, {.byte_swap = c.swap, .mode = Mode::cpu});
  EXPECT_EQ(job.run(), (std::array<int, 3>{0, 0, 0}));
  ASSERT_EQ(job.host().socket_fails().size(), 1u);
  EXPECT_TRUE(job.ops().rig().event_log_contains("Found too many bad blocks: 4, on DUT1, max allowed is 3 \n"));
  for (int d = 0; d < 3; ++d)
    EXPECT_EQ(tolvenatest::decode(g, setup(4, 3, c.mode), bad[static_cast<std::size_t>(d)], g.blocks - 3, job.device(d),
                                  job.image()),
              "")
        << "DUT " << d;
  // DUT 1: block 7 on 127 ... its replacement chain: 7 -> D - 1 (bad) -> D - 3.
  EXPECT_EQ(tolvenatest::home(g, bad[1], 7), g.blocks - 3);
}

const JobCase kJobCases[] = {
    {"x8_512_mode2", &fixtures::kSmall512, 2, false},
    {"x8_2048_mode1", &fixtures::kSmall2k, 1, false},
    {"x8_2048_mode0", &fixtures::kSmall2k, 0, false},
    {"x16_512_mode2", &fixtures::kX16Small, 2, false},
    {"x16_512_mode2_swap", &fixtures::kX16Small, 2, true},
    {"x16_2048_mode0_swap", &fixtures::kX16Mid, 0, true},
};

INSTANTIATE_TEST_SUITE_P(Tolvena, TolvenaJobs, ::testing::ValuesIn(kJobCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The list page read back as the engine hands it over (one word per bus word) gives the
// engine's table of every socket's bad blocks, in each swap mode; 50 entries on 512-byte
// main areas (their place overlaps the table's list); an entry naming a block beyond the
// device is ignored; until every active socket's page is analysed there is no table.
struct RoundTrip {
  const char* name;
  const Geometry* g;
  u32 mode;
};

void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.name; }

class TolvenaReadBack : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(TolvenaReadBack, RoundTrip) {
  const RoundTrip& c = GetParam();
  const Geometry& g = *c.g;
  std::vector<u32> many;
  for (u32 b = 1; b <= 50; ++b) many.push_back(b * 2);
  const BadSets bad = {{{}, {7, 60, g.blocks - 1}, many, {1}}};
  fwtest::SchemeRig rig(rig_job(g, keys(64, 64, c.mode), bad), g);
  BadBlockMgr* m = rig.build(g.blocks, 64);
  ASSERT_FALSE(rig.power_up());
  const u32 lp = tolvenatest::list_page(g);
  std::array<Bytes, 4> pages = page_data(*m, 0, lp);
  // Socket 3's page gets an entry for block D + 5 after its own.
  const std::array<u8, 4> beyond = tolvenatest::field((g.blocks + 5) * 65536 + 3, c.mode);
  Bytes structure = gbbmtest::structure_order(pages[3], g.bus_width);
  std::copy(beyond.begin(), beyond.end(), structure.begin() + (g.main_bytes == 2048 ? 1024 : 0) + 4);
  pages[3] = gbbmtest::structure_order(structure, g.bus_width);
  std::array<std::vector<u16>, 4> words;
  u16* data[4];
  for (int s = 0; s < 4; ++s) {
    const Bytes& p = pages[static_cast<std::size_t>(s)];
    for (u32 k = 0; k < p.size(); k += g.bus_width / 8)
      words[static_cast<std::size_t>(s)].push_back(g.bus_width == 8 ? p[k] : static_cast<u16>(p[k] << 8 | p[k + 1]));
    data[s] = words[static_cast<std::size_t>(s)].data();
  }
  m->BB_InitialHandleBBMark();
  std::vector<u8> table(g.blocks, 0);
  EXPECT_FALSE(m->BB_GetBadBlockInfo(table.data()));
  int blk = -1, page = -1;
  ASSERT_EQ(m->BB_TableGetNumPages(), 1);
  ASSERT_EQ(m->BB_TableQueryPage(0, blk, page), 1);
  EXPECT_EQ(blk, 0);
  EXPECT_EQ(page, static_cast<int>(lp));
  EXPECT_EQ(m->BB_TableAnalyzeResult(0, data), 1);
  ASSERT_TRUE(m->BB_GetBadBlockInfo(table.data()));
  for (u32 b = 0; b < g.blocks; ++b) {
    u8 want = 0;
    for (int s = 0; s < 4; ++s)
      if (listed_in(bad[static_cast<std::size_t>(s)], b)) want = static_cast<u8>(want | 1u << s);
    EXPECT_EQ(table[b], want) << "block " << b;
  }
}

INSTANTIATE_TEST_SUITE_P(Tolvena, TolvenaReadBack,
                         ::testing::Values(RoundTrip{"x8_512_mode2", &fixtures::kSmall512, 2},
                                           RoundTrip{"x8_2048_mode1", &fixtures::kSmall2k, 1},
                                           RoundTrip{"x16_2048_mode0", &fixtures::kX16Mid, 0},
                                           RoundTrip{"x16_512_mode1", &fixtures::kX16Small, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Bad blocks 48 and 49 of a 50-block device with N = 50 point at each other: the chain ends
// after as many steps as the socket lists blocks; the data blocks below the reserve pass.
// Main areas without a list page: no table page, so the engine scans the marks.
TEST(Tolvena, LoopEndsAndOtherMainAreas) {
  const Geometry g = with_blocks(fixtures::kSmall512, 50);
  Features f = keys(2, 2);
  f["Tol: Next Block of Reserved Area"] = 50u;
  {
    fwtest::SchemeRig rig(rig_job(g, f, {{{48, 49}, {}, {}, {}}}), g);
    BadBlockMgr* m = rig.build(g.blocks, 2);
    ASSERT_FALSE(rig.power_up());
    u32 phys[4] = {};
    m->BlockNumTranslate(48, phys);
    EXPECT_TRUE(phys[0] == 48 || phys[0] == 49);
    m->BlockNumTranslate(47, phys);
    EXPECT_EQ(phys[0], 47u);
    EXPECT_EQ(m->NumBlocksProgGet(), 48u);
  }
  const Geometry& big = fixtures::kBuild256;
  fwtest::SchemeRig rig2(rig_job(big, keys(4, 4)), big);
  BadBlockMgr* b = rig2.build(big.blocks, 4);
  int blk = 7, page = 7;
  EXPECT_EQ(b->BB_TableGetNumPages(), 0);
  EXPECT_EQ(b->BB_TableQueryPage(0, blk, page), 0);
  EXPECT_EQ(page, 7);
}

// A socket with more bad blocks than the reserve fails and keeps no replacements: its
// translation is the identity. A host that ends the job at that report ends the power-up.
TEST(Tolvena, TooManyBadBlocks) {
  const Geometry& g = fixtures::kSmall2k;
  const BadSets bad = {{{5}, {}, {}, {9, 10, 11, 12}}};
  {
    fwtest::SchemeRig rig(rig_job(g, keys(4, 3), bad), g);
    BadBlockMgr* m = rig.build(g.blocks, 4);
    ASSERT_FALSE(rig.power_up());
    EXPECT_TRUE(rig.rig().event_log_contains("Found too many bad blocks: 4, on DUT1, max allowed is 3 \n"));
    u32 phys[4] = {};
    m->BlockNumTranslate(9, phys);
    EXPECT_EQ(phys[3], 9u);
    m->BlockNumTranslate(5, phys);
    EXPECT_EQ(phys[0], 127u);
  }
  DeviceJob job(g, g.blocks, keys(4, 3), bad, {.edit = [](sim::Job& j) { j.stop_on_fail = true; }});
  const auto e = opstest::host_error_of([&] { job.ops().power_up(); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, 553u);
  EXPECT_EQ(e->message, "unexpected number or position of bad blocks see eventlog");
  for (int d = 0; d < 4; ++d) EXPECT_EQ(opstest::programmed_pages(job.ops().board(), d, 0), 0u) << "DUT " << d;
}

// "Max Error Bits Per Block" for the whole block; the no-error area allows none.
TEST(Tolvena, ErrorBitLimits) {
  const Geometry& g = fixtures::kSmall2k;
  Features f = keys(4, 4);
  f["Max Error Bits Per Block"] = 6u;
  f["No Error Bits Area: Start Block"] = 10u;
  f["No Error Bits Area: Num Blocks"] = 5u;
  {
    fwtest::SchemeRig rig(rig_job(g, f), g);
    BadBlockMgr* m = rig.build(g.blocks, 4);
    EXPECT_TRUE(rig.rig().event_log_contains("Only #6 error-bits allowed at maximum per block"));
    EXPECT_TRUE(rig.rig().event_log_contains("#5 Block(s) from #10 DO NOT allow error-bits"));
    for (int b : {9, 10, 14, 15}) {
      EXPECT_EQ(m->ErrorBitsAllowedPerSector(b), b >= 10 && b <= 14 ? 0u : 0xFFFFFFFFu) << b;
      EXPECT_EQ(m->TotallyErrorBitsAllowedInBlock(b), 6u);
    }
  }
  fwtest::SchemeRig plain(rig_job(g, keys(4, 4)), g);
  EXPECT_EQ(plain.build(g.blocks, 4)->TotallyErrorBitsAllowedInBlock(3), 0xFFFFFFFFu);
  EXPECT_TRUE(plain.rig().event_log_contains("Only #-1 error-bits allowed at maximum per block"));
}

struct RefusalCase {
  const char* name;
  const Geometry* g;
  std::vector<std::string> removed;
  Features extra;
  u32 code;
  const char* message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class TolvenaRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(TolvenaRefusals, KeepTheirCodeAndText) {
  const RefusalCase& c = GetParam();
  Features f = keys(4, 4);
  for (const std::string& k : c.removed) f.erase(k);
  for (const auto& [k, v] : c.extra) f[k] = v;
  sim::Job job = rig_job(*c.g, f);
  fwtest::SchemeRig rig(job, *c.g);
  BadBlockMgr::BB_SCHEME_PARAMS p = rig.params(c.g->blocks, 4);
  BadBlockMgr* s = BadBlockMgr::Construct(&p, nullptr);
  const auto e = fwtest::host_error_of([&] { s->Initialize(); });
  ASSERT_TRUE(e) << "accepted";
  EXPECT_EQ(e->code, c.code) << e->text();
  if (c.message != nullptr) {
    EXPECT_EQ(e->message, c.message);
  }
  EXPECT_EQ(e->file, "BBMgr_Tolvena_RBA");
  s->DeleteObj();
}

const char* const kOverRange = "the value of 'Tol: Number of Reserved blocks' is over range!";
const char* const kNextOverRange = "the value of 'Tol: Next Block of Reserved Area' is over range!";
const RefusalCase kRefusalCases[] = {
    {"no_manufactory_id", &fixtures::kSmall2k, {"Tol: Manufactory ID"}, {}, 553, "Missed Special Feature 'Tol: Manufactory ID'"},
    {"no_device_id", &fixtures::kSmall2k, {"Tol: Device ID"}, {}, 553, "Missed Special Feature 'Tol: Device ID'"},
    {"no_reserved_blocks", &fixtures::kSmall2k, {"Tol: Number of Reserved blocks"}, {}, 553,
     "Missed Special Feature 'Tol: Number of Reserved blocks'"},
    {"reserve_beyond_the_device", &fixtures::kSmall2k, {}, {{"Tol: Number of Reserved blocks", 129u}}, 553, kOverRange},
    {"reserve_beyond_the_read_back", &fixtures::kSmall2k, {}, {{"Tol: Number of Reserved blocks", 65u}}, 553, kOverRange},
    {"next_above_the_device", &fixtures::kSmall2k, {}, {{"Tol: Next Block of Reserved Area", 129u}}, 553, kNextOverRange},
    {"next_into_the_data", &fixtures::kSmall2k, {}, {{"Tol: Next Block of Reserved Area", 126u}}, 553, kNextOverRange},
};

INSTANTIATE_TEST_SUITE_P(Tolvena, TolvenaRefusals, ::testing::ValuesIn(kRefusalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The host's memory refused at each allocation of the set-up: the per-socket buffers with
// "No Enough memory allocated\n", the table of read-back blocks with the assertion 32.
TEST(Tolvena, MemoryRefusals) {
  const Geometry& g = fixtures::kSmall2k;
  std::set<std::pair<u32, std::string>> seen;
  for (u32 n = 1; n <= 24; ++n) {
    sim::Job job = rig_job(g, keys(4, 4));
    fwtest::SchemeRig rig(job, g);
    BadBlockMgr::BB_SCHEME_PARAMS p = rig.params(g.blocks, 4);
    BadBlockMgr* s = BadBlockMgr::Construct(&p, nullptr);
    rig.host().fail_allocation(rig.host().memory().allocations + n);
    const auto e = fwtest::host_error_of([&] { s->Initialize(); });
    s->DeleteObj();
    if (e && e->file == "BBMgr_Tolvena_RBA") seen.insert({e->code, e->message});
  }
  EXPECT_EQ(seen, (std::set<std::pair<u32, std::string>>{{553, "No Enough memory allocated\n"},
                                                          {32, "assert failed: m_BadBlockInfo_p"}}));
}

}  // namespace
