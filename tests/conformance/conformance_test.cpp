// Conformance of every registered scheme: each is built through the registry and driven
// in the engine's calling order (set-up, two power-ups with their report sequences, the
// translation and the page data of every image block, power-down, destruction) on four
// sockets with random and hostile bad-block sets in every fixture geometry, and the
// properties every scheme must keep are checked after each step.
//
// A scheme that needs settings, or that breaks a property by its own definition, says so
// in its row of scheme_setups() (conformance_table.h), with the reason. full_job_test.cpp
// runs the same schemes through whole jobs of the real module.
#include <cxxabi.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "conformance_table.h"

namespace {

using fwtest::Geometry;
using fwtest::SchemeRig;

using namespace conftest;

using Param = std::tuple<u32, int, int>;  // scheme id, geometry, bad-block set

// Translation of every image block below the programmed count: per socket the physical
// blocks, or the error the translation raised.
struct Map {
  std::array<std::vector<u32>, 4> phys;
  std::optional<sim::HostError> error;
  u32 error_block = 0;
};

Map translate_all(BadBlockMgr& s, sim::SimHost& host, u32 prog) {
  Map map;
  for (u32 b = 0; b < prog; ++b) {
    if (!host.BlockEnableGet(BLOCK_OP_PROGRAM, b)) {
      for (auto& v : map.phys) v.push_back(0xFFFFFFFFu);
      continue;
    }
    u32 phys[4] = {b, b, b, b};  // the engine presets every socket to the image block
    const auto e = fwtest::host_error_of([&] { s.BlockNumTranslate(b, phys); });
    if (e) {
      map.error = e;
      map.error_block = b;
      return map;
    }
    for (int d = 0; d < 4; ++d) map.phys[static_cast<std::size_t>(d)].push_back(phys[d]);
  }
  return map;
}

// FNV-1a over the page data each passing socket receives, to compare power-ups.
struct Digest {
  u64 h = 1469598103934665603ull;
  void add(const u8* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  }
  void add(u32 v) {
    u8 b[4] = {static_cast<u8>(v), static_cast<u8>(v >> 8), static_cast<u8>(v >> 16), static_cast<u8>(v >> 24)};
    add(b, 4);
  }
};

// Each socket's listed bad blocks as the scheme holds them.
std::array<std::vector<u32>, 4> lists_of(const BadBlockMgr& s) {
  std::array<std::vector<u32>, 4> lists;
  for (int d = 0; d < 4; ++d) {
    for (u32 i = 0; i < s.m_bad_blk_listed[d]; ++i) {
      lists[static_cast<std::size_t>(d)].push_back(s.m_bad_blk_table_p[d][i].blk_num);
    }
  }
  return lists;
}

// The name of the object's own class, as its destructor line names it.
std::string class_name(const BadBlockMgr& s) {
  int status = 0;
  char* name = abi::__cxa_demangle(typeid(s).name(), nullptr, nullptr, &status);
  std::string out = status == 0 && name != nullptr ? name : typeid(s).name();
  std::free(name);
  return out;
}

class Conformance : public ::testing::TestWithParam<Param> {
 protected:
  // Page data of every image block below prog and every page, checked page by page;
  // digest receives a digest of what the passing sockets receive.
  void check_page_data(BadBlockMgr& s, SchemeRig& rig, const SchemeSetup& setup, u32 prog, u32 read, u8 passing,
                       u64& digest_out) {
    const Geometry& g = rig.geometry();
    sim::SimHost& host = rig.host();
    void* ws = nullptr;
    const u32 ws_size = host.WorkSpaceGet(&ws);
    const auto inside = [&](const u8* p, u32 bytes, const sim::RequestWindow& w) {
      const u8* beg = w.info.beg_data_p;
      const u8* end = w.info.end_data_p;
      if (p >= beg && p <= end && static_cast<u64>(end - p) + 1 >= bytes) return true;
      const u8* wb = static_cast<const u8*>(ws);
      if (wb != nullptr && p >= wb && static_cast<u64>(wb + ws_size - p) >= bytes) return true;
      return setup.own_page_buffers;
    };
    Digest digest;
    for (const sim::RequestWindow& w : host.request_windows()) {
      host.begin_request(w);
      ImagePageInfo info = w.info;
      for (u32 b = info.start_blk; b < info.start_blk + info.num_blks; ++b) {
        for (u32 page = 0; page < g.pages_per_block; ++page) {
          if (b < prog) {
            const u32 words = s.NumWordsProgPerPageGet(b, page);
            EXPECT_LE(words, g.main_words() + g.spare_words()) << "block " << b << " page " << page;
            const u32 bytes = words * g.word_bytes();
            BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
            u8* data[4] = {};
            const auto e = fwtest::host_error_of([&] { s.PageDataGet(b, page, mode, data, info); });
            ASSERT_FALSE(e) << "page data of block " << b << " page " << page << ": " << e->text();
            if (mode == BadBlockMgr::DATA_MODE_COMMON) {
              for (int d = 1; d < 4; ++d) ASSERT_EQ(data[d], data[0]) << "common mode, block " << b << " page " << page;
            }
            const u64 image_offset = (static_cast<u64>(b) * g.pages_per_block + page) * g.page_bytes();
            for (int d = 0; d < 4; ++d) {
              if (data[d] == nullptr) continue;
              ASSERT_TRUE(inside(data[d], bytes, w)) << "page data outside the window, block " << b << " page " << page;
              if ((passing & (1u << d)) == 0) continue;
              digest.add(b);
              digest.add(page);
              digest.add(static_cast<u32>(d));
              digest.add(data[d], bytes);
              if (!setup.excused(Prop::image_pages) && image_offset < host.image().size()) {
                std::vector<u8> expected(bytes);
                host.image().copy(image_offset, expected.data(), bytes);
                ASSERT_TRUE(std::equal(expected.begin(), expected.end(), data[d]))
                    << "page data is not the image page, block " << b << " page " << page << " DUT " << d;
              }
            }
          }
          if (b < read) {
            const u32 words = s.NumWordsReadPerPageGet(b, page);
            EXPECT_LE(words, g.main_words() + g.spare_words());
            u8* out = nullptr;
            const auto e = fwtest::host_error_of([&] { s.PageDataGetRead(b, page, out, info); });
            ASSERT_FALSE(e) << "read page of block " << b << " page " << page << ": " << e->text();
            if (out != nullptr) {
              ASSERT_TRUE(inside(out, words * g.word_bytes(), w)) << "read page outside the window, block " << b;
            }
          }
        }
      }
      host.end_request();
    }
    digest_out = digest.h;
  }
};

TEST_P(Conformance, PropertiesHold) {
  const auto [id, geometry_index, set_index] = GetParam();
  const Geometry& g = kGeometries[geometry_index];
  const BadSetRow& set_row = kBadSets[set_index];
  const SchemeSetup& setup = setup_of(id);
  const auto bad = make_bad_set(set_row, g);
  const bool rgb = set_row.kind == SetKind::required_good_area;

  const sim::Job job = conformance_job(id, g, setup, bad, rgb);
  SchemeRig rig(job, g);
  sim::SimHost& host = rig.host();

  const std::size_t heap_before = rtos::heap_blocks_in_use();
  void* const pool_base = fwtest::pool_top();

  // 1. Registry: the four queries answer, others answer false.
  BadBlockMgr::BB_QUERY_FP q = nullptr;
  ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(id), &q));
  for (auto what : {BadBlockMgr::BB_SUPPORT_NAME, BadBlockMgr::BB_SUPPORT_UNIQUE_ID, BadBlockMgr::BB_SUPPORT_FILE_NAME,
                    BadBlockMgr::BB_SUPPORT_CONSTRUCTOR}) {
    void* v = nullptr;
    EXPECT_TRUE(q(what, &v));
    if (what != BadBlockMgr::BB_SUPPORT_UNIQUE_ID) {
      EXPECT_NE(v, nullptr);
    }
  }
  void* none = nullptr;
  EXPECT_FALSE(q(static_cast<BadBlockMgr::BB_SUPPORT_QUERY_E>(4), &none));

  // 2. Order: list operations before Initialize raise their error.
  {
    BadBlockMgr::BB_SCHEME_PARAMS p = rig.params(kImageBlocks, kAllowed);
    BadBlockMgr* early = BadBlockMgr::Construct(&p, nullptr);
    ASSERT_NE(early, nullptr);
    if (!setup.excused(Prop::order)) {
      auto e = fwtest::host_error_of([&] { early->NewDevicesNotify(); });
      EXPECT_TRUE(e && e->code == 32) << "NewDevicesNotify before Initialize";
      e = fwtest::host_error_of([&] { early->ReportBadBlock(1, 3); });
      EXPECT_TRUE(e && e->code == 32) << "ReportBadBlock before Initialize";
    }
    early->DeleteObj();
    ASSERT_EQ(fwtest::pool_top(), pool_base);
  }

  BadBlockMgr* s = rig.build(kImageBlocks, kAllowed);
  ASSERT_NE(s, nullptr);

  // Number of failure reports made when each event-log line was posted.
  std::vector<std::size_t> fails_at_line;
  host.on_event([&](const std::string&) { fails_at_line.push_back(host.socket_fails().size()); });

  // 3. Lists before and after the failing rules.
  const bool stop = rig.power_up([&](BadBlockMgr& m) {
    for (int d = 0; d < 4; ++d) {
      const auto& list = bad[static_cast<std::size_t>(d)];
      const u32 want = std::min<u32>(static_cast<u32>(list.size()), kAllowed + 1);
      ASSERT_EQ(m.m_bad_blk_listed[d], want) << "DUT " << d;
      EXPECT_EQ(m.m_bad_blk_found[d], list.size()) << "DUT " << d;
      for (u32 i = 0; i < want; ++i) EXPECT_EQ(m.m_bad_blk_table_p[d][i].blk_num, list[i]) << "DUT " << d;
    }
  });
  if (!setup.excused(Prop::framework_rules)) {
    for (int d = 0; d < 4; ++d) EXPECT_LE(s->m_bad_blk_listed[d], kAllowed) << "DUT " << d;
  }

  // 9. Failures: the expected sockets, each after its reason, and the answer follows the host's.
  const u8 expected_failing = setup.failing ? setup.failing(bad) : framework_failing(bad, rgb);
  EXPECT_EQ(host.failed_duts(), expected_failing);
  const auto& fails = host.socket_fails();
  for (std::size_t i = 0; i < fails.size(); ++i) {
    EXPECT_NE(std::find(fails_at_line.begin(), fails_at_line.end(), i), fails_at_line.end())
        << "failure report " << i << " has no event-log line before it";
    if (!setup.excused(Prop::fail_report)) {
      EXPECT_EQ(fails[i].op, AlgorithmTypes::DEV_OP_READ);
      EXPECT_EQ(__builtin_popcount(fails[i].duts), 1);
      EXPECT_EQ(fails[i].addr, 0u);
      EXPECT_EQ(fails[i].value, 1u);
    }
  }
  EXPECT_EQ(stop, !fails.empty() && host.active_duts() == 0);

  const auto lists_first = lists_of(*s);

  // 4. Counts.
  const u32 prog = s->NumBlocksProgGet();
  const u32 read = s->NumBlocksReadGet();
  EXPECT_LE(read, prog);
  EXPECT_LE(prog, g.blocks);

  // 5 and 6. A passing socket is served, one home per block.
  const u8 passing = host.active_duts();
  const Map map = translate_all(*s, host, prog);
  ASSERT_FALSE(map.error) << "translation of image block " << map.error_block << ": " << map.error->text();
  for (int d = 0; d < 4; ++d) {
    if ((passing & (1u << d)) == 0) continue;
    const auto& list = bad[static_cast<std::size_t>(d)];
    std::set<u32> homes;
    for (u32 b = 0; b < prog; ++b) {
      const u32 p = map.phys[static_cast<std::size_t>(d)][b];
      if (p == 0xFFFFFFFFu && !host.BlockEnableGet(BLOCK_OP_PROGRAM, b)) continue;
      EXPECT_LT(p, g.blocks) << "image block " << b << " DUT " << d;
      if (!setup.excused(Prop::maps_avoid_bad)) {
        EXPECT_FALSE(std::binary_search(list.begin(), list.end(), p)) << "image block " << b << " on bad block " << p
                                                                       << " DUT " << d;
      }
      EXPECT_TRUE(homes.insert(p).second) << "block " << p << " is home of two image blocks on DUT " << d;
    }
    // The scheme's own tables and reserve hold no image block, but for a bad block's
    // chosen replacement.
    if (setup.own_blocks) {
      const std::set<u32> own = setup.own_blocks(*s, d);
      std::set<u32> replacements;
      for (u32 i = 0; i < s->m_bad_blk_listed[d]; ++i) replacements.insert(s->m_bad_blk_table_p[d][i].repl_blk_num);
      for (u32 p : homes) {
        EXPECT_TRUE(own.count(p) == 0 || replacements.count(p) != 0)
            << "an image block lands on block " << p << ", which the scheme keeps for itself, on DUT " << d;
      }
    }
  }

  // 7. Page data.
  u64 digest = 0;
  check_page_data(*s, rig, setup, prog, read, passing, digest);
  if (HasFatalFailure()) return;

  // 11. Idempotence: the same devices give the same maps and page data at the next power-up.
  rig.power_up();
  // Failed sockets are no longer scanned; the others list what they listed.
  const auto lists_again = lists_of(*s);
  for (int d = 0; d < 4; ++d) {
    if ((passing & (1u << d)) == 0) continue;
    EXPECT_EQ(lists_again[static_cast<std::size_t>(d)], lists_first[static_cast<std::size_t>(d)])
        << "a second power-up with the same devices gives other lists on DUT " << d;
  }
  const Map again = translate_all(*s, host, prog);
  ASSERT_FALSE(again.error) << again.error->text();
  for (int d = 0; d < 4; ++d) {
    if ((passing & (1u << d)) != 0) {
      EXPECT_EQ(again.phys[static_cast<std::size_t>(d)], map.phys[static_cast<std::size_t>(d)]) << "DUT " << d;
    }
  }
  u64 digest_again = 0;
  check_page_data(*s, rig, setup, prog, read, passing, digest_again);
  EXPECT_EQ(digest_again, digest);
  rig.power_down();

  // 1 and 10. Destruction: derived class first, the base last; memory all given back.
  host.on_event({});
  const std::string own_class = class_name(*s);
  rtos::debug_clear();
  rig.destroy();
  const std::string dtor = rtos::debug_output();
  ASSERT_GE(dtor.size(), std::string("BadBlockMgr: dtor\n").size());
  EXPECT_EQ(dtor.substr(dtor.size() - 18), "BadBlockMgr: dtor\n") << dtor;
  if (!setup.excused(Prop::dtor_lines)) {
    // One line per class, from the built class down to the base, each class once.
    std::vector<std::string> classes;
    std::istringstream lines(dtor);
    for (std::string line; std::getline(lines, line);) {
      const std::size_t at = line.rfind(": dtor");
      if (at == std::string::npos || at + 6 != line.size()) continue;  // other debug output
      classes.push_back(line.substr(0, at));
    }
    ASSERT_FALSE(classes.empty()) << dtor;
    EXPECT_EQ(classes.front(), own_class) << dtor;
    EXPECT_EQ(std::set<std::string>(classes.begin(), classes.end()).size(), classes.size()) << dtor;
    EXPECT_EQ(std::count(classes.begin(), classes.end(), "BadBlockMgr"), 1) << dtor;
    EXPECT_EQ(classes.back(), "BadBlockMgr") << dtor;
  }
  EXPECT_EQ(fwtest::pool_top(), pool_base);
  EXPECT_EQ(rtos::heap_blocks_in_use(), heap_before);
  EXPECT_EQ(host.leak_report(), "");
}

INSTANTIATE_TEST_SUITE_P(
    AllSchemes, Conformance,
    ::testing::Combine(::testing::ValuesIn(fwtest::registered_ids()),
                       ::testing::Range(0, static_cast<int>(std::size(kGeometries))),
                       ::testing::Range(0, static_cast<int>(std::size(kBadSets)))),
    [](const ::testing::TestParamInfo<Param>& info) {
      return "id" + std::to_string(std::get<0>(info.param)) + "_" + safe_name(kGeometries[std::get<1>(info.param)].name) +
             "_" + kBadSets[std::get<2>(info.param)].name;
    });

}  // namespace
