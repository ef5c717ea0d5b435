// A scheme on the simulated programmer without the engine: the test rig's board and host
// for one job (no module process), the host registered with the hardware helper, and the
// scheme built through the registry and driven in the engine's calling order. At the end
// the scheme is destroyed and the job rig's end checks run: checker findings, the static
// pool, host memory and the general heap.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <optional>
#include <string>
#include <vector>

#include "BadBlockMgr.h"
#include "LM_Phapi.h"
#include "board.h"
#include "geometries.h"
#include "harness.h"
#include "host_errors.h"
#include "job.h"
#include "rtos.h"
#include "sim_host.h"

namespace fwtest {

using fixtures::Geometry;
using fixtures::kBuild256;
using fixtures::kSmall2k;
using fixtures::kSmall512;
using fixtures::kX16Mid;
using fixtures::kX16Small;
using fixtures::make_job;

// Blocks of the pool still handed out are found by where the next block would start.
inline void* pool_top() {
  void* p = LM_Phapi::AlignedBufGet(8);
  LM_Phapi::AlignedBufFree(p);
  return p;
}

class SchemeRig {
 public:
  SchemeRig(const sim::Job& job, const Geometry& g)
      : geometry_(g), job_(job), rig_(job_, sim::test::RigOptions{.load_module = false}) {
    LM_Phapi::LMRegisterAPI(&rig_.host());
  }
  ~SchemeRig() { finish(); }
  SchemeRig(const SchemeRig&) = delete;
  SchemeRig& operator=(const SchemeRig&) = delete;

  // Destroys the scheme and runs the end checks. Runs once.
  void finish() {
    if (finished_) return;
    finished_ = true;
    destroy();
    LM_Phapi::LMRegisterAPI(nullptr);
    rig_.finish();
  }

  sim::test::Rig& rig() { return rig_; }
  sim::SimHost& host() { return rig_.host(); }
  sim::Board& board() { return rig_.board(); }
  const Geometry& geometry() const { return geometry_; }

  BadBlockMgr::BB_SCHEME_PARAMS params(u32 img_blocks, u32 blk_bad_max) {
    BadBlockMgr::BB_SCHEME_PARAMS p{};
    p.dev_blocks = geometry_.blocks;
    p.img_blocks = img_blocks;
    p.pages_per_blk = geometry_.pages_per_block;
    p.blk_bad_max = blk_bad_max;
    p.page_size = geometry_.main_words();
    p.spare_sz_words = geometry_.spare_words();
    p.flashapi_p = &rig_.host();
    p.data_width = static_cast<u8>(geometry_.bus_width);
    return p;
  }

  // The engine's first set-up: Construct, then GetBadBlockMarkOffset, Initialize and
  // NewImageDataNotify. The scheme is the one the job's "Bad block handling type" names.
  BadBlockMgr* build(u32 img_blocks, u32 blk_bad_max) {
    BadBlockMgr::BB_SCHEME_PARAMS p = params(img_blocks, blk_bad_max);
    scheme_ = BadBlockMgr::Construct(&p, nullptr);
    if (scheme_ != nullptr) {
      mark_offset_ = scheme_->GetBadBlockMarkOffset();
      scheme_->Initialize();
      scheme_->NewImageDataNotify();
    }
    return scheme_;
  }

  BadBlockMgr* scheme() { return scheme_; }

  void destroy() {
    power_down();
    if (scheme_ != nullptr) {
      scheme_->DeleteObj();
      scheme_ = nullptr;
    }
  }

  // The engine's bad-block table: one byte per device block, bit s = bad on socket s.
  std::vector<u8> bad_table() const {
    std::vector<u8> table(geometry_.blocks, 0);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
      for (u32 b : job_.socket(s).bad_blocks) {
        if (b < table.size()) table[b] = static_cast<u8>(table[b] | (1u << s));
      }
    }
    return table;
  }

  // One power-up's report sequence in the engine's order; answers BadBlocksReadNotify.
  // Only sockets still active are scanned, as the engine scans them. before_notify, when
  // given, sees the lists as they stand before the failing rules.
  bool power_up(const std::function<void(BadBlockMgr&)>& before_notify = {}) {
    BadBlockMgr& s = *scheme_;
    power_down();
    s.BB_InitialHandleBBMark();
    mark_page_.assign(geometry_.page_bytes(), 0xFF);
    mark_pages_ = 0;
    std::vector<u8> table = bad_table();
    const u8 active = rig_.host().active_duts();
    for (u8& b : table) b = static_cast<u8>(b & active);
    const int mark = s.GetBlocksToMarkBad(mark_counts_, mark_lists_, mark_page_.data(), &mark_pages_);
    marked_ = true;
    if (mark != 2) {
      for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        for (int i = 0; i < mark_counts_[d]; ++i) {
          const u32 b = mark_lists_[d][i];
          if (b < table.size()) table[b] = static_cast<u8>(table[b] | (1u << d));
        }
      }
    }
    s.NewDevicesNotify();
    for (u32 b = 0; b < table.size(); ++b) {
      if (table[b] != 0) {
        if (s.ReportBadBlock(table[b], b) != 0) throw std::runtime_error("ReportBadBlock refused");
      }
    }
    s.ReportBackBadBlock(table.data());
    s.PostBadBlockInfo();
    if (before_notify) before_notify(s);
    return s.BadBlocksReadNotify();
  }

  // The engine's power-down: the scheme gives back what GetBlocksToMarkBad handed out.
  void power_down() {
    if (!marked_ || scheme_ == nullptr) return;
    std::fill(mark_page_.begin(), mark_page_.end(), 0xFF);
    scheme_->CleanUpGetBlocksToMarkBad(mark_counts_, mark_lists_);
    marked_ = false;
  }

  u32 mark_offset() const { return mark_offset_; }

 private:
  Geometry geometry_;
  sim::Job job_;
  sim::test::Rig rig_;
  BadBlockMgr* scheme_ = nullptr;
  u32 mark_offset_ = 0;
  int mark_counts_[MAX_SOCKET_NUM] = {};
  u32* mark_lists_[MAX_SOCKET_NUM] = {};
  std::vector<u8> mark_page_;
  int mark_pages_ = 0;
  bool marked_ = false;
  bool finished_ = false;
};

using sim::test::host_error_of;

inline std::vector<u32> registered_ids() {
  std::vector<u32> ids;
  for (int i = 0; i < BadBlockMgr::iNumBBQEntries; ++i) {
    void* v = nullptr;
    if (BadBlockMgr::BBQ_Ptrs[i] != nullptr && BadBlockMgr::BBQ_Ptrs[i](BadBlockMgr::BB_SUPPORT_UNIQUE_ID, &v)) {
      ids.push_back(static_cast<u32>(reinterpret_cast<std::uintptr_t>(v)));
    }
  }
  return ids;
}

// The set-up of scheme `id` built directly, as no engine would build it: a job of
// `job_image_blocks` image blocks on geometry g, the scheme's record from the geometry with
// `img_blocks` image blocks and `max` allowed bad blocks, changed by `edit`; the host's
// allocation `fail_nth` from then on refused (0: none). Answers the error its Initialize
// raised; the rig's end checks run when it returns.
inline std::optional<sim::HostError> DirectSetUpError(const Geometry& g, u32 id, u32 job_image_blocks, u32 img_blocks,
                                                      u32 max,
                                                      const std::function<void(BadBlockMgr::BB_SCHEME_PARAMS&)>& edit = {},
                                                      u32 fail_nth = 0) {
  sim::Job job = make_job(g, job_image_blocks);
  job.special_features["Bad block handling type"] = id;
  SchemeRig rig(job, g);
  BadBlockMgr::BB_SCHEME_PARAMS p = rig.params(img_blocks, max);
  if (edit) edit(p);
  BadBlockMgr* s = BadBlockMgr::Construct(&p, nullptr);
  if (fail_nth != 0) rig.host().fail_allocation(rig.host().memory().allocations + fail_nth);
  const auto e = host_error_of([&] { s->Initialize(); });
  s->DeleteObj();
  return e;
}

}  // namespace fwtest
