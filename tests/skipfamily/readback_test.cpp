// The read-back scheme (BBM_ReadBack, 140): the window of chip blocks its keys give, held
// at both ends inside the device and the blocks the engine asks for; the bad-block tests
// on the chip block that is read; its page pointers held inside the host's window at both
// ends; its special-mark table; its event-log lines; and a whole job whose devices and
// read-back are decoded here.
#include <algorithm>
#include <string>
#include <vector>

#include "BBMgr_ReadBack.h"
#include "ops_rig.h"
#include "skip_misc_rig.h"

namespace {

using fwtest::SchemeRig;
using skipmisc::BadSets;
using skipmisc::kBuildFull;
using skipmisc::Settings;

constexpr u32 kId = 140;

BBMgr_ReadBack& read_back(BadBlockMgr* s) { return *static_cast<BBMgr_ReadBack*>(s); }

bool logged(const sim::SimHost& host, const std::string& line) {
  return std::find(host.event_log().begin(), host.event_log().end(), line) != host.event_log().end();
}

struct WindowRow {
  const char* label;
  u32 image_blocks;
  Settings settings;
  u32 from, blocks, prog;
  const char* placement;  // the event-log line that says where the window goes
};

void PrintTo(const WindowRow& r, std::ostream* os) { *os << r.label; }

class ReadBackWindow : public ::testing::TestWithParam<WindowRow> {};

// The window on this build's device of 4096 blocks: its first chip block and length, the
// blocks the scheme serves, and the lines that announce it. Every window ends inside the
// device (moved) or inside the blocks the engine asks for (not moved).
TEST_P(ReadBackWindow, FromTheKeys) {
  const WindowRow& row = GetParam();
  SchemeRig rig(skipmisc::scheme_job(kId, kBuildFull, row.settings), kBuildFull);
  BadBlockMgr* s = rig.build(row.image_blocks, 80);
  EXPECT_EQ(read_back(s).m_dwReadFromBlock, row.from);
  EXPECT_EQ(read_back(s).m_dwReadBlocks, row.blocks);
  EXPECT_EQ(s->NumBlocksProgGet(), row.prog);
  EXPECT_EQ(s->NumBlocksReadGet(), row.prog);
  const std::string extent = "Only blocks #" + std::to_string(row.from) + "th ~ #" + std::to_string(row.from + row.blocks - 1) +
                             "th of the chip will be read and other location of the image file is meaningless\n";
  EXPECT_TRUE(logged(rig.host(), extent)) << extent;
  EXPECT_TRUE(logged(rig.host(), row.placement)) << row.placement;
}

const char* const kMove = "BBM RB: Move Read Blocks";
const char* const kFrom = "BBM RB: Read Chip Blocks From";
const char* const kTotal = "BBM RB: Total Read Blocks";

const WindowRow kWindows[] = {
    {"no_keys", 4096, {}, 0, 4096, 4096,
     "#0th ~ #4095th blocks of the chip will located at the same location of the image file.\n"},
    {"moved_from_100_total_50", 4096, {{kMove, 1u}, {kFrom, 100u}, {kTotal, 50u}}, 100, 50, 50,
     "#100th ~ #149th blocks of the chip will located from 0th ~ #49th blocks of the image file.\n"},
    {"kept_from_100_total_50", 4096, {{kFrom, 100u}, {kTotal, 50u}}, 100, 50, 4096,
     "#100th ~ #149th blocks of the chip will located at the same location of the image file.\n"},
    {"kept_from_100_total_0", 4096, {{kFrom, 100u}, {kTotal, 0u}}, 100, 3996, 4096,
     "#100th ~ #4095th blocks of the chip will located at the same location of the image file.\n"},
    {"from_at_the_device_end_falls_back", 4096, {{kMove, 1u}, {kFrom, 4096u}}, 0, 4096, 4096,
     "#0th ~ #4095th blocks of the chip will located from 0th ~ #4095th blocks of the image file.\n"},
    {"moved_without_total_ends_at_the_device", 4096, {{kMove, 1u}, {kFrom, 4000u}}, 4000, 96, 96,
     "#4000th ~ #4095th blocks of the chip will located from 0th ~ #95th blocks of the image file.\n"},
    {"kept_without_total_ends_at_the_image", 4096, {{kFrom, 100u}}, 100, 3996, 4096,
     "#100th ~ #4095th blocks of the chip will located at the same location of the image file.\n"},
    {"moved_total_over_the_image", 4096, {{kMove, 1u}, {kFrom, 100u}, {kTotal, 5000u}}, 100, 3996, 3996,
     "#100th ~ #4095th blocks of the chip will located from 0th ~ #3995th blocks of the image file.\n"},
    {"moved_small_image", 50, {{kMove, 1u}, {kFrom, 10u}, {kTotal, 0u}}, 10, 50, 50,
     "#10th ~ #59th blocks of the chip will located from 0th ~ #49th blocks of the image file.\n"},
    {"kept_small_image_total_beyond_it", 50, {{kFrom, 10u}, {kTotal, 45u}}, 10, 40, 50,
     "#10th ~ #49th blocks of the chip will located at the same location of the image file.\n"},
};

INSTANTIATE_TEST_SUITE_P(Keys, ReadBackWindow, ::testing::ValuesIn(kWindows),
                         [](const auto& info) { return std::string(info.param.label); });

// Block by block on a 128-block device with a 128-block image: where each image block is
// translated on each socket and whether its pages are handed out (programmed, verified
// and read) or left out.
struct BlockCheck {
  u32 image_block;
  std::array<u32, 4> phys;
  bool held;
};

struct BlockRow {
  const char* label;
  Settings settings;
  BadSets bad;
  std::vector<BlockCheck> checks;
};

void PrintTo(const BlockRow& r, std::ostream* os) { *os << r.label; }

class ReadBackBlocks : public ::testing::TestWithParam<BlockRow> {};

TEST_P(ReadBackBlocks, TranslationAndPages) {
  const BlockRow& row = GetParam();
  const fixtures::Geometry& g = fixtures::kSmall512;
  SchemeRig rig(skipmisc::scheme_job(kId, g, row.settings, row.bad, g.blocks), g);
  BadBlockMgr* s = rig.build(g.blocks, 10);
  ASSERT_FALSE(rig.power_up());
  EXPECT_EQ(rig.host().failed_duts(), 0);
  std::vector<sim::RequestWindow> windows = rig.host().request_windows();
  for (const BlockCheck& c : row.checks) {
    ASSERT_LT(c.image_block, s->NumBlocksProgGet());
    u32 phys[4] = {};
    s->BlockNumTranslate(c.image_block, phys);
    EXPECT_EQ(std::vector<u32>(phys, phys + 4), std::vector<u32>(c.phys.begin(), c.phys.end()))
        << "image block " << c.image_block;
    sim::RequestWindow& w = windows[c.image_block / sim::max_window_blocks];
    for (u32 page : {0u, g.pages_per_block - 1}) {
      u8* out = nullptr;
      s->PageDataGetRead(c.image_block, page, out, w.info);
      BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
      u8* data[4] = {};
      s->PageDataGet(c.image_block, page, mode, data, w.info);
      EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
      for (u8* p : data) EXPECT_EQ(p, out) << "program and verify see what the read stores";
      if (!c.held) {
        EXPECT_EQ(out, nullptr) << "image block " << c.image_block << " page " << page;
        continue;
      }
      // The image block's own page of the host's window.
      const u64 at = (static_cast<u64>(c.image_block) * g.pages_per_block + page) * g.page_bytes() - w.begin;
      EXPECT_EQ(out, w.data.data() + at) << "image block " << c.image_block << " page " << page;
    }
  }
}

const BlockRow kBlocks[] = {
    {"kept_window",
     {{kFrom, 40u}, {kTotal, 30u}},
     {},
     {{39, {39, 39, 39, 39}, false}, {40, {40, 40, 40, 40}, true}, {69, {69, 69, 69, 69}, true},
      {70, {70, 70, 70, 70}, false}, {127, {127, 127, 127, 127}, false}}},
    {"moved_window",
     {{kMove, 1u}, {kFrom, 40u}, {kTotal, 30u}},
     {},
     {{0, {40, 40, 40, 40}, true}, {29, {69, 69, 69, 69}, true}}},
    // The tests look at the chip block that is read, From + the image block.
    {"moved_bad_chip_block",
     {{kMove, 1u}, {kFrom, 10u}, {kTotal, 30u}},
     {{{}, {15}}},
     {{5, {15, 0, 15, 15}, false}, {15, {25, 25, 25, 25}, true}, {4, {14, 14, 14, 14}, true}}},
    {"kept_bad_block_left_out_everywhere",
     {},
     {{{}, {}, {7}, {7, 9}}},
     {{7, {7, 7, 0, 0}, false}, {9, {9, 9, 9, 0}, false}, {8, {8, 8, 8, 8}, true}}},
    {"bad_blocks_read",
     {{"BBM RB: Read Bad Blocks", 1u}},
     {{{}, {}, {7}}},
     {{7, {7, 7, 7, 7}, true}}},
    // Without a total the moved window ends at the device's last block.
    {"moved_without_total",
     {{kMove, 1u}, {kFrom, 100u}},
     {},
     {{0, {100, 100, 100, 100}, true}, {27, {127, 127, 127, 127}, true}}},
};

INSTANTIATE_TEST_SUITE_P(Blocks, ReadBackBlocks, ::testing::ValuesIn(kBlocks),
                         [](const auto& info) { return std::string(info.param.label); });

// A page outside the host's window, before its first byte or past its last, raises 40 and
// hands out no pointer.
TEST(ReadBack, PagesOutsideTheHostWindowAtEitherEnd) {
  const fixtures::Geometry& g = fixtures::kSmall512;
  SchemeRig rig(skipmisc::scheme_job(kId, g, {}, {}, 16), g);
  BadBlockMgr* s = rig.build(16, 10);
  ASSERT_FALSE(rig.power_up());
  std::vector<sim::RequestWindow> windows = rig.host().request_windows(4, 4);  // image blocks 4 to 7
  ASSERT_EQ(windows.size(), 1u);
  ImagePageInfo& info = windows[0].info;
  u8* out = nullptr;
  s->PageDataGetRead(4, 0, out, info);
  EXPECT_EQ(out, info.beg_data_p);
  s->PageDataGetRead(7, g.pages_per_block - 1, out, info);
  EXPECT_EQ(out + g.page_bytes() - 1, info.end_data_p);
  for (const auto& [block, page] : {std::pair<u32, u32>{3, g.pages_per_block - 1}, {2, 0}, {8, 0}}) {
    out = reinterpret_cast<u8*>(&info);
    const auto e = fwtest::host_error_of([&] { s->PageDataGetRead(block, page, out, info); });
    ASSERT_TRUE(e) << "block " << block << " page " << page;
    EXPECT_EQ(e->code, 40u);
    EXPECT_EQ(e->file, "BBMgr_ReadBack");
    EXPECT_EQ(e->message, "");
  }
}

// The mark table: entries up to the location 0, the code at the location, the end code
// from there to entry m_spare_sz_words.
TEST(ReadBack, MarkTableFromTheStyleAndLocation) {
  SchemeRig rig(skipmisc::scheme_job(kId, kBuildFull, {{"BBM RB: BB Mark Style", 3u}, {"BBM RB: BB Mark Location", 5u}}),
                kBuildFull);
  BadBlockMgr* s = rig.build(64, 80);
  ASSERT_TRUE(s->HasSpecialBBmark());
  const u16* t = s->GetSpecialBBmark();
  ASSERT_NE(t, nullptr);
  std::vector<u16> want(65, 15);
  std::fill(want.begin(), want.begin() + 5, u16{0});
  want[5] = 3;
  EXPECT_EQ(std::vector<u16>(t, t + 65), want);
  EXPECT_TRUE(logged(rig.host(), "BB mark located at #5th of spare area, style is 0x3\n"));
}

struct MarkRefusal {
  const char* label;
  Settings settings;
  u32 fail_allocation;  // host allocation that fails (0: none)
  const char* message;
};

void PrintTo(const MarkRefusal& r, std::ostream* os) { *os << r.label; }

class ReadBackMarkRefusal : public ::testing::TestWithParam<MarkRefusal> {};

// A code without a usable location, or without host memory for its table, stops the
// set-up: the engine would otherwise judge no mark at all.
TEST_P(ReadBackMarkRefusal, AtSetUp) {
  const MarkRefusal& row = GetParam();
  SchemeRig rig(skipmisc::scheme_job(kId, kBuildFull, row.settings), kBuildFull);
  rig.host().fail_allocation(row.fail_allocation);
  const auto e = fwtest::host_error_of([&] { rig.build(64, 80); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, 553u);
  EXPECT_EQ(e->file, "BBMgr_ReadBack");
  EXPECT_EQ(e->message, row.message);
}

const MarkRefusal kMarkRefusals[] = {
    {"location_missing", {{"BBM RB: BB Mark Style", 3u}}, 0, "'BBM RB: BB Mark Location' missed"},
    {"location_past_the_spare_area", {{"BBM RB: BB Mark Style", 3u}, {"BBM RB: BB Mark Location", 64u}}, 0,
     "'BBM RB: BB Mark Location' has bad value"},
    {"no_host_memory", {{"BBM RB: BB Mark Style", 1u}, {"BBM RB: BB Mark Location", 0u}}, 1, "Out of memory"},
};

INSTANTIATE_TEST_SUITE_P(Marks, ReadBackMarkRefusal, ::testing::ValuesIn(kMarkRefusals),
                         [](const auto& info) { return std::string(info.param.label); });

class ReadBackNoCode : public ::testing::TestWithParam<Settings> {};

// Without a code, or with code 0, the engine scans with its own rule.
TEST_P(ReadBackNoCode, NoTable) {
  SchemeRig rig(skipmisc::scheme_job(kId, kBuildFull, GetParam()), kBuildFull);
  BadBlockMgr* s = rig.build(64, 80);
  EXPECT_FALSE(s->HasSpecialBBmark());
  EXPECT_EQ(s->GetSpecialBBmark(), nullptr);
  EXPECT_EQ(rig.host().memory().blocks_in_use, 0u);
}

INSTANTIATE_TEST_SUITE_P(Marks, ReadBackNoCode,
                         ::testing::Values(Settings{}, Settings{{"BBM RB: BB Mark Style", 0u}},
                                           Settings{{"BBM RB: BB Mark Style", 0u}, {"BBM RB: BB Mark Location", 5u}}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// The banner, the warnings of a job that reads bad blocks and the closing note, one line
// per call, in order.
TEST(ReadBack, EventLogOfTheSetUp) {
  SchemeRig rig(skipmisc::scheme_job(kId, kBuildFull, {{"BBM RB: Read Bad Blocks", 7u}}), kBuildFull);
  rig.build(4096, 80);
  const std::string bangs(58, '!');
  const std::vector<std::string> want = {
      "BBMgr_ReadBack::Initialize()\n",
      "\n" + bangs + "\n",
      "This BBM can only be used for 'Load Master' or 'Read Job'\n",
      "If you machine get dead while read or verify, Please ask Morvanta Algo Engineer\n",
      "wether the algo had handled the NULL return of data_p of PageDataGet() and PageDataGetRead() properly\n",
      "\nAnd, it's prefered to close the 'partial download' feature\n",
      bangs + "\n\n",
      "\nAccording the default settings and/or the special feature settings, \n",
      "This BBM will work as below information: \n",
      "As enabled to read the bad block, Please pay attention to the below settings:\n",
      "___1st, If it's a OneNand device, please disable the 'Spare Area' and 'Hardware ECC';\n",
      "___2nd, Verify may have errors because of the error-bits;\n\n",
      "Only blocks #0th ~ #4095th of the chip will be read and other location of the image file is meaningless\n",
      "#0th ~ #4095th blocks of the chip will located at the same location of the image file.\n",
      "\nPlease Note that this BBM may automatically adjust some parameters if you settings had been over range!\n",
  };
  std::vector<std::string> log = rig.host().event_log();
  log.erase(log.begin(), std::find(log.begin(), log.end(), want.front()));
  EXPECT_EQ(log, want);
  EXPECT_EQ(read_back(rig.scheme()).m_bReadBadBlocks, 1);
}

// A whole job with the window moved down from chip block 100 and no total, on a device of
// 128 blocks: chip block 100 + i holds image block i on every socket for the 28 blocks up
// to the device's end, a chip block bad on one socket holds nothing on any, nothing else
// is programmed, and the read gives back the window with erased pages for what was left
// out.
TEST(ReadBack, MovedWindowJobEndsAtTheDevice) {
  const fixtures::Geometry& g = fixtures::kSmall512;
  sim::Job job = skipmisc::scheme_job(kId, g, {{kMove, 1u}, {kFrom, 100u}}, {{{}, {}, {110}}}, g.blocks);
  job.board.fpga = sim::FpgaConfig{sim::FpgaKind::standard, 0x0008, 0};
  fixtures::apply_records(g);
  opstest::OpsRig r(job, g.blocks);
  r.power_up();
  ASSERT_EQ(r.erase(), 0);
  ASSERT_EQ(r.program(), 0);
  ASSERT_EQ(r.verify(), 0);
  EXPECT_EQ(r.host().failed_duts(), 0);
  EXPECT_FALSE(r.rig().event_log_contains("mapped outside the device"));
  const sim::NandGeometry ng = fixtures::nand_geometry(g);
  for (int d = 0; d < 4; ++d) {
    const sim::NandPackage& device = *r.board().socket(d);
    for (u32 chip = 0; chip < g.blocks; ++chip) {
      const bool holds = chip >= 100 && chip != 110;
      if (!holds) {
        EXPECT_EQ(opstest::programmed_pages(r.board(), d, chip), 0u) << "DUT " << d << " chip block " << chip;
        continue;
      }
      for (u32 page = 0; page < g.pages_per_block; ++page) {
        const auto want = opstest::image_page(r.host().image(), ng, chip - 100, page);
        const auto got = device.device_page(chip, page);
        ASSERT_TRUE(std::equal(want.begin(), want.end(), got.begin(), got.end())) << "DUT " << d << " chip block " << chip;
      }
    }
  }
  std::vector<u8> back;
  ASSERT_EQ(r.read(back, 1), 0);
  const u64 block_bytes = static_cast<u64>(g.pages_per_block) * g.page_bytes();
  ASSERT_GE(back.size(), g.blocks * block_bytes);
  for (u32 k = 0; k < g.blocks; ++k) {
    for (u32 page = 0; page < g.pages_per_block; ++page) {
      const bool read = k < 28 && k != 10;
      const std::vector<u8> want = read ? opstest::image_page(r.host().image(), ng, k, page) : std::vector<u8>(g.page_bytes(), 0xFF);
      const auto at = back.begin() + static_cast<std::ptrdiff_t>(k * block_bytes + page * g.page_bytes());
      ASSERT_TRUE(std::equal(want.begin(), want.end(), at)) << "image block " << k << " page " << page;
    }
  }
  r.power_down();
}

}  // namespace
