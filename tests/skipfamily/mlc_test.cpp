// The MLC skip schemes on the real module: which pages of the image reach the devices under
// program, a separate verify and program-verify, in both engine modes, on devices of 64 and
// 128 pages a block. Each device is read back page by page; what a page must hold and
// whether it was programmed at all come from the schemes' page rules as written here.
#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "geometries.h"
#include "ops_rig.h"
#include "scheme_rig.h"

namespace {

using fixtures::Geometry;
using opstest::Mode;
using opstest::OpsRig;
using Op = AlgorithmTypes::DEV_OP_E;

constexpr u32 kImageBlocks = 3;
// Socket 1 has a bad block inside the image, so its image blocks 1 and 2 lie one block up.
const std::vector<u32> kBad[4] = {{}, {1}, {}, {40}};

// How the host runs the job: program then a separate verify, or program-verify.
enum class Run { program_then_verify, program_verify };

const char* run_name(Run r) { return r == Run::program_then_verify ? "program_verify_apart" : "program_verify_op"; }

int run_job(OpsRig& r, Run how) {
  const Op op = how == Run::program_then_verify ? Op::DEV_OP_PROGRAM : Op::DEV_OP_PROG_VERIFY;
  const int programmed = r.program(op);
  if (programmed != 0) return programmed;
  return r.verify(how == Run::program_then_verify ? Op::DEV_OP_VERIFY : Op::DEV_OP_PROG_VERIFY);
}

OpsRig* make_rig(std::unique_ptr<OpsRig>& holder, u32 id, const Geometry& g, Mode mode, const std::vector<u8>& image) {
  sim::Job job = fixtures::make_job(g, kImageBlocks);
  job.image.random = false;
  job.image.bytes = image;
  if (mode == Mode::cpu) job.board.fpga = sim::FpgaConfig{sim::FpgaKind::standard, 0x0008, 0};
  job.special_features["Bad block handling type"] = id;
  for (int d = 0; d < 4; ++d) job.socket(d).bad_blocks = kBad[d];
  fixtures::apply_records(g);
  holder = std::make_unique<OpsRig>(job, kImageBlocks);
  return holder.get();
}

std::string safe(std::string t) {
  for (char& c : t)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return t;
}

// Seeded main bytes that are never a whole erased page, erased spare bytes.
std::vector<u8> seeded_image(const Geometry& g, u32 seed) {
  std::vector<u8> bytes(static_cast<std::size_t>(kImageBlocks) * g.pages_per_block * g.page_bytes(), 0xFF);
  u32 x = 0x2545F491u ^ seed;
  for (std::size_t page = 0; page < static_cast<std::size_t>(kImageBlocks) * g.pages_per_block; ++page)
    for (u32 b = 0; b < g.main_bytes; ++b) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      bytes[page * g.page_bytes() + b] = static_cast<u8>(x & 0x7F);
    }
  return bytes;
}

// ---- Fixed page sets ----

struct FixedSet {
  const char* name;
  u32 id;
  std::set<u32> left_out;  // pages of image block 0 that carry no data
};

const FixedSet kFixedSets[] = {
    {"mlc", 98, {2, 3, 4, 5, 126, 127}},
    {"mlc2", 138, {4, 5, 6, 7, 8, 9, 126, 127}},
    {"mlc4", 176, {4, 5, 6, 7, 8, 9, 126, 127}},
    {"mlc5", 186, {4, 5, 6, 7, 8, 9, 126, 127}},
};

const Geometry* const kFixedGeometries[] = {&fixtures::kPages128, &fixtures::kSmall2k, &fixtures::kX16Mid};

using FixedCase = std::tuple<FixedSet, const Geometry*, Run, Mode>;

class FixedPages : public ::testing::TestWithParam<FixedCase> {};

// Every socket holds image blocks 0 to 2 where the skip rule puts them; the left-out pages
// of image block 0 were never programmed and read back erased, every other page holds the
// image and was programmed once. The verify passes although those pages differ from the
// image: it leaves them out too.
TEST_P(FixedPages, LeftOutPagesAreNeitherProgrammedNorVerified) {
  const auto& [set, g, how, mode] = GetParam();
  const std::vector<u8> image = seeded_image(*g, set.id);
  std::unique_ptr<OpsRig> holder;
  OpsRig& r = *make_rig(holder, set.id, *g, mode, image);
  r.power_up();
  ASSERT_EQ(r.host().failed_duts(), 0);
  ASSERT_EQ(r.erase(), 0);
  EXPECT_EQ(run_job(r, how), 0);
  EXPECT_TRUE(r.host().socket_fails().empty()) << opstest::fails_text(r.host().socket_fails());

  const u32 page_bytes = g->page_bytes();
  std::vector<u32> left_out;  // pages this geometry has
  for (u32 p : set.left_out)
    if (p < g->pages_per_block) left_out.push_back(p);
  EXPECT_EQ(left_out.size(), set.left_out.size() - (g->pages_per_block < 128 ? 2u : 0u));
  for (int d = 0; d < 4; ++d) {
    const auto map = opstest::skip_map(kBad[d], g->blocks, kImageBlocks);
    const sim::NandPackage& dev = *r.board().socket(d);
    for (u32 k = 0; k < kImageBlocks; ++k) {
      for (u32 p = 0; p < g->pages_per_block; ++p) {
        const bool out = k == 0 && std::find(left_out.begin(), left_out.end(), p) != left_out.end();
        const auto got = dev.device_page(map[k], p);
        const auto at = image.begin() + static_cast<std::ptrdiff_t>((k * g->pages_per_block + p) * page_bytes);
        if (out) {
          EXPECT_EQ(dev.program_count(0, map[k], p), 0u) << "DUT " << d << " image block " << k << " page " << p;
          EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](u8 b) { return b == 0xFF; }))
              << "DUT " << d << " page " << p;
        } else {
          EXPECT_EQ(dev.program_count(0, map[k], p), 1u) << "DUT " << d << " image block " << k << " page " << p;
          EXPECT_TRUE(std::equal(got.begin(), got.end(), at)) << "DUT " << d << " image block " << k << " page " << p;
        }
      }
    }
  }

  // The read stores every page of image block 0, the left-out ones as the device holds them.
  std::vector<u8> back;
  ASSERT_EQ(r.read(back, 1), 0);
  ASSERT_GE(back.size(), image.size());
  for (u32 p = 0; p < g->pages_per_block; ++p) {
    const auto at = static_cast<std::ptrdiff_t>(p * page_bytes);
    const bool out = std::find(left_out.begin(), left_out.end(), p) != left_out.end();
    const bool erased = std::all_of(back.begin() + at, back.begin() + at + page_bytes, [](u8 b) { return b == 0xFF; });
    if (out) {
      EXPECT_TRUE(erased) << "page " << p;
    } else {
      EXPECT_TRUE(std::equal(back.begin() + at, back.begin() + at + page_bytes, image.begin() + at)) << "page " << p;
    }
  }
  r.power_down();
}

INSTANTIATE_TEST_SUITE_P(
    Sets, FixedPages,
    ::testing::Combine(::testing::ValuesIn(kFixedSets), ::testing::ValuesIn(kFixedGeometries),
                       ::testing::Values(Run::program_then_verify, Run::program_verify),
                       ::testing::Values(Mode::cpu, Mode::sm)),
    [](const ::testing::TestParamInfo<FixedCase>& info) {
      const FixedCase& c = info.param;
      return std::string(std::get<0>(c).name) + "_" + safe(std::get<1>(c)->name) + "_" + run_name(std::get<2>(c)) + "_" +
             opstest::mode_name(std::get<3>(c));
    });

// ---- Erased pages (scheme 139) ----

// Pages of the image made erased, or erased but for one byte. Page numbers are of image
// block 0 unless `block` says otherwise.
struct ErasedPage {
  u32 block;
  u32 page;
  int byte;  // -1: every byte 0xFF; else the one byte (from the page's start) that is 0x00
};

// The bytes chosen: the first main byte, the last spare byte, the last main byte (on a 16-bit
// bus in the second half of the page's words) and a spare byte clear of the mark positions.
std::vector<ErasedPage> erased_pages(const Geometry& g) {
  return {{0, 0, -1}, {0, 1, 0}, {0, 2, static_cast<int>(g.page_bytes()) - 1}, {0, 3, static_cast<int>(g.main_bytes) - 1},
          {0, g.pages_per_block - 1, -1}, {1, 5, -1}, {2, 0, static_cast<int>(g.main_bytes) + 3}};
}

using ErasedCase = std::tuple<const Geometry*, Run, Mode>;

class ErasedPages : public ::testing::TestWithParam<ErasedCase> {};

// While programming, a page whose image is erased in every byte is never programmed; one
// byte other than 0xFF anywhere in the page makes it programmed. Program-verify programs
// every page. The devices end up holding the image either way, and the verify passes.
TEST_P(ErasedPages, ErasedImagePagesAreSkippedOnlyByAProgram) {
  const auto& [g, how, mode] = GetParam();
  std::vector<u8> image = seeded_image(*g, 139);
  const u32 page_bytes = g->page_bytes();
  std::set<u32> blank;  // image page numbers (block * pages + page) that are all 0xFF
  for (const ErasedPage& e : erased_pages(*g)) {
    const u32 n = e.block * g->pages_per_block + e.page;
    const auto at = image.begin() + static_cast<std::ptrdiff_t>(n * page_bytes);
    std::fill(at, at + page_bytes, u8{0xFF});
    if (e.byte < 0) {
      blank.insert(n);
    } else {
      at[e.byte] = 0x00;
    }
  }
  std::unique_ptr<OpsRig> holder;
  OpsRig& r = *make_rig(holder, 139, *g, mode, image);
  r.power_up();
  ASSERT_EQ(r.host().failed_duts(), 0);
  ASSERT_EQ(r.erase(), 0);
  rtos::debug_clear();
  EXPECT_EQ(run_job(r, how), 0);
  EXPECT_TRUE(r.host().socket_fails().empty()) << opstest::fails_text(r.host().socket_fails());

  for (int d = 0; d < 4; ++d) {
    const auto map = opstest::skip_map(kBad[d], g->blocks, kImageBlocks);
    const sim::NandPackage& dev = *r.board().socket(d);
    for (u32 k = 0; k < kImageBlocks; ++k) {
      for (u32 p = 0; p < g->pages_per_block; ++p) {
        const u32 n = k * g->pages_per_block + p;
        const bool skipped = how == Run::program_then_verify && blank.count(n) != 0;
        EXPECT_EQ(dev.program_count(0, map[k], p), skipped ? 0u : 1u) << "DUT " << d << " image block " << k << " page " << p;
        const auto got = dev.device_page(map[k], p);
        const auto at = image.begin() + static_cast<std::ptrdiff_t>(n * page_bytes);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), at)) << "DUT " << d << " image block " << k << " page " << p;
      }
    }
  }
  // One debug line per page left out, naming the image block and the page.
  const std::string debug = rtos::debug_output();
  for (u32 n : blank) {
    char line[64];
    std::snprintf(line, sizeof line, "Page Skip on Blk = %u, Page = %u\n", n / g->pages_per_block, n % g->pages_per_block);
    EXPECT_EQ(debug.find(line) != std::string::npos, how == Run::program_then_verify) << line;
  }
  r.power_down();
}

INSTANTIATE_TEST_SUITE_P(Geometries, ErasedPages,
                         ::testing::Combine(::testing::Values(&fixtures::kPages128, &fixtures::kX16Mid, &fixtures::kBuild256),
                                            ::testing::Values(Run::program_then_verify, Run::program_verify),
                                            ::testing::Values(Mode::cpu, Mode::sm)),
                         [](const ::testing::TestParamInfo<ErasedCase>& info) {
                           const ErasedCase& c = info.param;
                           return safe(std::get<0>(c)->name) + "_" + run_name(std::get<1>(c)) + "_" +
                                  opstest::mode_name(std::get<2>(c));
                         });

// The rule looks at the host's current operation: only a program leaves an erased page
// out; under every other operation the page keeps its data (pointers into the image).
TEST(ErasedPages, OnlyTheProgramOperationLeavesAnErasedPageOut) {
  const Geometry& g = fixtures::kX16Mid;
  sim::Job job = fixtures::make_job(g, 2);
  job.image.random = false;
  job.image.bytes.assign(2 * g.pages_per_block * g.page_bytes(), 0xFF);
  job.image.bytes[(g.pages_per_block + 1) * g.page_bytes() + 7] = 0x5A;  // page 1 of image block 1 is not erased
  job.special_features["Bad block handling type"] = 139u;
  fwtest::SchemeRig rig(job, g);
  BadBlockMgr* s = rig.build(2, 10);
  rig.power_up();
  sim::SimHost& host = rig.host();
  std::vector<sim::RequestWindow> windows = host.request_windows();
  const sim::RequestWindow& w = windows.front();
  host.begin_request(w);
  ImagePageInfo info = w.info;
  const struct {
    Op op;
    bool left_out;
  } kOps[] = {{Op::DEV_OP_PROGRAM, true},      {Op::DEV_OP_VERIFY, false},    {Op::DEV_OP_PROG_VERIFY, false},
              {Op::DEV_OP_BLANKCHECK, false},  {Op::DEV_OP_READ_VERIFY, false}, {Op::DEV_OP_READ, false},
              {Op::DEV_OP_NONE, false}};
  for (const auto& c : kOps) {
    host.set_current_op(c.op);
    for (u32 page : {0u, 1u}) {
      BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
      u8* data[4] = {};
      s->PageDataGet(1, page, mode, data, info);
      EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
      const u8* want = info.beg_data_p + (g.pages_per_block + page) * g.page_bytes() - info.data_offset_lo;
      const bool out = c.left_out && page == 0;
      for (int d = 0; d < 4; ++d) EXPECT_EQ(data[d], out ? nullptr : want) << "op " << c.op << " page " << page;
    }
  }
  host.end_request();
}

}  // namespace
