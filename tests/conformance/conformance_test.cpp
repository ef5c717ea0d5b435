// Conformance of every registered scheme, driven directly in the engine's calling order
// (set-up, two power-ups with their report sequences, the translation and the page data
// of every image block, power-down, destruction) on four sockets with the bad-block sets
// and geometries of matrix.h. The scheme's lists, failures, counts, maps and pages are
// checked against its row's reference after each step, and its interface properties
// (registry answers, order, page pointers, destructor lines, memory) on the way.
// full_job_test.cpp runs the same schemes through whole jobs of the real module.
#include <cxxabi.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "checks.h"
#include "matrix.h"
#include "scheme_rig.h"

namespace {

using namespace conftest;
using fwtest::SchemeRig;

// Translation of every image block below prog that the host selects: per socket the
// physical blocks (0xFFFFFFFF for blocks the host does not select), or the error the
// translation raised.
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

// Whether [p, p + bytes) lies inside [base, base + size), without wrapping.
bool inside(const u8* p, u32 bytes, const u8* base, u64 size) {
  if (base == nullptr || p < base) return false;
  const u64 at = static_cast<u64>(p - base);
  return at <= size && size - at >= bytes;
}

class Conformance : public ::testing::TestWithParam<Case> {
 protected:
  // Page data of every image block below prog and every page: the pointers (property 7)
  // and, on passing sockets, the bytes against the reference; the read pages' pointers.
  // digest_out receives a digest of what the passing sockets receive.
  void check_page_data(BadBlockMgr& s, SchemeRig& rig, const SchemeRow& row, const Situation& sit, u32 prog, u32 read,
                       u8 passing, u64& digest_out) {
    const Geometry& g = rig.geometry();
    sim::SimHost& host = rig.host();
    void* ws = nullptr;
    const u32 ws_size = host.WorkSpaceGet(&ws);
    const auto allowed_place = [&](const u8* p, u32 bytes, const sim::RequestWindow& w) {
      const u8* beg = w.info.beg_data_p;
      const u8* end = w.info.end_data_p;  // the window's last byte
      return inside(p, bytes, beg, static_cast<u64>(end - beg) + 1) || inside(p, bytes, static_cast<const u8*>(ws), ws_size) ||
             row.excused(Prop::page_buffers);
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
            for (int d = 0; d < 4; ++d) {
              if (data[d] == nullptr) continue;
              ASSERT_TRUE(allowed_place(data[d], bytes, w)) << "page data outside the window and the work space, block "
                                                            << b << " page " << page;
              if ((passing & (1u << d)) == 0) continue;
              digest.add(b);
              digest.add(page);
              digest.add(static_cast<u32>(d));
              digest.add(data[d], bytes);
              const std::vector<u8> want = expected_page(row.reference, sit, host.image(), d, b, page);
              ASSERT_TRUE(bytes <= want.size() && std::equal(data[d], data[d] + bytes, want.begin()))
                  << "page data differs from the reference's page, block " << b << " page " << page << " DUT " << d;
            }
          }
          if (b < read) {
            const u32 words = s.NumWordsReadPerPageGet(b, page);
            EXPECT_LE(words, g.main_words() + g.spare_words());
            u8* out = nullptr;
            const auto e = fwtest::host_error_of([&] { s.PageDataGetRead(b, page, out, info); });
            ASSERT_FALSE(e) << "read page of block " << b << " page " << page << ": " << e->text();
            if (out != nullptr) {
              ASSERT_TRUE(allowed_place(out, words * g.word_bytes(), w)) << "read page outside the window, block " << b;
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
  const Case& c = GetParam();
  const SchemeRow& row = *row_of(c.id);
  const Geometry& g = c.g();
  const Situation sit = situation_of(row, c);
  const Outcome want = row.reference.outcome(sit);

  SchemeRig rig(conformance_job(row.id, sit), g);
  sim::SimHost& host = rig.host();
  void* const pool_base = fwtest::pool_top();

  // 1. Registry: the four queries answer the row's texts, others answer false.
  BadBlockMgr::BB_QUERY_FP q = nullptr;
  ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(row.id), &q));
  void* v = nullptr;
  ASSERT_TRUE(q(BadBlockMgr::BB_SUPPORT_NAME, &v));
  EXPECT_STREQ(static_cast<const char*>(v), row.name);
  ASSERT_TRUE(q(BadBlockMgr::BB_SUPPORT_UNIQUE_ID, &v));
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(v), row.id);
  ASSERT_TRUE(q(BadBlockMgr::BB_SUPPORT_FILE_NAME, &v));
  EXPECT_STREQ(static_cast<const char*>(v), row.file);
  v = nullptr;
  ASSERT_TRUE(q(BadBlockMgr::BB_SUPPORT_CONSTRUCTOR, &v));
  EXPECT_NE(v, nullptr);
  void* none = nullptr;
  EXPECT_FALSE(q(static_cast<BadBlockMgr::BB_SUPPORT_QUERY_E>(4), &none));

  if (c.refused) {
    if (row.refusal_of(g).at_power_up) {
      const auto built = fwtest::host_error_of([&] { rig.build(sit.img_blocks, sit.allowed); });
      ASSERT_FALSE(built) << "refused at set-up, not at power-up: " << built->text();
      EXPECT_EQ(refusal_mismatch(row, g, fwtest::host_error_of([&] { rig.power_up(); })), "");
      return;
    }
    EXPECT_EQ(refusal_mismatch(row, g, fwtest::host_error_of([&] { rig.build(sit.img_blocks, sit.allowed); })), "");
    return;
  }

  // 2. Order: list operations before Initialize raise their error.
  {
    BadBlockMgr::BB_SCHEME_PARAMS p = rig.params(sit.img_blocks, sit.allowed);
    BadBlockMgr* early = BadBlockMgr::Construct(&p, nullptr);
    ASSERT_NE(early, nullptr);
    if (!row.excused(Prop::order)) {
      auto e = fwtest::host_error_of([&] { early->NewDevicesNotify(); });
      EXPECT_TRUE(e && e->code == 32) << "NewDevicesNotify before Initialize";
      e = fwtest::host_error_of([&] { early->ReportBadBlock(1, 3); });
      EXPECT_TRUE(e && e->code == 32) << "ReportBadBlock before Initialize";
    }
    early->DeleteObj();
    ASSERT_EQ(fwtest::pool_top(), pool_base);
  }

  BadBlockMgr* s = nullptr;
  const auto built = fwtest::host_error_of([&] { s = rig.build(sit.img_blocks, sit.allowed); });
  ASSERT_FALSE(built) << "set-up refuses a geometry the row accepts: " << built->text();
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(has_line(host.event_log(), std::string("Bad blocking scheme = ") + row.name));

  HostRecord record(host);

  // 3. Lists before and after the failing rules: every bad block is counted, and listed
  // unless the reference keeps it out of the list.
  bool stop = false;
  bool report_stopped = false;  // ReportBadBlock answered that the power-up ends
  try {
    stop = rig.power_up([&](BadBlockMgr& m) {
      for (int d = 0; d < 4; ++d) {
        const SocketOutcome& o = want.sockets[static_cast<std::size_t>(d)];
        std::vector<u32> list;
        for (u32 b : sit.bad[static_cast<std::size_t>(d)])
          if (o.unlisted.count(b) == 0) list.push_back(b);
        const u32 listed = std::min<u32>(static_cast<u32>(list.size()), sit.allowed + 1);
        ASSERT_EQ(m.m_bad_blk_listed[d], listed) << "DUT " << d;
        EXPECT_EQ(m.m_bad_blk_found[d], sit.bad[static_cast<std::size_t>(d)].size()) << "DUT " << d;
        for (u32 i = 0; i < listed; ++i) EXPECT_EQ(m.m_bad_blk_table_p[d][i].blk_num, list[i]) << "DUT " << d;
      }
    });
  } catch (const std::runtime_error&) {
    report_stopped = true;
  }
  if (!report_stopped && !row.excused(Prop::lists_cut)) {
    for (int d = 0; d < 4; ++d) EXPECT_LE(s->m_bad_blk_listed[d], sit.allowed) << "DUT " << d;
  }

  // 9. Failures: the reference's sockets, each report right after its reason; the answer
  // follows the host's.
  EXPECT_EQ(host.failed_duts(), want.failing());
  EXPECT_EQ(failure_mismatch(want, record, host, host.socket_fails().size()), "");
  EXPECT_EQ(report_stopped, want.report_stop) << "the report sequence ended by the host's answer";
  if (report_stopped) return;
  EXPECT_EQ(stop, !host.socket_fails().empty() && host.active_duts() == 0);

  const auto lists_first = lists_of(*s);

  // 4. Counts.
  const u32 prog = s->NumBlocksProgGet();
  const u32 read = s->NumBlocksReadGet();
  EXPECT_EQ(prog, want.prog);
  EXPECT_EQ(read, want.read);
  EXPECT_LE(read, prog);
  EXPECT_LE(prog, g.blocks);

  // 5 and 6. A passing socket is served where the reference says, one home per block,
  // none on a block the scheme keeps for itself.
  const u8 passing = host.active_duts();
  const Map map = translate_all(*s, host, prog);
  ASSERT_FALSE(map.error) << "translation of image block " << map.error_block << ": " << map.error->text();
  for (int d = 0; d < 4; ++d) {
    if ((passing & (1u << d)) == 0) continue;
    const SocketOutcome& o = want.sockets[static_cast<std::size_t>(d)];
    const auto& phys = map.phys[static_cast<std::size_t>(d)];
    const auto& list = sit.bad[static_cast<std::size_t>(d)];
    EXPECT_EQ(map_mismatch(phys, o.map, d, prog), "");
    std::set<u32> homes;
    for (u32 b = 0; b < prog; ++b) {
      const u32 p = phys[b];
      if (p == 0xFFFFFFFFu && !host.BlockEnableGet(BLOCK_OP_PROGRAM, b)) continue;
      if (b < o.map.size() && o.map[b] == kNoHome) continue;  // the scheme writes nothing of it there
      EXPECT_LT(p, g.blocks) << "image block " << b << " DUT " << d;
      if (!row.excused(Prop::maps_avoid_bad)) {
        EXPECT_FALSE(std::binary_search(list.begin(), list.end(), p))
            << "image block " << b << " on bad block " << p << " DUT " << d;
      }
      EXPECT_TRUE(homes.insert(p).second) << "block " << p << " is home of two image blocks on DUT " << d;
      EXPECT_EQ(o.own.count(p), 0u) << "image block " << b << " lands on block " << p
                                    << ", which the scheme keeps for itself, on DUT " << d;
    }
  }

  // The program selection: an image block stays selected only where the reference gives it
  // a home on a passing socket (a block it homes and the scheme deselects differs in the
  // maps above), so that no block past a partition's data is programmed somewhere.
  if (passing != 0 && !row.excused(Prop::unmapped_selected)) {
    for (u32 b = 0; b < prog; ++b) {
      if (!host.BlockEnableGet(BLOCK_OP_PROGRAM, b)) continue;
      bool homed = false;
      for (int d = 0; d < 4; ++d) {
        const std::vector<u32>& m = want.sockets[static_cast<std::size_t>(d)].map;
        if ((passing & (1u << d)) != 0 && b < m.size() && m[b] != kNoHome) homed = true;
      }
      EXPECT_TRUE(homed) << "image block " << b
                         << " stays selected for programming, and the reference gives it no block on any passing socket";
      if (!homed) break;
    }
  }

  // 7. Page data.
  u64 digest = 0;
  check_page_data(*s, rig, row, sit, prog, read, passing, digest);
  if (HasFatalFailure()) return;

  // 11. Idempotence: the same devices give the same lists, maps and page data at the next
  // power-up. Failed sockets are no longer scanned; the others list what they listed.
  rig.power_up();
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
  check_page_data(*s, rig, row, sit, prog, read, passing, digest_again);
  EXPECT_EQ(digest_again, digest);
  rig.power_down();

  // 1 and 10. Destruction: one line per class of the row's chain, in its order; the pool
  // as it was (the rig's end checks add the host memory and the heap).
  const std::string own_class = class_name(*s);
  EXPECT_EQ(own_class, row.class_built()) << "the scheme builds another class than its row names";
  rtos::debug_clear();
  rig.destroy();
  std::vector<std::string> classes;
  std::istringstream lines(rtos::debug_output());
  // "<class>: dtor"; one scheme writes a tab after the colon.
  for (std::string line; std::getline(lines, line);) {
    for (const char* tail : {": dtor", ":\tdtor"}) {
      const std::size_t at = line.rfind(tail);
      if (at != std::string::npos && at + 6 == line.size()) classes.push_back(line.substr(0, at));
    }
  }
  EXPECT_EQ(classes, row.dtors) << rtos::debug_output();
  EXPECT_EQ(fwtest::pool_top(), pool_base);
}

INSTANTIATE_TEST_SUITE_P(AllSchemes, Conformance, ::testing::ValuesIn(conformance_cases(false)),
                         [](const ::testing::TestParamInfo<Case>& info) { return case_name(info.param, false); });

}  // namespace
