// Per-socket page images of the schemes: their memory, their codes and the byte-order rule
// of generated pages. What the device receives is decoded here from the board's rule (a
// 16-bit bus word is b[2k] << 8 | b[2k+1] of the page buffer; with the job's byte swap on
// the FPGA exchanges the two bytes of every word) and compared with the little-endian
// structure the scheme meant: whichever byte order the host uses, the device must hold the
// same 16-bit words.
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "BBMgr_Skip.h"
#include "BBPageImages.h"
#include "FlashAlg64.h"
#include "byteorder.h"
#include "device_records.h"
#include "harness.h"
#include "nand_package.h"
#include "request_windows.h"
#include "scheme_rig.h"

namespace {

using fwtest::Geometry;
using fwtest::host_error_of;
using fwtest::make_job;
using fwtest::SchemeRig;

// An order-dependent two-byte code of the test's own: a running sum and the sum of sums.
void test_code(const u8* data, u32 length, u8* out) {
  u8 a = 0, b = 0;
  for (u32 i = 0; i < length; ++i) {
    a = static_cast<u8>(a + data[i]);
    b = static_cast<u8>(b + a);
  }
  out[0] = a;
  out[1] = b;
}

constexpr u32 kCodeAt = 8;  // spare byte of the code, away from the bad-block mark words

// The structure the scheme means on socket s, as little-endian bytes: a u16 0x1234 + s,
// a u32 0xA1B2C3D4, then the bytes 5A and s.
std::vector<u8> meant(int s) {
  return {static_cast<u8>(0x34 + s), 0x12, 0xD4, 0xC3, 0xB2, 0xA1, 0x5A, static_cast<u8>(s)};
}

// The scheme's way of writing it: field by field, the code over the eight bytes.
void build(BBPageImages& set, u32 kind, int s, BB_CODE_ORDER_E order) {
  u8* p = set.Page(kind, s);
  put_le16(p, static_cast<u16>(0x1234 + s));
  put_le32(p + 2, 0xA1B2C3D4u);
  p[6] = 0x5A;
  p[7] = static_cast<u8>(s);
  const BB_PAGE_CODE code{0, 8, set.MainBytes() + kCodeAt, 2, test_code};
  set.Finish(kind, s, &code, 1, order);
}

// What the device holds from a page buffer, byte k of the page as the device stores it.
std::vector<u8> device_bytes(const u8* buf, u32 bytes, u32 bus_width, bool byte_swap) {
  std::vector<u8> dev(buf, buf + bytes);
  if (bus_width == 16 && byte_swap)
    for (u32 k = 0; k + 1 < bytes; k += 2) std::swap(dev[k], dev[k + 1]);
  return dev;
}

// The device bytes the scheme means for its structure and code: on a 16-bit device each
// word is the little-endian u16 of two structure bytes, stored most significant first.
std::vector<u8> as_device_words(std::vector<u8> bytes, u32 bus_width) {
  if (bus_width == 16)
    for (std::size_t k = 0; k + 1 < bytes.size(); k += 2) std::swap(bytes[k], bytes[k + 1]);
  return bytes;
}

sim::Job skip_job(const Geometry& g) {
  sim::Job job = make_job(g, 2);
  job.special_features["Bad block handling type"] = 1u;
  return job;
}

// The skip scheme on the rig, with a set of page images of host memory.
struct SetRig {
  SetRig(const Geometry& g, u32 kinds) : rig(skip_job(g), g), scheme(rig.build(2, 5)) {
    set.Allocate(*scheme, kinds, BB_PAGES_FROM_HOST, "page_images_test", __LINE__);
  }
  SchemeRig rig;
  BadBlockMgr* scheme;
  BBPageImages set;
};

const Geometry kPageGeometries[] = {fwtest::kSmall512, fwtest::kSmall2k, fwtest::kX16Small, fwtest::kBuild256};

using PagesParam = std::tuple<int, bool, BB_CODE_ORDER_E, BB_PAGE_SOURCE_E>;  // geometry, byte swap, ...

class PageImages : public ::testing::TestWithParam<PagesParam> {};

TEST_P(PageImages, DeviceReceivesTheWordsTheSchemeMeant) {
  const auto& [geometry, byte_swap, order, source] = GetParam();
  const Geometry& g = kPageGeometries[geometry];
  sim::Job job = skip_job(g);
  job.byte_swap = byte_swap;
  SchemeRig rig(job, g);
  BadBlockMgr* scheme = rig.build(2, 5);
  const u64 host_before = rig.host().memory().bytes_in_use;
  const std::size_t heap_before = rtos::heap_in_use();
  {
    BBPageImages set;
    set.Allocate(*scheme, 2, source, "page_images_test", __LINE__);
    const u64 bytes = 2u * MAX_SOCKET_NUM * g.page_bytes();
    EXPECT_EQ(rig.host().memory().bytes_in_use - host_before, source == BB_PAGES_FROM_HOST ? bytes : 0u);
    EXPECT_GE(rtos::heap_in_use() - heap_before, source == BB_PAGES_FROM_HEAP ? bytes : 0u);
    ASSERT_EQ(set.PageBytes(), g.page_bytes());
    ASSERT_EQ(set.MainBytes(), g.main_bytes);

    for (int s = 0; s < MAX_SOCKET_NUM; ++s) build(set, 1, s, order);
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    u8* data[MAX_SOCKET_NUM] = {};
    set.DataGet(1, mode, data);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);

    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
      ASSERT_NE(data[s], nullptr);
      for (int t = 0; t < s; ++t) EXPECT_NE(data[s], data[t]) << "sockets share a page";
      const std::vector<u8> dev = device_bytes(data[s], g.page_bytes(), g.bus_width, byte_swap);

      std::vector<u8> want(g.page_bytes(), 0xFF);
      const std::vector<u8> fields = as_device_words(meant(s), g.bus_width);
      std::copy(fields.begin(), fields.end(), want.begin());
      u8 code[2];
      if (order == BB_CODES_BEFORE_ORDER) {
        // Over the structure as meant, and stored like a little-endian field of it.
        test_code(meant(s).data(), 8, code);
        const std::vector<u8> c = as_device_words({code[0], code[1]}, g.bus_width);
        std::copy(c.begin(), c.end(), want.begin() + g.main_bytes + kCodeAt);
      } else {
        // Over the buffer's bytes after the rule, stored as computed.
        const bool swapped = g.bus_width == 16 && !byte_swap;
        const std::vector<u8> after = swapped ? as_device_words(meant(s), 16) : meant(s);
        test_code(after.data(), 8, code);
        const std::vector<u8> c = device_bytes(code, 2, g.bus_width, byte_swap);
        std::copy(c.begin(), c.end(), want.begin() + g.main_bytes + kCodeAt);
      }
      EXPECT_EQ(dev, want) << "socket " << s;
    }
    // The other kind was not touched.
    EXPECT_EQ(std::vector<u8>(set.Page(0, 3), set.Page(0, 3) + g.page_bytes()), std::vector<u8>(g.page_bytes(), 0xFF));
  }
  EXPECT_EQ(rig.host().memory().bytes_in_use, host_before);
  EXPECT_EQ(rtos::heap_in_use(), heap_before);
}

std::string pages_name(const ::testing::TestParamInfo<PagesParam>& info) {
  std::string name(kPageGeometries[std::get<0>(info.param)].name);
  for (char& c : name)
    if (c == '-') c = '_';
  return name + (std::get<1>(info.param) ? "_swap" : "_noswap") +
         (std::get<2>(info.param) == BB_CODES_BEFORE_ORDER ? "_codes_first" : "_rule_first") +
         (std::get<3>(info.param) == BB_PAGES_FROM_HOST ? "_host" : "_heap");
}

INSTANTIATE_TEST_SUITE_P(Pages, PageImages,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(kPageGeometries))),
                                            ::testing::Bool(),
                                            ::testing::Values(BB_CODES_BEFORE_ORDER, BB_CODES_AFTER_ORDER),
                                            ::testing::Values(BB_PAGES_FROM_HOST, BB_PAGES_FROM_HEAP)),
                         pages_name);

// A patched image page: every socket starts from a copy of the image page, and its codes
// leave the image's bytes as the host laid them out.
TEST(PageImagesSet, PatchedImagePageKeepsTheImageBytes) {
  const Geometry& g = fwtest::kBuild256;
  SetRig r(g, 1);
  BBPageImages& set = r.set;

  const auto& image = r.rig.host().image().bytes();
  ImagePageInfo info{};
  std::vector<u8> window(image.begin(), image.begin() + 2 * g.pages_per_block * g.page_bytes());
  info.beg_data_p = window.data();
  info.end_data_p = window.data() + window.size() - 1;
  info.data_offset_lo = 0;
  set.ImageCopy(0, 1, 3, info);
  const u32 at = (g.pages_per_block + 3) * g.page_bytes();
  const std::vector<u8> page(image.begin() + at, image.begin() + at + g.page_bytes());
  const BB_PAGE_CODE code{0, 512, g.main_bytes + 16, 2, test_code};
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    set.CodesPlace(0, s, &code, 1);
    std::vector<u8> want = page;
    test_code(page.data(), 512, want.data() + g.main_bytes + 16);
    EXPECT_EQ(std::vector<u8>(set.Page(0, s), set.Page(0, s) + g.page_bytes()), want) << "socket " << s;
  }
}

// Refusals: a kind or socket outside the set, a code outside the page or over its own
// bytes, no memory; a second Allocate keeps the pages as they are.
TEST(PageImagesSet, RefusalsAndASecondAllocate) {
  const Geometry& g = fwtest::kSmall512;
  SetRig r(g, 2);
  BBPageImages& set = r.set;
  BadBlockMgr* scheme = r.scheme;
  sim::SimHost& host = r.rig.host();
  set.Page(1, 3)[0] = 0x42;
  set.Allocate(*scheme, 5, BB_PAGES_FROM_HEAP, "page_images_test", __LINE__);
  EXPECT_EQ(set.Kinds(), 2u);
  EXPECT_EQ(set.Page(1, 3)[0], 0x42);

  const BB_PAGE_CODE beyond{0, 8, g.page_bytes() - 1, 2, test_code};
  const BB_PAGE_CODE over_itself{0, 8, 6, 2, test_code};
  const std::vector<std::function<void()>> misuses = {
      [&] { set.Page(2, 0); }, [&] { set.Page(0, 4); }, [&] { set.Page(0, -1); },
      [&] { set.CodesPlace(0, 0, &beyond, 1); }, [&] { set.CodesPlace(0, 0, &over_itself, 1); }};
  for (std::size_t i = 0; i < misuses.size(); ++i) {
    const auto e = host_error_of(misuses[i]);
    ASSERT_TRUE(e) << "misuse " << i;
    EXPECT_EQ(e->code, 32u) << "misuse " << i;
    EXPECT_EQ(e->message.rfind("assert failed: ", 0), 0u) << e->message;
  }

  host.fail_allocation(host.memory().allocations + 1);
  BBPageImages starved;
  const auto e = host_error_of([&] { starved.Allocate(*scheme, 1, BB_PAGES_FROM_HOST, "BBMgr_Starved", 77); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, 553u);
  EXPECT_EQ(e->file, "BBMgr_Starved");
  EXPECT_EQ(e->line, 77u);
  EXPECT_EQ(e->message, "No enough memory allocated\n");
}

// ---- On the device, through the engine ----

constexpr u32 kOwnPageId = 0x7100;

// The skip scheme plus one block of its own behind the image (the last good block of each
// socket), whose first page is generated per socket; its other pages are left erased.
class OwnPageScheme : public BBMgr_Skip {
 public:
  BB_SCHEME_CLASS(OwnPageScheme, BBMgr_Skip);

  void Initialize() override {
    BadBlockMgr::Initialize();
    m_pages.Allocate(*this, 1, BB_PAGES_FROM_HOST, "BBMgr_OwnPageTest", __LINE__);
  }
  u32 NumBlocksProgGet() override { return m_img_blocks; }
  u32 NumBlocksReadGet() override { return m_img_blocks - 1; }
  void BlockNumTranslate(u32 blk, u32* phys) override {
    if (blk + 1 < m_img_blocks) return BBMgr_Skip::BlockNumTranslate(blk, phys);
    std::copy(m_own, m_own + MAX_SOCKET_NUM, phys);
  }
  bool BadBlocksReadNotify() override {
    const bool stop = BadBlockMgr::BadBlocksReadNotify();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
      GoodBlocksPick(s, 0, m_dev_blocks, 1, BB_PICK_LAST, &m_own[s]);
      m_pages.Fill(0, s, 0xFF);
      build(m_pages, 0, s, BB_CODES_BEFORE_ORDER);
    }
    return stop;
  }
  void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override {
    if (blk + 1 < m_img_blocks) return BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    if (page == 0) return m_pages.DataGet(0, mode, data);
    mode = DATA_MODE_PER_DUT;
    std::fill(data, data + MAX_SOCKET_NUM, nullptr);
  }

  BBPageImages m_pages;
  u32 m_own[MAX_SOCKET_NUM] = {};
};

OwnPageScheme::~OwnPageScheme() = default;
BadBlockMgr* OwnPageScheme::Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<OwnPageScheme>(p); }

bool QueryOwnPage(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** out) {
  return BadBlockMgr::BBSchemeQueryAnswer(q, out, "Own page test scheme", kOwnPageId, "BBMgr_OwnPageTest",
                                          &OwnPageScheme::Construct);
}

using DeviceParam = std::tuple<bool, bool>;  // byte swap, CPU-driven

class PageImagesOnTheDevice : public ::testing::TestWithParam<DeviceParam> {};

// The generated page lands on each socket's last good block and holds the meant words;
// verify compares it back; the set's host memory is given back when the module ends.
TEST_P(PageImagesOnTheDevice, HoldsTheMeantWords) {
  const auto [byte_swap, cpu] = GetParam();
  static const int registered = BadBlockMgr::AddBBScheme(&QueryOwnPage);
  ASSERT_GT(registered, 0);
  constexpr u32 kImage = 4;
  sim::Job job = sim::test::small_job(kImage);
  job.blocks = kImage + 1;
  job.byte_swap = byte_swap;
  if (cpu) job.board.fpga = sim::FpgaConfig{sim::FpgaKind::standard, 0x0008, 0};
  job.special_features["Bad block handling type"] = kOwnPageId;
  job.socket(1).bad_blocks = {255};
  job.socket(3).bad_blocks = {250, 254, 255};
  const u32 own[MAX_SOCKET_NUM] = {255, 254, 255, 253};

  sim::test::Rig rig(sim::test::cut_records(job, kImage + 1));
  sim::SimHost& host = rig.host();
  auto& alg = static_cast<FlashAlg64&>(static_cast<FlashAlg&>(*rig.algorithm()));
  host.set_current_op(AlgorithmTypes::DEV_OP_NONE);
  alg.Initialize();
  alg.PowerUp();
  host.set_current_op(AlgorithmTypes::DEV_OP_PROGRAM);
  EXPECT_EQ(sim::test::run_windows(host, host.request_windows(), [&](sim::RequestWindow& w) { return alg.Program(w.info); }), 0);
  host.set_current_op(AlgorithmTypes::DEV_OP_VERIFY);
  EXPECT_EQ(sim::test::run_windows(host, host.request_windows(), [&](sim::RequestWindow& w) { return alg.Verify(w.info); }), 0);
  EXPECT_TRUE(host.socket_fails().empty());

  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    const auto page = rig.board().socket(s)->device_page(own[s], 0);
    const u32 main = static_cast<u32>(page.size()) - 128;
    const auto word = [&](u32 k) { return static_cast<u16>(page[2 * k] << 8 | page[2 * k + 1]); };
    EXPECT_EQ(word(0), 0x1234 + s) << "socket " << s;
    EXPECT_EQ(word(1), 0xC3D4) << "socket " << s;
    EXPECT_EQ(word(2), 0xA1B2) << "socket " << s;
    EXPECT_EQ(word(3), s << 8 | 0x5A) << "socket " << s;
    u8 code[2];
    test_code(meant(s).data(), 8, code);
    EXPECT_EQ(word((main + kCodeAt) / 2), code[1] << 8 | code[0]) << "socket " << s;
    EXPECT_EQ(word(4), 0xFFFF) << "socket " << s;
    EXPECT_TRUE(rig.board().socket(s)->erased(0, own[s], 1)) << "socket " << s;
  }
  host.set_current_op(AlgorithmTypes::DEV_OP_NONE);
  alg.PowerDown();
}

INSTANTIATE_TEST_SUITE_P(Pages, PageImagesOnTheDevice, ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) ? "swap" : "noswap") +
                                  (std::get<1>(info.param) ? "_cpu" : "_sm");
                         });

}  // namespace
