// The i.MX boot-area schemes without the engine: a job whose image carries a DPS record (and
// whatever else a test writes into it), the scheme built and powered up through the rig, and
// the page data it hands out.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dps_device.h"
#include "image.h"
#include "scheme_rig.h"

namespace imxtest {

using fixtures::Geometry;
using BadSets = std::array<std::vector<u32>, 4>;
using Features = std::map<std::string, sim::FeatureValue, std::less<>>;

inline Geometry reshaped(const Geometry& base, u32 blocks, u32 pages) {
  Geometry g = base;
  g.blocks = blocks;
  g.pages_per_block = pages;
  return g;
}

inline u64 page_pos(const Geometry& g, u32 block, u32 page) {
  return (static_cast<u64>(block) * g.pages_per_block + page) * g.page_bytes();
}

struct ImxSetup {
  Geometry g;
  u32 id;
  u32 allowed;
  BadSets bad = {};
  Features keys = {};
  // Writes the scheme's structures into the image (its bytes, every block of the device).
  std::function<void(const Geometry&, std::vector<u8>&)> image = {};
  std::function<void(sim::Job&)> edit = {};
  std::function<void(sim::SimHost&)> host = {};  // before the scheme is built
};

// The job's image without its last `blocks` blocks.
inline void image_cut(sim::Job& j, const Geometry& g, u32 blocks) {
  const std::size_t cut = static_cast<std::size_t>(blocks) * g.pages_per_block * g.page_bytes();
  j.image.bytes.resize(j.image.bytes.size() > cut ? j.image.bytes.size() - cut : 0);
}

inline sim::Job job_of(const ImxSetup& s) {
  sim::Job job = fixtures::make_job(s.g, s.g.blocks);
  std::vector<u8> bytes = sim::Image::from_source(job.image, fixtures::nand_geometry(s.g)).bytes();
  if (s.image) s.image(s.g, bytes);
  job.image = {};
  job.image.bytes = std::move(bytes);
  job.special_features["Bad block handling type"] = s.id;
  job.special_features["BB: max allowed"] = s.allowed;
  for (const auto& [k, v] : s.keys) job.special_features[k] = v;
  for (int d = 0; d < 4; ++d) job.socket(d).bad_blocks = s.bad[static_cast<std::size_t>(d)];
  if (s.edit) s.edit(job);
  return job;
}

// The scheme on the rig: built, and powered up with power_up().
class ImxRig {
 public:
  explicit ImxRig(const ImxSetup& s) : setup_(s), rig_(std::make_unique<fwtest::SchemeRig>(job_of(s), s.g)) {
    fixtures::apply_records(s.g);
  }

  std::optional<sim::HostError> build() {
    if (setup_.host) setup_.host(host());
    return fwtest::host_error_of([&] { scheme_ = rig_->build(setup_.g.blocks, setup_.allowed); });
  }
  bool power_up() { return rig_->power_up(); }
  BadBlockMgr& scheme() { return *scheme_; }
  sim::SimHost& host() { return rig_->host(); }

  std::array<u32, 4> translate(u32 blk) {
    std::array<u32, 4> p = {blk, blk, blk, blk};
    scheme_->BlockNumTranslate(blk, p.data());
    return p;
  }

  // Socket d's page data of image page (blk, page), as many bytes as a page has.
  std::vector<u8> page(int d, u32 blk, u32 page) {
    const u64 bb = static_cast<u64>(setup_.g.pages_per_block) * setup_.g.page_bytes();
    std::vector<u8> window(bb);
    host().image().copy(bb * blk, window.data(), window.size());
    ImagePageInfo info{};
    info.beg_data_p = window.data();
    info.end_data_p = window.data() + window.size() - 1;
    info.data_offset_lo = static_cast<u32>(bb * blk);
    info.data_offset_hi = static_cast<u32>((bb * blk) >> 32);
    info.start_blk = blk;
    info.num_blks = 1;
    BadBlockMgr::DATA_MODE_E mode{};
    u8* data[4] = {};
    scheme_->PageDataGet(blk, page, mode, data, info);
    const u8* p = data[mode == BadBlockMgr::DATA_MODE_PER_DUT ? d : 0];
    if (p == nullptr) return {};
    return std::vector<u8>(p, p + setup_.g.page_bytes());
  }

  std::vector<u8> image_page(u32 blk, u32 page) const {
    std::vector<u8> v(setup_.g.page_bytes());
    rig_->host().image().copy(page_pos(setup_.g, blk, page), v.data(), v.size());
    return v;
  }

 private:
  ImxSetup setup_;
  std::unique_ptr<fwtest::SchemeRig> rig_;
  BadBlockMgr* scheme_ = nullptr;
};

inline std::string error_text(const std::optional<sim::HostError>& e) {
  return e ? std::to_string(e->code) + " " + e->message : "none";
}

// A refusal at set-up: the change that makes the set-up refuse, the code and the message
// (null: any).
struct Refusal {
  const char* name;
  std::function<void(ImxSetup&)> change;
  u32 code;
  const char* message;
};
inline void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

// The set-up of s changed by r against r's refusal from `file`: "" or what differs.
inline std::string refusal_mismatch(ImxSetup s, const Refusal& r, const char* file) {
  r.change(s);
  ImxRig rig(s);
  const auto e = rig.build();
  if (!e) return "accepted";
  if (e->code != r.code || (r.message != nullptr && e->message != r.message) || e->file != file)
    return "raised " + std::to_string(e->code) + " \"" + e->message + "\" from " + e->file;
  return "";
}

}  // namespace imxtest
