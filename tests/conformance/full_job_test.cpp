// Conformance of every registered scheme in whole jobs of the real module: the load
// module on four simulated sockets, in the geometries, bad-block sets and modes of
// matrix.h: power-up, erase, program, verify, a read from every passing socket, a second
// power-up, power-down. Every expectation is the row's reference: the sockets failed and
// the line before each report, where every image block lies on each passing socket's
// device and what its pages hold, the pages the scheme writes of its own (its decoder),
// the blocks that stay erased, and what the read gives back.
#include "checks.h"
#include "job_report.h"
#include "matrix.h"
#include "stdnand.h"

namespace {

using namespace conftest;
using opstest::OpsRig;

class FullJob : public ::testing::TestWithParam<Case> {};

// Per socket, the scheme's physical block of every image block below count that the host
// selects for programming (0xFFFFFFFF for the others).
std::array<std::vector<u32>, 4> scheme_map(BadBlockMgr& s, sim::SimHost& host, u32 count) {
  std::array<std::vector<u32>, 4> map;
  for (u32 b = 0; b < count; ++b) {
    u32 phys[4] = {b, b, b, b};  // the engine presets every socket to the image block
    if (host.BlockEnableGet(BLOCK_OP_PROGRAM, b)) {
      s.BlockNumTranslate(b, phys);
    } else {
      std::fill(phys, phys + 4, 0xFFFFFFFFu);
    }
    for (int d = 0; d < 4; ++d) map[static_cast<std::size_t>(d)].push_back(phys[d]);
  }
  return map;
}

// Blocks of a socket's device with programmed pages that are neither in `map` nor in
// `own`, as text ("" when there are none).
std::string programmed_outside(const sim::Board& board, int dut, u32 blocks, const std::vector<u32>& map,
                               const std::set<u32>& own) {
  const std::set<u32> mapped(map.begin(), map.end());
  std::string out;
  for (u32 b = 0; b < blocks; ++b) {
    if (mapped.count(b) != 0 || own.count(b) != 0 || opstest::programmed_pages(board, dut, b) == 0) continue;
    out += (out.empty() ? "" : ", ") + std::to_string(b);
  }
  return out.empty() ? out : "DUT " + std::to_string(dut) + ": blocks programmed outside the map: " + out;
}

// The result line the job runner shows for every socket the scheme failed: its first
// report, and after the colon the scheme's own line for that socket (none when the scheme
// posts none). "" when every line is so, else the lines that differ.
std::string result_line_mismatch(const Outcome& want, const sim::SimHost& host) {
  std::string out;
  for (int d = 0; d < 4; ++d) {
    const SocketOutcome& o = want.sockets[static_cast<std::size_t>(d)];
    if (!o.fails) continue;
    SocketResult result;
    result.socket = static_cast<int>(host_socket(d));
    result.state = SocketResult::State::failed;
    result.fail = o.report;
    result.why = host.fail_reason(d);
    std::string reason = o.reason;
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
    const std::string line = "socket " + std::to_string(result.socket) + ": FAIL (" + socket_fail_text(o.report) +
                             ")" + (reason.empty() ? "" : ": " + reason);
    if (result_line(result) != line) out += "\"" + result_line(result) + "\", not \"" + line + "\"\n";
  }
  return out;
}

TEST_P(FullJob, PropertiesHold) {
  const Case& c = GetParam();
  const SchemeRow& row = *row_of(c.id);
  const Geometry& g = c.g();
  const Situation sit = situation_of(row, c);
  const Outcome want = row.reference.outcome(sit);

  sim::Job job = conformance_job(row.id, sit);
  if (c.mode == Mode::cpu) job.board.fpga = sim::FpgaConfig{sim::FpgaKind::standard, 0x0008, 0};
  fixtures::apply_records(g);
  OpsRig r(job, sit.img_blocks);
  sim::SimHost& host = r.host();
  HostRecord record(host);

  if (c.refused) {
    EXPECT_EQ(refusal_mismatch(row, g, opstest::host_error_of([&] { r.power_up(); })), "");
    return;
  }

  // Power-up: the scheme fails the reference's sockets, each report right after its reason.
  const auto up = opstest::host_error_of([&] { r.power_up(); });
  if (want.failing() == 0x0F) {
    ASSERT_TRUE(up) << "every socket failed, and the power-up went on";
    EXPECT_EQ(up->code, 553u);
    EXPECT_EQ(up->message, want.report_stop ? "Unknown error calling ReportBadBlock"
                                            : "unexpected number or position of bad blocks see eventlog");
  } else {
    ASSERT_FALSE(up) << up->text();
  }
  EXPECT_TRUE(has_line(host.event_log(), std::string("Bad blocking scheme = ") + row.name));
  ASSERT_EQ(host.failed_duts(), want.failing()) << opstest::fails_text(host.socket_fails());
  const std::size_t scheme_fails = host.socket_fails().size();
  EXPECT_EQ(failure_mismatch(want, record, host, scheme_fails), "");
  EXPECT_EQ(result_line_mismatch(want, host), "");
  if (host.active_duts() == 0) {
    r.power_down();
    return;
  }

  // Image blocks the job programs and reads: the scheme's counts, within the host's.
  const u32 prog = std::min(want.prog, host.image_blocks());
  const u32 read = std::min(want.read, host.image_blocks());

  // A scheme whose rule puts image blocks on factory bad blocks fails those sockets in
  // verify: the factory marks do not take the data.
  u8 verify_failing = 0;
  for (int d = 0; d < 4; ++d) {
    const SocketOutcome& o = want.sockets[static_cast<std::size_t>(d)];
    const auto& bad = sit.bad[static_cast<std::size_t>(d)];
    for (u32 k = 0; k < prog && !o.fails; ++k)
      if (std::binary_search(bad.begin(), bad.end(), o.map[k])) verify_failing = static_cast<u8>(verify_failing | 1u << d);
  }
  verify_failing = static_cast<u8>(verify_failing & host.active_duts());

  const auto op_error = [&](const char* what, const auto& call) {
    int answer = -1;
    const auto e = opstest::host_error_of([&] { answer = call(); });
    EXPECT_FALSE(e) << what << ": " << e->text();
    return answer;
  };
  EXPECT_EQ(op_error("erase", [&] { return r.erase(); }), 0);
  EXPECT_EQ(op_error("program", [&] { return r.program(); }), 0);
  // The verify ends as failed only when it fails the last socket.
  const u8 active_before_verify = host.active_duts();
  EXPECT_EQ(op_error("verify", [&] { return r.verify(); }),
            verify_failing != 0 && verify_failing == active_before_verify ? 11 : 0);
  EXPECT_EQ(host.failed_duts(), want.failing() | verify_failing) << opstest::fails_text(host.socket_fails());
  for (std::size_t i = scheme_fails; i < host.socket_fails().size(); ++i) {
    const sim::SocketFail& f = host.socket_fails()[i];
    EXPECT_TRUE(f.op == AlgorithmTypes::DEV_OP_VERIFY && (f.duts & ~verify_failing) == 0)
        << "unexpected failure " << opstest::fail_text(f);
  }
  const u8 passing = host.active_duts();
  const std::size_t fails_after_verify = host.socket_fails().size();

  // The devices: every passing socket holds each image block's pages where the reference
  // puts it, and its own pages as the decoder reads them; nothing else is programmed.
  // A socket the scheme failed at power-up is never programmed.
  for (int d = 0; d < 4; ++d) {
    const SocketOutcome& o = want.sockets[static_cast<std::size_t>(d)];
    if (o.fails) {
      EXPECT_EQ(programmed_outside(r.board(), d, g.blocks, {}, {}), "") << "a socket failed at power-up";
      continue;
    }
    if ((passing & (1u << d)) == 0) continue;
    const auto page_of = [&](u32 block, u32 page) {
      return expected_page(row.reference, sit, host.image(), d, block, page);
    };
    // Image blocks the reference leaves without a block (out of the selection, or left
    // out by the scheme's rule) are not looked for.
    for (u32 k = 0; k < prog; ++k) {
      if (o.map[k] == 0xFFFFFFFFu) continue;
      const std::string mismatch = sim::test::device_mismatch(r.board(), d, page_of, o.map, k, 1);
      EXPECT_EQ(mismatch, "");
      if (!mismatch.empty()) break;
    }
    const std::vector<u32> programmed(o.map.begin(), o.map.begin() + prog);
    EXPECT_EQ(programmed_outside(r.board(), d, g.blocks, programmed, o.own), "");
    if (row.reference.decode) {
      const sim::NandPackage& device = *r.board().socket(d);
      EXPECT_EQ(row.reference.decode(sit, want, d, [&](u32 b, u32 p) { return device.device_page(b, p); }), "")
          << "DUT " << d;
    }
  }

  // A read from every passing socket gives back what the reference says the device holds,
  // for every image block the reference puts on a block.
  const auto o_map = [&](int d) -> const std::vector<u32>& { return want.sockets[static_cast<std::size_t>(d)].map; };
  for (int d = 0; d < 4; ++d) {
    if ((passing & (1u << d)) == 0 || read == 0) continue;
    const SocketOutcome& o = want.sockets[static_cast<std::size_t>(d)];
    std::vector<u8> back;
    ASSERT_EQ(op_error("read", [&] { return r.read(back, d); }), 0) << "DUT " << d;
    const u64 page_bytes = g.page_bytes();
    for (u32 b = 0; b < read; ++b) {
      if (b < o_map(d).size() && o_map(d)[b] == 0xFFFFFFFFu) continue;  // no block holds it
      for (u32 page = 0; page < g.pages_per_block; ++page) {
        const u64 at = (static_cast<u64>(b) * g.pages_per_block + page) * page_bytes;
        const bool no_home = b < o.map.size() && o.map[b] == kNoHome;
        const std::vector<u8> want_page = no_home ? std::vector<u8>(page_bytes, 0xFF)
                                                  : expected_read_page(row.reference, sit, host.image(), d, b, page);
        ASSERT_LE(at + want_page.size(), back.size()) << "the read gave back too little, DUT " << d;
        ASSERT_TRUE(std::equal(want_page.begin(), want_page.end(), back.begin() + static_cast<std::ptrdiff_t>(at)))
            << "read back differs from the reference, DUT " << d << " image block " << b << " page " << page;
      }
    }
  }
  if (!row.excused(Prop::unmapped_selected)) {
    EXPECT_FALSE(r.rig().event_log_contains("mapped outside the device"));
  }

  // Idempotence: a second power-up of the same devices translates as the reference does.
  r.power_down();
  if (row.excused(Prop::repower)) {
    EXPECT_EQ(host.socket_fails().size(), fails_after_verify) << opstest::fails_text(host.socket_fails());
    return;
  }
  r.power_up();
  BadBlockMgr& s = *static_cast<StdNand*>(r.rig().algorithm())->Scheme();
  const auto again = scheme_map(s, host, prog);
  for (int d = 0; d < 4; ++d) {
    if ((host.active_duts() & (1u << d)) != 0) {
      EXPECT_EQ(map_mismatch(again[static_cast<std::size_t>(d)], want.sockets[static_cast<std::size_t>(d)].map, d, prog),
                "");
    }
  }
  r.power_down();
  // The passing sockets finish the job.
  EXPECT_EQ(host.socket_fails().size(), fails_after_verify) << opstest::fails_text(host.socket_fails());
}

INSTANTIATE_TEST_SUITE_P(AllSchemes, FullJob, ::testing::ValuesIn(conformance_cases(true)),
                         [](const ::testing::TestParamInfo<Case>& info) { return case_name(info.param, true); });

}  // namespace
