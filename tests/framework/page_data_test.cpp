// The default page data: the image page itself from the host's window, one pointer for
// all sockets, and its refusals.
#include <cstring>
#include <string>
#include <vector>

#include "BBMgr_Skip.h"
#include "BadBlockMgr.h"
#include "scheme_rig.h"

namespace {

using fwtest::host_error_of;
using fwtest::kBuild256;
using fwtest::make_job;
using fwtest::SchemeRig;

constexpr u32 kImageBlocks = 4;

class PageData : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::Job job = make_job(kBuild256, kImageBlocks);
    job.special_features["Bad block handling type"] = 1u;
    rig_ = std::make_unique<SchemeRig>(job, kBuild256);
    scheme_ = rig_->build(kImageBlocks, 5);
    page_bytes_ = kBuild256.page_bytes();
    block_bytes_ = page_bytes_ * kBuild256.pages_per_block;
  }

  // A window of the image's bytes [first, first + length) as the host hands it over.
  ImagePageInfo window(u32 first, u32 length) {
    const auto& image = rig_->host().image().bytes();
    buf_.assign(image.begin() + first, image.begin() + first + length);
    ImagePageInfo info{};
    info.beg_data_p = buf_.data();
    info.end_data_p = buf_.data() + buf_.size() - 1;
    info.data_offset_lo = first;
    return info;
  }

  std::optional<sim::HostError> page_error(u32 blk, u32 page, ImagePageInfo info) {
    return host_error_of([&] {
      BadBlockMgr::DATA_MODE_E mode;
      u8* data[4] = {};
      scheme_->PageDataGet(blk, page, mode, data, info);
    });
  }

  std::unique_ptr<SchemeRig> rig_;
  BadBlockMgr* scheme_ = nullptr;
  std::vector<u8> buf_;
  u32 page_bytes_ = 0;
  u32 block_bytes_ = 0;
};

TEST_F(PageData, LastPageOfTheWindowIsTheImagePage) {
  ImagePageInfo info = window(block_bytes_, 3 * block_bytes_);  // image blocks 1 to 3
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
  u8* data[4] = {};
  scheme_->PageDataGet(3, 63, mode, data, info);
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(data[0], info.end_data_p + 1 - page_bytes_);
  for (int s = 1; s < 4; ++s) EXPECT_EQ(data[s], data[0]);
  const u8* expected = rig_->host().image().bytes().data() + 4 * block_bytes_ - page_bytes_;
  EXPECT_EQ(std::memcmp(data[0], expected, page_bytes_), 0);

  u8* out = nullptr;
  scheme_->PageDataGetRead(1, 0, out, info);
  EXPECT_EQ(out, buf_.data());
}

struct RefusedPage {
  const char* label;
  u32 blk;
  u32 page;
  u32 first;   // window start, in pages of 4,224 bytes
  u32 length;  // window length, in bytes
};

void PrintTo(const RefusedPage& r, std::ostream* os) { *os << r.label; }

class PageDataRefusal : public PageData, public ::testing::WithParamInterface<RefusedPage> {};

TEST_P(PageDataRefusal, Raises40WithoutMessage) {
  const RefusedPage& row = GetParam();
  const auto e = page_error(row.blk, row.page, window(row.first * kBuild256.page_bytes(), row.length));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, 40u);
  EXPECT_EQ(e->file, "BadBlockMgr");
  EXPECT_EQ(e->message, "");
}

const RefusedPage kRefusedPages[] = {
    // the page's last byte lies one byte beyond the window's end
    {"one_byte_short", 0, 1, 0, 2 * 4224 - 1},
    {"page_before_window", 0, 5, 64, 64 * 4224},
    {"page_after_window", 1, 0, 0, 64 * 4224},
    {"page_beyond_block", 0, 64, 0, 4 * 64 * 4224},
    {"block_beyond_image", 4, 0, 0, 4 * 64 * 4224},
};

INSTANTIATE_TEST_SUITE_P(PageData, PageDataRefusal, ::testing::ValuesIn(kRefusedPages),
                         [](const auto& info) { return std::string(info.param.label); });

// A block inside the image that lies beyond both of the scheme's counts is refused, even
// when the window holds it: the skip scheme with 254 of 256 blocks allowed bad serves 2.
TEST_F(PageData, BlockBeyondTheSchemesCountsIsRefused) {
  BadBlockMgr::BB_SCHEME_PARAMS p = rig_->params(kImageBlocks, 254);
  BadBlockMgr* narrow = BBMgr_Skip::Construct(&p);
  narrow->Initialize();
  ASSERT_EQ(narrow->NumBlocksProgGet(), 2u);
  ASSERT_EQ(narrow->NumBlocksReadGet(), 2u);
  ImagePageInfo info = window(0, kImageBlocks * block_bytes_);
  BadBlockMgr::DATA_MODE_E mode;
  u8* data[4] = {};
  narrow->PageDataGet(1, 63, mode, data, info);
  EXPECT_EQ(data[0], buf_.data() + 2 * block_bytes_ - page_bytes_);
  const auto e = host_error_of([&] { narrow->PageDataGet(2, 0, mode, data, info); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, 40u);
  EXPECT_EQ(e->message, "");
  narrow->DeleteObj();
}

TEST_F(PageData, MissingWindowIsRefused) {
  ImagePageInfo info{};
  const auto e = page_error(0, 0, info);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, 40u);
}

// A scheme that overrides the page data still reads through the framework's own.
class OwnPages : public BBMgr_Skip {
 public:
  using BBMgr_Skip::BBMgr_Skip;
  void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override {
    mode = DATA_MODE_PER_DUT;
    for (int s = 0; s < 4; ++s) data[s] = nullptr;
  }
};

TEST_F(PageData, ReadUsesTheFrameworkPageData) {
  BadBlockMgr::BB_SCHEME_PARAMS p = rig_->params(kImageBlocks, 5);
  BadBlockMgr* own = BadBlockMgr::ConstructScheme<OwnPages>(&p);
  ImagePageInfo info = window(0, 4 * block_bytes_);
  u8* out = nullptr;
  own->PageDataGetRead(2, 1, out, info);
  EXPECT_EQ(out, buf_.data() + 2 * block_bytes_ + page_bytes_);
  own->DeleteObj();
}

}  // namespace
