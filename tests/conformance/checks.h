// Checks that the direct drive and the full job share: the order of the scheme's
// event-log lines and failure reports, and the scheme's translation against the reference.
#pragma once

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "conformance_table.h"
#include "device_pages.h"
#include "host_error.h"
#include "host_record.h"
#include "reference.h"
#include "sim_host.h"

namespace conftest {

// The event log and the failure reports in the order the algorithm made them.
using sim::test::HostRecord;

// Whether the event log holds exactly this line.
inline bool has_line(const std::vector<std::string>& log, const std::string& line) {
  return std::find(log.begin(), log.end(), line) != log.end();
}

// The first `reports` failure reports against the reference: each is the next report of a
// socket the reference fails (its first report, then its further ones in order), right after
// that report's reason, and no socket is reported more often than the reference says. ""
// when they agree, else what differs, one line each.
inline std::string failure_mismatch(const Outcome& want, const HostRecord& record, const sim::SimHost& host,
                                    std::size_t reports) {
  std::string out;
  u8 reported = 0;
  std::array<std::size_t, 4> seen{};
  const auto& fails = host.socket_fails();
  for (std::size_t i = 0; i < reports && i < fails.size(); ++i) {
    const sim::SocketFail& f = fails[i];
    const std::string text = "failure report " + std::to_string(i) + " " + sim::test::fail_text(f);
    const int s = (f.duts & 0x0F) != 0 ? __builtin_ctz(f.duts & 0x0F) : -1;
    if (s < 0) {
      out += text + " names no socket\n";
      continue;
    }
    const SocketOutcome& o = want.sockets[static_cast<std::size_t>(s)];
    if (!o.fails) {
      out += text + ": the reference does not fail DUT " + std::to_string(s) + "\n";
      continue;
    }
    const std::size_t n = seen[static_cast<std::size_t>(s)]++;
    if (n > o.further.size()) {
      out += text + " reports a socket a second time\n";
      continue;
    }
    const std::string& reason = n == 0 ? o.reason : o.further[n - 1].reason;
    const sim::SocketFail& report = n == 0 ? o.report : o.further[n - 1].report;
    if (!sim::test::same_fail(f, report)) out += text + ": the reference reports " + sim::test::fail_text(report) + "\n";
    const std::string* line = record.line_before(i);
    if (!reason.empty() && (line == nullptr || *line != reason))
      out += text + " follows \"" + (line != nullptr ? *line : std::string("no line")) + "\", not \"" + reason + "\"\n";
    reported = static_cast<u8>(reported | f.duts);
  }
  if ((want.failing() & ~reported) != 0)
    out += "sockets the reference fails are not reported (socket mask " + std::to_string(want.failing() & ~reported) +
           ")\n";
  for (int s = 0; s < 4; ++s) {
    const SocketOutcome& o = want.sockets[static_cast<std::size_t>(s)];
    if (o.fails && seen[static_cast<std::size_t>(s)] != 0 && seen[static_cast<std::size_t>(s)] < 1 + o.further.size())
      out += "DUT " + std::to_string(s) + " is reported " + std::to_string(seen[static_cast<std::size_t>(s)]) +
             " times, the reference reports it " + std::to_string(1 + o.further.size()) + " times\n";
  }
  return out;
}

// The first image block below count whose physical block on socket dut differs from the
// reference's map, as text; "" when they agree. Entries the reference leaves without a
// home (kNoHome) are not compared.
inline std::string map_mismatch(const std::vector<u32>& got, const std::vector<u32>& want, int dut, u32 count) {
  for (u32 k = 0; k < count; ++k) {
    const u32 w = k < want.size() ? want[k] : 0xFFFFFFFFu;
    if (k < want.size() && w == kNoHome) continue;
    const u32 g = k < got.size() ? got[k] : 0xFFFFFFFFu;
    if (g != w)
      return "DUT " + std::to_string(dut) + ": image block " + std::to_string(k) + " on block " + std::to_string(g) +
             ", the reference puts it on " + std::to_string(w);
  }
  return "";
}

// The error a refused geometry raised at set-up against the row's refusal of it: "" when
// it is the row's, else what differs.
inline std::string refusal_mismatch(const SchemeRow& row, const Geometry& g, const std::optional<sim::HostError>& e) {
  if (!e) return "the scheme accepts a geometry its row refuses";
  const Refusal& refusal = row.refusal_of(g);
  if (e->code != refusal.code || (refusal.message != nullptr && e->message != refusal.message))
    return "refused with " + e->text() + ", not with the row's refusal";
  return "";
}

}  // namespace conftest
