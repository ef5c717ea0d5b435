// Streaming with a scheme of the test's own: pages whose data differ per socket (the
// processor programs and compares them while the stream passes their bytes over), a
// scheme that reads per-socket data from the request's buffer (which streaming cannot
// serve), and a window that reaches beyond the scheme's blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <span>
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
  bool short_page = false;    // page 3 of every block is one word short
  bool own_buffer = false;    // common pages come from a buffer of the scheme's own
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
  u32 NumWordsProgPerPageGet(u32 blk, u32 page) override {
    return m_page_sz_words - (config().short_page && page == 3 ? 1 : 0);
  }
  void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override {
    if (page % 8 != 0 && config().own_buffer) {
      BadBlockMgr::PageDataGet(blk, page, mode, data, info);
      own_.assign(data[0], data[0] + kPageBytes);
      for (u8*& d : std::span<u8*>(data, 4)) d = own_.data();
      return;
    }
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
  std::vector<u8> own_;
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

// Schemes whose pages the stream cannot serve.
struct Refusal {
  const char* name;
  void (*set)(SchemeConfig&);
  u32 code;
  const char* message;
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class StreamRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(StreamRefusal, EndsTheJobWithItsError) {
  GetParam().set(config());
  StreamRig r(scheme_job(2));
  r.power_up();
  const auto e = streamtest::host_error_of([&] { (void)r.program(); });
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->code, GetParam().code);
  EXPECT_EQ(e->file, "stdnand");
  EXPECT_EQ(e->message, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, StreamRefusal,
    ::testing::Values(Refusal{"PartialPage", [](SchemeConfig& c) { c.short_page = true; }, 553,
                              "VL des not support  partial page yet\n"},
                      Refusal{"DataNotTheImages", [](SchemeConfig& c) { c.own_buffer = true; }, 553,
                              "buf_p != data_pp[0]"},
                      Refusal{"PerSocketDataFromTheRequest", [](SchemeConfig& c) { c.fills_request = false; }, 552,
                              "VL not compatible with this BBM\n"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(StreamJobErrors, ARefusedSeekRaises689) {
  StreamRig r(scheme_job(2));
  r.power_up();
  std::vector<sim::RequestWindow> w = r.host().request_windows(0, 2);
  w[0].info.stream_pos_hi = 1;  // far beyond the image
  w[0].info.stream_pos_lo = 0;
  const auto e = streamtest::host_error_of([&] { (void)r.program_window(w[0]); });
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->code, 689u);
  EXPECT_EQ(e->file, "stdnand");
}

// ---- The pseudo request of a per-socket page ----

TEST(PseudoRequest, DescribesOnePageOfTheImage) {
  StreamRig r(scheme_job(2));
  r.power_up();
  ImagePageInfo p{};
  EXPECT_EQ(r.engine().CreatePseudoImagePageInfo(p, 40000, 5), 1);
  ASSERT_NE(p.beg_data_p, nullptr);
  const u64 offset = 4224ull * (40000ull * 64 + 5);  // beyond 32 bits
  EXPECT_EQ(p.end_data_p, p.beg_data_p + kPageBytes - 1);
  EXPECT_EQ(p.start_blk, 40000u);
  EXPECT_EQ(p.num_blks, 1u);
  EXPECT_EQ((static_cast<u64>(p.data_offset_hi) << 32) | p.data_offset_lo, offset);
  EXPECT_EQ((static_cast<u64>(p.stream_pos_hi) << 32) | p.stream_pos_lo, offset);
  EXPECT_EQ(p.data_source, 1u);
  EXPECT_EQ(p.host_20, 0x00010001u);
  EXPECT_EQ(p.host_24, 0x00010000u);
  EXPECT_TRUE(std::all_of(p.beg_data_p, p.end_data_p + 1, [](u8 b) { return b == 0xDE; }));
  std::fill(p.beg_data_p, p.end_data_p + 1, u8{0});
  r.engine().DestroyPseudoImagePageInfo(p);
  EXPECT_EQ(p.beg_data_p, nullptr);
  EXPECT_EQ(p.end_data_p, nullptr);
}

struct FillCase {
  u32 head;  // fill bytes left at the start
  u32 tail;  // and at the end
  bool refused;
};

void PrintTo(const FillCase& c, std::ostream* os) { *os << c.head << " at the start, " << c.tail << " at the end"; }

class PseudoLeftovers : public ::testing::TestWithParam<FillCase> {};

TEST_P(PseudoLeftovers, EightFillBytesAtEitherEndMeanTheSchemeReadTheBuffer) {
  const FillCase c = GetParam();
  StreamRig r(scheme_job(2));
  r.power_up();
  const u32 before = r.host().memory().blocks_in_use;
  ImagePageInfo p{};
  r.engine().CreatePseudoImagePageInfo(p, 1, 2);
  std::fill(p.beg_data_p + c.head, p.end_data_p + 1 - c.tail, u8{0x5A});
  const auto e = streamtest::host_error_of([&] { r.engine().DestroyPseudoImagePageInfo(p); });
  EXPECT_EQ(e.has_value(), c.refused);
  if (e) {
    EXPECT_EQ(e->message, "VL not compatible with this BBM\n");
  }
  EXPECT_EQ(r.host().memory().blocks_in_use, before) << "the page goes back either way";
}

INSTANTIATE_TEST_SUITE_P(Fills, PseudoLeftovers,
                         ::testing::Values(FillCase{0, 0, false}, FillCase{7, 7, false}, FillCase{8, 0, true},
                                           FillCase{0, 8, true}));

}  // namespace
