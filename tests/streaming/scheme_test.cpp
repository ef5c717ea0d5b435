// Streaming with a scheme of the test's own: pages whose data differ per socket (the
// processor programs and compares them while the stream passes their bytes over), a
// scheme that reads per-socket data from the request's buffer (which streaming cannot
// serve), and a window that reaches beyond the scheme's blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "BadBlockMgr.h"
#include "stream_rig.h"

namespace {

using streamtest::StreamRig;

constexpr u32 kSchemeId = 7201;
constexpr u32 kPageBytes = 4224;
constexpr u64 kBlockBytes = 64ull * kPageBytes;

struct SchemeConfig {
  u32 prog_blocks = 4;
  bool fills_request = true;  // per-socket pages are written into the request's buffer
};

SchemeConfig& config() {
  static SchemeConfig c;
  return c;
}

// Socket i's own bytes of a per-socket page.
u8 socket_byte(u32 blk, u32 page, u32 i, u32 k) { return static_cast<u8>(k * 7 + blk * 31 + page * 3 + i * 0x40); }

// Identity mapping. Every eighth page carries each socket's own data; the others are the
// image's bytes from the request.
class PerSocketScheme : public BadBlockMgr {
 public:
  using BadBlockMgr::BadBlockMgr;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<PerSocketScheme>(p); }

  void BlockNumTranslate(u32 blk, u32* phys) override {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = blk;
  }
  u32 NumBlocksProgGet() override { return config().prog_blocks; }
  u32 NumBlocksReadGet() override { return config().prog_blocks; }
  void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override {
    if (page % 8 != 0) return BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    mode = DATA_MODE_PER_DUT;
    for (u32 i = 0; i < 4; ++i) {
      buf_[i].resize(kPageBytes);
      for (u32 k = 0; k < kPageBytes; ++k) buf_[i][k] = socket_byte(blk, page, i, k);
      data[i] = buf_[i].data();
    }
    if (!config().fills_request) return;
    const u64 offset = (static_cast<u64>(blk) * 64 + page) * kPageBytes - info.data_offset_lo;
    if (offset + kPageBytes <= static_cast<u64>(info.end_data_p - info.beg_data_p) + 1)
      std::memcpy(info.beg_data_p + offset, buf_[0].data(), kPageBytes);
  }

 private:
  std::vector<u8> buf_[4];
};

bool QueryPerSocket(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** out) {
  return BadBlockMgr::BBSchemeQueryAnswer(q, out, "Per-socket test scheme", kSchemeId, "BBMgr_PerSocketTest",
                                          &PerSocketScheme::Construct);
}

sim::Job scheme_job(u32 image_blocks) {
  static const int registered = BadBlockMgr::AddBBScheme(&QueryPerSocket);
  (void)registered;
  sim::Job job = streamtest::stream_job(image_blocks);
  for (auto& s : job.board.sockets) s.bad_blocks.clear();
  job.special_features["Bad block handling type"] = kSchemeId;
  return job;
}

TEST(StreamScheme, PerSocketPagesAreDrivenByTheProcessorAndTheStreamPassesThem) {
  StreamRig r(scheme_job(4));
  r.power_up();
  ASSERT_EQ(r.program(), 0);
  ASSERT_EQ(r.verify(), 0);
  EXPECT_TRUE(r.rig().socket_fails().empty()) << streamtest::fails_text(r.rig().socket_fails());
  std::vector<u8> want(kPageBytes);
  for (u32 dut = 0; dut < 4; ++dut)
    for (u32 blk = 0; blk < 4; ++blk)
      for (u32 page = 0; page < 64; ++page) {
        if (page % 8 == 0)
          for (u32 k = 0; k < kPageBytes; ++k) want[k] = socket_byte(blk, page, dut, k);
        else
          r.host().image().copy((blk * 64ull + page) * kPageBytes, want.data(), kPageBytes);
        const auto got = r.board().socket(static_cast<int>(dut))->device_page(blk, page);
        ASSERT_TRUE(std::equal(want.begin(), want.end(), got.begin(), got.end()))
            << "DUT " << dut << " block " << blk << " page " << page;
      }
}

TEST(StreamScheme, ASchemeThatReadsTheRequestForPerSocketDataIsRefused) {
  config().fills_request = false;
  StreamRig r(scheme_job(2));
  r.power_up();
  const auto e = streamtest::host_error_of([&] { (void)r.program(); });
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->code, 552u);
  EXPECT_EQ(e->file, "stdnand");
  EXPECT_EQ(e->message, "VL not compatible with this BBM\n");
  // The pseudo request's page went back to the host (the rig checks for leaks).
}

TEST(StreamScheme, AWindowBeyondTheSchemesBlocksPassesThroughTheLoader) {
  config().prog_blocks = 2;
  StreamRig r(scheme_job(4));
  r.power_up();
  std::vector<sim::RequestWindow> w = r.host().request_windows(0, 4);
  ASSERT_EQ(w.size(), 1u);
  ASSERT_EQ(r.program_window(w[0]), 0);
  EXPECT_NE(r.rig().debug_output().find("StdNand::Program_VL() blk 2 to 3 - Calc CRC"), std::string::npos);
  for (int dut = 0; dut < 4; ++dut) EXPECT_EQ(streamtest::programmed_pages(r.board(), dut, 2), 0u);
  const auto ends = streamtest::ms_calls(r, 2);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].position + 0x2000, 4 * kBlockBytes) << "the whole window passed through the loader";
  // The closing pass reads the ring into memory of its own: the request's first page
  // still holds what the scheme put there.
  for (u32 k = 0; k < kPageBytes; ++k) ASSERT_EQ(w[0].data[k], socket_byte(0, 0, 0, k)) << "byte " << k;
}

}  // namespace
