// Findings of the board's checkers: access width, unmapped addresses, the NAND protocol
// and state-machine hazards. Every test runs with them on; a finding fails the test unless
// the test expects it (tests/support checks the list at the end of a test).
#pragma once

#include <string>
#include <vector>

#include "nandtypes.h"

namespace sim {

enum class FindingKind {
  access_width,      // a register reached with the wrong width
  unmapped_address,  // a bus access outside the register map
  nand_protocol,     // command other than 70/FF while busy, and the like
  nand_address,      // an address outside the device
  nand_overprogram,  // a page programmed more often than the device allows
  sm_hazard,         // CPU write into a buffer the state machine uses, start while busy
};

struct Finding {
  FindingKind kind;
  std::string text;
};

class Checkers {
 public:
  void report(FindingKind kind, std::string text) { findings_.push_back({kind, std::move(text)}); }
  const std::vector<Finding>& findings() const { return findings_; }
  bool empty() const { return findings_.empty(); }
  void clear() { findings_.clear(); }
  std::size_t count(FindingKind kind) const {
    std::size_t n = 0;
    for (const auto& f : findings_) n += f.kind == kind;
    return n;
  }

 private:
  std::vector<Finding> findings_;
};

inline const char* finding_kind_name(FindingKind kind) {
  switch (kind) {
    case FindingKind::access_width: return "access width";
    case FindingKind::unmapped_address: return "unmapped address";
    case FindingKind::nand_protocol: return "NAND protocol";
    case FindingKind::nand_address: return "NAND address";
    case FindingKind::nand_overprogram: return "NAND over-program";
    case FindingKind::sm_hazard: return "state-machine hazard";
  }
  return "?";
}

}  // namespace sim
