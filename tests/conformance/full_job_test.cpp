// Conformance of every registered scheme in whole jobs of the real module: the load
// module on four simulated sockets, in every fixture geometry with the bad-block sets of
// the table, in the CPU-driven mode and on the page state machine: power-up, erase,
// program, verify, a read from every passing socket, a second power-up, power-down. After
// the job the devices are decoded: every passing socket holds, on the physical block the
// scheme names for each image block, the page data the scheme hands out; the read gives
// the same back; factory bad blocks were never programmed; blocks outside the mapping stay
// erased; the only socket failures are the scheme's own, each after its event-log line.
#include "../engine_ops/ops_rig.h"
#include "conformance_table.h"
#include "stdnand.h"

namespace {

using namespace conftest;
using opstest::Mode;
using opstest::OpsRig;

using FullParam = std::tuple<u32, int, Mode, int>;  // scheme id, geometry, mode, bad-block set

// The device records of a fixture geometry: this build's records with the geometry's
// bus width, page, block and address layout (small pages: one address column byte and a
// one-cycle page read).
void apply_records(const Geometry& g) {
  const bool small_page = g.main_bytes <= 512;
  alg_params.pages_per_blk = g.pages_per_block;
  sim::test::set_record_page(g.bus_width, g.main_bytes, g.spare_bytes);
  alg_params.ale_style = small_page ? 0 : 3;
  _parms.read_options = small_page ? 0 : 1;
}

class FullJob : public ::testing::TestWithParam<FullParam> {};

// Per socket, image block -> physical block for blocks below count that the host still
// selects (0xFFFFFFFF for the others).
std::array<std::vector<u32>, 4> scheme_map(BadBlockMgr& s, sim::SimHost& host, u32 count) {
  std::array<std::vector<u32>, 4> map;
  for (u32 b = 0; b < count; ++b) {
    u32 phys[4] = {b, b, b, b};  // the engine presets every socket to the image block
    if (host.BlockEnableGet(BLOCK_OP_PROGRAM, b))
      s.BlockNumTranslate(b, phys);
    else
      phys[0] = phys[1] = phys[2] = phys[3] = 0xFFFFFFFF;
    for (int d = 0; d < 4; ++d) map[static_cast<std::size_t>(d)].push_back(phys[d]);
  }
  return map;
}

TEST_P(FullJob, PropertiesHold) {
  const auto [id, geometry_index, mode, set_index] = GetParam();
  const Geometry& g = kGeometries[geometry_index];
  const BadSetRow& set_row = kBadSets[set_index];
  const SchemeSetup& setup = setup_of(id);
  const auto bad = make_bad_set(set_row, g);
  const bool rgb = set_row.kind == SetKind::required_good_area;

  sim::Job job = conformance_job(id, g, setup, bad, rgb);
  if (mode == Mode::cpu) job.board.fpga = sim::FpgaConfig{sim::FpgaKind::standard, 0x0008, 0};
  apply_records(g);
  // A scheme's own setting of the maximum holds over the run's.
  job.special_features.try_emplace("BB: max allowed", kAllowed);
  OpsRig r(job, kImageBlocks);
  sim::SimHost& host = r.host();
  std::vector<std::size_t> fails_at_line;
  host.on_event([&](const std::string&) { fails_at_line.push_back(host.socket_fails().size()); });

  // Power-up: the scheme fails the sockets its rules name, each after its reason.
  r.power_up();
  const u8 expected_failing = setup.failing ? setup.failing(bad) : framework_failing(bad, rgb);
  ASSERT_EQ(host.failed_duts(), expected_failing);
  const std::size_t scheme_fails = host.socket_fails().size();
  for (std::size_t i = 0; i < scheme_fails; ++i)
    EXPECT_NE(std::find(fails_at_line.begin(), fails_at_line.end(), i), fails_at_line.end())
        << "failure report " << i << " has no event-log line before it";
  if (host.active_duts() == 0) {
    r.power_down();
    return;
  }

  BadBlockMgr& s = *static_cast<StdNand*>(r.rig().algorithm())->Scheme();
  const u32 prog = std::min(s.NumBlocksProgGet(), kImageBlocks);
  const u32 read = std::min(s.NumBlocksReadGet(), kImageBlocks);
  const auto map = scheme_map(s, host, prog);

  // A scheme that programs image blocks onto bad blocks (by its rules) fails those
  // sockets in verify: the factory marks do not take the data.
  u8 verify_failing = 0;
  if (setup.excused(Prop::maps_avoid_bad)) {
    for (int d = 0; d < 4; ++d)
      for (u32 p : map[static_cast<std::size_t>(d)])
        if (std::binary_search(bad[d].begin(), bad[d].end(), p)) verify_failing = static_cast<u8>(verify_failing | 1u << d);
    verify_failing = static_cast<u8>(verify_failing & host.active_duts());
  }

  EXPECT_EQ(r.erase(), 0);
  EXPECT_EQ(r.program(), 0);
  // The verify ends as failed only when it fails the last socket.
  const u8 active_before_verify = host.active_duts();
  EXPECT_EQ(r.verify(), verify_failing != 0 && verify_failing == active_before_verify ? 11 : 0);
  EXPECT_EQ(host.failed_duts(), expected_failing | verify_failing) << opstest::fails_text(host.socket_fails());
  for (std::size_t i = scheme_fails; i < host.socket_fails().size(); ++i) {
    const sim::SocketFail& f = host.socket_fails()[i];
    EXPECT_TRUE(f.op == AlgorithmTypes::DEV_OP_VERIFY && (f.duts & ~verify_failing) == 0)
        << "unexpected failure " << opstest::fail_text(f);
  }
  const u8 passing = host.active_duts();

  // The devices hold what the scheme meant, block by block through its map.
  std::array<std::set<u32>, 4> mapped;
  for (const sim::RequestWindow& w : host.request_windows()) {
    host.begin_request(w);
    ImagePageInfo info = w.info;
    for (u32 b = info.start_blk; b < info.start_blk + info.num_blks && b < prog; ++b) {
      for (u32 page = 0; page < g.pages_per_block; ++page) {
        const u32 bytes = s.NumWordsProgPerPageGet(b, page) * g.word_bytes();
        BadBlockMgr::DATA_MODE_E mode_ = BadBlockMgr::DATA_MODE_COMMON;
        u8* data[4] = {};
        s.PageDataGet(b, page, mode_, data, info);
        for (int d = 0; d < 4; ++d) {
          const u32 p = map[static_cast<std::size_t>(d)][b];
          if ((passing & (1u << d)) == 0 || p == 0xFFFFFFFFu) continue;
          ASSERT_LT(p, g.blocks);
          mapped[static_cast<std::size_t>(d)].insert(p);
          const u8* want = mode_ == BadBlockMgr::DATA_MODE_COMMON ? data[0] : data[d];
          const auto got = r.board().socket(d)->device_page(p, page);
          if (want == nullptr) continue;
          ASSERT_TRUE(std::equal(want, want + bytes, got.begin()))
              << "DUT " << d << " image block " << b << " page " << page << " on block " << p;
        }
      }
    }
    host.end_request();
  }
  for (int d = 0; d < 4; ++d) {
    if ((passing & (1u << d)) == 0) continue;
    const auto& list = bad[static_cast<std::size_t>(d)];
    for (u32 b = 0; b < g.blocks; ++b) {
      const bool is_bad = std::binary_search(list.begin(), list.end(), b);
      const bool is_mapped = mapped[static_cast<std::size_t>(d)].count(b) != 0;
      if (is_bad && !setup.excused(Prop::maps_avoid_bad)) {
        EXPECT_EQ(opstest::programmed_pages(r.board(), d, b), 0u) << "factory bad block " << b << " programmed, DUT " << d;
      }
      if (!is_bad && !is_mapped) {
        EXPECT_EQ(opstest::programmed_pages(r.board(), d, b), 0u) << "block " << b << " outside the map, DUT " << d;
      }
    }
  }

  // A read from every passing socket gives back what the device holds, and the image.
  for (int d = 0; d < 4; ++d) {
    if ((passing & (1u << d)) == 0 || read == 0) continue;
    std::vector<u8> back;
    ASSERT_EQ(r.read(back, d), 0) << "DUT " << d;
    const u64 page_bytes = g.page_bytes();
    for (u32 b = 0; b < read; ++b) {
      const u32 p = map[static_cast<std::size_t>(d)][b];
      if (p == 0xFFFFFFFFu) continue;
      for (u32 page = 0; page < g.pages_per_block; ++page) {
        const u64 at = (static_cast<u64>(b) * g.pages_per_block + page) * page_bytes;
        const u32 bytes = s.NumWordsReadPerPageGet(b, page) * g.word_bytes();
        const auto got = r.board().socket(d)->device_page(p, page);
        ASSERT_TRUE(std::equal(got.begin(), got.begin() + bytes, back.begin() + static_cast<std::ptrdiff_t>(at)))
            << "read back, DUT " << d << " image block " << b << " page " << page;
        if (!setup.excused(Prop::image_pages)) {
          ASSERT_TRUE(std::equal(back.begin() + static_cast<std::ptrdiff_t>(at),
                                 back.begin() + static_cast<std::ptrdiff_t>(at + bytes),
                                 host.image().bytes().begin() + static_cast<std::ptrdiff_t>(at)))
              << "read back differs from the image, DUT " << d << " image block " << b << " page " << page;
        }
      }
    }
  }
  EXPECT_FALSE(r.rig().event_log_contains("mapped outside the device"));

  // Idempotence: a second power-up of the same devices gives the same maps.
  r.power_down();
  r.power_up();
  const auto again = scheme_map(s, host, prog);
  for (int d = 0; d < 4; ++d) {
    if ((host.active_duts() & (1u << d)) != 0) {
      EXPECT_EQ(again[static_cast<std::size_t>(d)], map[static_cast<std::size_t>(d)]) << "DUT " << d;
    }
  }
  r.power_down();
}

INSTANTIATE_TEST_SUITE_P(
    AllSchemes, FullJob,
    ::testing::Combine(::testing::ValuesIn(fwtest::registered_ids()),
                       ::testing::Range(0, static_cast<int>(std::size(kGeometries))),
                       ::testing::Values(Mode::cpu, Mode::sm), ::testing::Range(0, static_cast<int>(std::size(kBadSets)))),
    [](const ::testing::TestParamInfo<FullParam>& info) {
      return "id" + std::to_string(std::get<0>(info.param)) + "_" + safe_name(kGeometries[std::get<1>(info.param)].name) +
             "_" + opstest::mode_name(std::get<2>(info.param)) + "_" + kBadSets[std::get<3>(info.param)].name;
    });

}  // namespace
