// The test rig's set-up and its end-of-test checks.
#include "harness.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "LM_Phapi.h"
#include "geometries.h"
#include "rtos.h"

namespace sim::test {

Job small_job(u32 image_blocks, u32 seed) {
  Job job;
  job.board.device = fixtures::nand_geometry(fixtures::kBuild256);
  job.image.random = true;
  job.image.seed = seed;
  job.image.blocks = image_blocks;
  return job;
}

Rig::Rig(const Job& job, RigOptions options) : job_(job) { start(options); }

// Starts from small_job's defaults, so the image stays four random blocks with seed 1; only the
// board and the special features come from the caller.
Rig::Rig(const BoardConfig& config, std::map<std::string, FeatureValue, std::less<>> features,
         RigOptions options) {
  job_ = small_job();
  job_.board = config;
  job_.special_features = std::move(features);
  start(options);
}

void Rig::start(const RigOptions& options) {
  // Read before the board, host and module exist, so blocks already in use are not charged to this
  // rig in finish().
  heap_blocks_at_start_ = rtos::heap_blocks_in_use();
  board_ = std::make_unique<Board>(job_.board);
  hw::attach(board_.get());
  host_ = std::make_unique<SimHost>(job_, *board_);
  // The link is then never started, and finish() goes straight to its checks.
  if (!options.load_module) return;
  const bool ok = link_.connect(host_.get());
  // ADD_FAILURE does not stop the test: the body still runs, possibly with a null algorithm(),
  // which connected() tells.
  if (options.expect_connect && !ok) ADD_FAILURE() << "module handshake failed: " << link_.error();
}

Rig::~Rig() { finish(); }

void Rig::allow_findings(FindingKind kind) { allowed_.push_back(kind); }

// A second call for the same kind replaces the count, and a count of 0 demands that none occur.
void Rig::expect_findings(FindingKind kind, std::size_t count) { expected_[kind] = count; }

void Rig::finish() {
  // The flag is set before any work, so the destructor's call does nothing after an explicit one.
  if (finished_) return;
  finished_ = true;
  if (link_.started()) {
    // After a failed handshake that left an error and no algorithm object, the destroy step is
    // skipped and the module is only killed.
    if (link_.algorithm() != nullptr || link_.error().empty()) {
      if (!link_.destroy()) ADD_FAILURE() << link_.error();
    }
    link_.kill();
  }
  EXPECT_EQ(LM_Phapi::PoolBlocksInUse(), 0u) << "static pool blocks still in use at the module's end";
  EXPECT_EQ(rtos::heap_blocks_in_use(), heap_blocks_at_start_) << "general heap blocks not given back at the module's end";
  const std::string leaks = host_->leak_report();
  EXPECT_TRUE(leaks.empty()) << leaks;

  const Checkers& checkers = board_->checkers();
  for (const auto& [kind, count] : expected_)
    EXPECT_EQ(checkers.count(kind), count) << "findings of kind " << finding_kind_name(kind) << ":\n"
                                           << findings_text();
  // A fault can repeat a finding on every access: the first few are shown one by one.
  constexpr std::size_t shown = 20;
  std::size_t unexpected = 0;
  for (const Finding& f : checkers.findings()) {
    // Already judged by its exact count above, even if the kind is also allowed.
    if (expected_.count(f.kind) != 0) continue;
    if (std::find(allowed_.begin(), allowed_.end(), f.kind) != allowed_.end()) continue;
    if (++unexpected <= shown)
      ADD_FAILURE() << "unexpected checker finding (" << finding_kind_name(f.kind) << "): " << f.text;
  }
  // With 25 unexpected findings, 20 are reported singly and this line adds the total of 25.
  if (unexpected > shown) ADD_FAILURE() << unexpected << " unexpected checker findings in all";
}

bool Rig::event_log_contains(std::string_view text) const {
  // Each line is searched alone, so text running across two lines is not found.
  return std::any_of(event_log().begin(), event_log().end(),
                     [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

std::string Rig::debug_output() { return rtos::debug_output(); }

std::string Rig::findings_text() const {
  std::string t;
  for (const Finding& f : board_->checkers().findings()) {
    t += finding_kind_name(f.kind);
    t += ": ";
    t += f.text;
    t += '\n';
  }
  return t;
}

}  // namespace sim::test
