// The list-page schemes (53 and 72): the list page each device carries in block 0, decoded
// here from the page layout, the image on the good blocks after it, the block counts, the
// sockets that fail and the set-up refusals.
#include <algorithm>
#include <string>
#include <vector>

#include "BBListPage.h"
#include "geometries.h"
#include "list_zone_support.h"
#include "ops_rig.h"
#include "scheme_rig.h"

namespace {

using fixtures::Geometry;
using fwtest::host_error_of;
using fwtest::SchemeRig;
using opstest::OpsRig;
using skipfam::log_line;
using skipfam::read_fail;
using skipfam::good_blocks;
using skipfam::kMode4;
using skipfam::kMode5;
using skipfam::layout_of;
using skipfam::list_bytes;
using skipfam::read_list;

// ---- The devices after a program ----

struct DeviceRow {
  const char* name;
  u32 id;
  const Geometry* g;
  bool byte_swap;
  u32 offset;  // "device blocks offset"; 0: the key is absent
};

void PrintTo(const DeviceRow& r, std::ostream* os) { *os << r.name; }

const DeviceRow kDeviceRows[] = {
    {"mode4_x8_512", 53, &fixtures::kSmall512, false, 0},
    {"mode4_build", 53, &fixtures::kBuild256, false, 0},
    {"mode4_x16_2048_swapped", 53, &fixtures::kX16Mid, true, 0},
    {"mode5_x8_2048", 72, &fixtures::kSmall2k, false, 0},
    {"mode5_x16_512", 72, &fixtures::kX16Small, false, 0},
    {"mode5_x16_512_swapped", 72, &fixtures::kX16Small, true, 0},
    {"mode4_offset2", 53, &fixtures::kSmall512, false, 2},
    {"mode5_offset2", 72, &fixtures::kX16Mid, false, 2},
};

constexpr u32 kImage = 6;
const std::vector<u32> kBad[4] = {{5, 20}, {3}, {1, 2}, {}};

class ListDevices : public ::testing::TestWithParam<DeviceRow> {};

// Block 0 of every socket holds its list in every page (with no offset); the image blocks
// lie on the good blocks after it, from good block 1 (or D + 1); the blocks before them and
// after them stay erased; the read gives the image back.
TEST_P(ListDevices, ListInBlockZeroAndImageAfterIt) {
  const DeviceRow& row = GetParam();
  const Geometry& g = *row.g;
  sim::Job job = fixtures::make_job(g, kImage);
  job.byte_swap = row.byte_swap;
  job.special_features["Bad block handling type"] = row.id;
  if (row.offset != 0) job.special_features["device blocks offset"] = row.offset;
  for (int d = 0; d < 4; ++d) job.socket(d).bad_blocks = kBad[d];
  // 53 counts the list block on top of the image: the host's requests cover it too. 72 with
  // a short image gives the image's last index to the list.
  const u32 n = row.id == 53 && row.offset == 0 ? kImage + 1 : kImage;
  job.blocks = n;
  fixtures::apply_records(g);
  OpsRig r(job, kImage);
  r.power_up();
  ASSERT_EQ(r.host().failed_duts(), 0);
  ASSERT_EQ(r.erase(), 0);
  ASSERT_EQ(r.program(), 0);
  ASSERT_EQ(r.verify(), 0);
  EXPECT_TRUE(r.host().socket_fails().empty()) << opstest::fails_text(r.host().socket_fails());

  const bool list_block = row.offset == 0;
  const u32 image_blocks = list_block ? n - 1 : n;  // image blocks of data on the device
  for (int d = 0; d < 4; ++d) {
    const sim::NandPackage& dev = *r.board().socket(d);
    const std::vector<u32> good = good_blocks(kBad[d], g.blocks);
    std::vector<u32> map;
    for (u32 k = 0; k < image_blocks; ++k) map.push_back(good[k + 1 + row.offset]);
    // With byte swap the image file stores each word less significant byte first, and the
    // device view gives it most significant byte first.
    const auto image_page = [&](u32 block, u32 page) {
      std::vector<u8> bytes = opstest::image_page(r.host().image(), fixtures::nand_geometry(g), block, page);
      if (row.byte_swap && g.bus_width == 16)
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
      return bytes;
    };
    EXPECT_EQ(sim::test::device_mismatch(r.board(), d, image_page, map, 0, image_blocks), "");
    for (u32 b = 0; b < g.blocks; ++b) {
      const bool holds = std::find(map.begin(), map.end(), b) != map.end() || (list_block && b == 0);
      if (!holds) {
        EXPECT_EQ(opstest::programmed_pages(r.board(), d, b), 0u) << "DUT " << d << " block " << b;
      }
    }
    if (!list_block) continue;
    for (u32 p = 0; p < g.pages_per_block; ++p) {
      std::vector<u32> entries;
      EXPECT_EQ(read_list(layout_of(row.id), list_bytes(dev.device_page(0, p), g.bus_width), entries), "")
          << "DUT " << d << " page " << p;
      EXPECT_EQ(entries, kBad[d]) << "DUT " << d << " page " << p;
    }
  }
  // The read covers the image blocks (72's last index is the list block).
  std::vector<u8> back;
  ASSERT_EQ(r.read(back, 2), 0);
  const u64 block_bytes = static_cast<u64>(g.pages_per_block) * g.page_bytes();
  const u64 data = (row.id == 72 && list_block ? kImage - 1 : kImage) * block_bytes;
  ASSERT_GE(back.size(), data);
  const auto& image = r.host().image().bytes();
  EXPECT_TRUE(std::equal(back.begin(), back.begin() + static_cast<std::ptrdiff_t>(data), image.begin()));
  r.power_down();
}

INSTANTIATE_TEST_SUITE_P(Rows, ListDevices, ::testing::ValuesIn(kDeviceRows),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Counts and placement on the full device ----

struct CountRow {
  const char* name;
  u32 id;
  u32 image;
  u32 allowed;
  u32 offset;
  u32 prog;
  u32 read;
};

void PrintTo(const CountRow& r, std::ostream* os) { *os << r.name; }

// 4,096 device blocks: X = 4096 - offset - allowed.
const CountRow kCountRows[] = {
    {"mode4_1000_of_4016", 53, 1000, 80, 0, 1001, 1000},
    {"mode4_full", 53, 4096, 80, 0, 4017, 4016},
    {"mode4_offset2", 53, 4096, 80, 2, 4014, 4014},
    {"mode5_short_image", 72, 1000, 80, 0, 1000, 1000},
    {"mode5_image_of_x", 72, 4016, 80, 0, 4017, 4016},
    {"mode5_full", 72, 4096, 80, 0, 4017, 4016},
    {"mode5_offset2_short", 72, 100, 80, 2, 100, 100},
    {"mode5_offset2_full", 72, 4096, 80, 2, 4014, 4014},
};

class Counts : public ::testing::TestWithParam<CountRow> {};

TEST_P(Counts, ProgrammedAndRead) {
  const CountRow& row = GetParam();
  const Geometry full = fixtures::record_geometry("x16-4096");
  sim::Job job = fixtures::make_job(full, 1);
  job.blocks = full.blocks;  // the job covers the list block wherever the records put it
  job.special_features["Bad block handling type"] = row.id;
  if (row.offset != 0) job.special_features["device blocks offset"] = row.offset;
  SchemeRig rig(job, full);
  BadBlockMgr* s = rig.build(row.image, row.allowed);
  EXPECT_EQ(s->NumBlocksProgGet(), row.prog);
  EXPECT_EQ(s->NumBlocksReadGet(), row.read);
}

INSTANTIATE_TEST_SUITE_P(Rows, Counts, ::testing::ValuesIn(kCountRows),
                         [](const auto& info) { return std::string(info.param.name); });

// 53 with bad block 7 on DUT 1 only, 1,000 image blocks on the full device, 80 allowed:
// image block 0 on block 1, image block 6 on block 8 on DUT 1 and on 7 elsewhere, index 1000
// the list block in block 0, whose pages hold the list of each socket.
TEST(ListPages, TheListBlockIsTheLastIndex) {
  const Geometry full = fixtures::record_geometry("x16-4096");
  sim::Job job = fixtures::make_job(full, 1);
  job.blocks = full.blocks;  // the job covers the list block wherever the records put it
  job.special_features["Bad block handling type"] = 53u;
  job.socket(1).bad_blocks = {7};
  SchemeRig rig(job, full);
  BadBlockMgr* s = rig.build(1000, 80);
  EXPECT_FALSE(rig.power_up());
  ASSERT_EQ(s->NumBlocksProgGet(), 1001u);
  const struct {
    u32 image;
    std::vector<u32> phys;
  } kPlaces[] = {{0, {1, 1, 1, 1}}, {6, {7, 8, 7, 7}}, {999, {1000, 1001, 1000, 1000}}, {1000, {0, 0, 0, 0}}};
  for (const auto& p : kPlaces) {
    u32 phys[4] = {};
    s->BlockNumTranslate(p.image, phys);
    EXPECT_EQ(std::vector<u32>(phys, phys + 4), p.phys) << "image block " << p.image;
  }
  ImagePageInfo info{};  // the list block needs no image window
  for (u32 page : {0u, 63u}) {
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    u8* data[4] = {};
    s->PageDataGet(1000, page, mode, data, info);
    ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
    for (int d = 0; d < 4; ++d) {
      ASSERT_NE(data[d], nullptr);
      std::vector<u32> entries;
      EXPECT_EQ(read_list(kMode4, list_bytes({data[d], full.page_bytes()}, 16), entries), "") << "DUT " << d;
      EXPECT_EQ(entries, d == 1 ? std::vector<u32>{7} : std::vector<u32>{}) << "DUT " << d;
    }
    // DUT 1's page, byte by byte: the count byte 2, two zero bytes, the entry 07 00.
    const std::vector<u8> b = list_bytes({data[1], full.page_bytes()}, 16);
    EXPECT_EQ(std::vector<u8>(b.begin() + 16, b.begin() + 22), (std::vector<u8>{2, 0, 0, 7, 0, 0xFF}));
  }
  // Beyond the scheme's blocks, or past the block's pages: error 40 from the scheme's file.
  for (const auto& [blk, page] : {std::pair<u32, u32>{1002, 0}, {1000, 64}}) {
    BadBlockMgr::DATA_MODE_E mode;
    u8* data[4] = {};
    const auto e = host_error_of([&] { s->PageDataGet(blk, page, mode, data, info); });
    ASSERT_TRUE(e) << blk << " " << page;
    EXPECT_EQ(e->code, 40u);
    EXPECT_EQ(e->file, "BBMgr_MODE4");
  }
}

// Long lists: 300 listed blocks give 72 the count bytes 0x2D 0x01, and 53 the count byte
// 301 modulo 256 = 0x2D; every entry is there, in order.
TEST(ListPages, CountBytesOfLongLists) {
  const Geometry full = fixtures::record_geometry("x16-4096");
  std::vector<u32> bad;
  for (u32 i = 0; i < 300; ++i) bad.push_back(10 + 3 * i);
  for (u32 id : {53u, 72u}) {
    sim::Job job = fixtures::make_job(full, 1);
    job.blocks = full.blocks;  // the job covers the list block wherever the records put it
    job.special_features["Bad block handling type"] = id;
    job.socket(2).bad_blocks = bad;
    SchemeRig rig(job, full);
    BadBlockMgr* s = rig.build(100, 300);
    EXPECT_FALSE(rig.power_up());
    const u32 list_block = s->NumBlocksProgGet() - 1;
    ImagePageInfo info{};
    BadBlockMgr::DATA_MODE_E mode;
    u8* data[4] = {};
    s->PageDataGet(list_block, 5, mode, data, info);
    const std::vector<u8> b = list_bytes({data[2], full.page_bytes()}, 16);
    EXPECT_EQ(b[16], 0x2D) << id;
    EXPECT_EQ(b[17], id == 72 ? 0x01 : 0x00) << id;
    std::vector<u32> entries;
    EXPECT_EQ(read_list(layout_of(id), b, entries), "") << id;
    EXPECT_EQ(entries, bad) << id;
  }
}

// ---- Sockets that cannot hold the image ----

struct FailRow {
  const char* name;
  u32 id;
  u32 image;     // image blocks of the records (the scheme's m_img_blocks)
  u32 offset;
  std::array<std::vector<u32>, 4> bad;
  bool stop_on_fail;
  std::vector<std::string> events;
  bool answer;   // BadBlocksReadNotify
};

void PrintTo(const FailRow& r, std::ostream* os) { *os << r.name; }

// 128-block devices, 10 allowed: X = 118 - offset. A full image needs N = 119 good blocks
// (the list block and 118 image blocks), or N + D + 1 with an offset D.
std::vector<u32> spread(u32 count, u32 first) {
  std::vector<u32> v;
  for (u32 i = 0; i < count; ++i) v.push_back(first + 11 * i);
  return v;
}

const FailRow kFailRows[] = {
    // Exactly the allowed count leaves 118 good blocks: one short of 53's 119.
    {"mode4_exactly_allowed_full_image",
     53, 128, 0, {{spread(10, 3), spread(9, 3), {}, spread(10, 20)}}, false,
     {log_line("Not enough good blocks on Skt4, need:119 good blocks, found:118"), read_fail(0),
      log_line("Not enough good blocks on Skt1, need:119 good blocks, found:118"), read_fail(3)},
     false},
    {"mode5_exactly_allowed_full_image",
     72, 128, 0, {{{}, spread(10, 1), {}, {}}}, false,
     {log_line("Not enough good blocks on Skt3, need:119 good blocks, found:118"), read_fail(1)}, false},
    // An image shorter than X fits with exactly the allowed count.
    {"mode4_exactly_allowed_short_image", 53, 12, 0, {{spread(10, 3), {}, {}, {}}}, false, {}, false},
    {"mode5_offset2", 72, 128, 2, {{spread(9, 3), spread(10, 3), {}, {}}}, false,
     {log_line("Not enough good blocks on Skt3, need:119 good blocks, found:118"), read_fail(1)}, false},
    // The framework's rules come first; a socket they fail is not judged again.
    {"mode4_block0_and_too_many",
     53, 128, 0, {{{0}, spread(11, 3), {}, {}}}, false,
     {log_line("Block 0 is bad on Skt4"), read_fail(0), log_line("To many bad blocks on Skt3, need:12 blocks"),
      read_fail(1)},
     false},
    // The host's answer: a stop at the first failure is the scheme's answer.
    {"mode5_stop_on_fail", 72, 128, 0, {{{}, {}, spread(10, 1), {}}}, true,
     {log_line("Not enough good blocks on Skt2, need:119 good blocks, found:118"), read_fail(2)}, true},
};

class ListFailures : public ::testing::TestWithParam<FailRow> {};

// The sockets that cannot hold every block fail alone, with their line first; the others
// translate every image block inside the device and on good blocks, and a failed socket's
// translation raises nothing.
TEST_P(ListFailures, SocketsThatCannotHoldTheImageFailAlone) {
  const FailRow& row = GetParam();
  const Geometry& g = fixtures::kSmall512;
  sim::Job job = fixtures::make_job(g, 4);
  job.blocks = g.blocks;  // the job covers the list block wherever the records put it
  job.special_features["Bad block handling type"] = row.id;
  if (row.offset != 0) job.special_features["device blocks offset"] = row.offset;
  job.stop_on_fail = row.stop_on_fail;
  for (int d = 0; d < 4; ++d) job.socket(d).bad_blocks = row.bad[static_cast<std::size_t>(d)];
  SchemeRig rig(job, g);
  BadBlockMgr* s = rig.build(row.image, 10);
  skipfam::Sequence seq(rig.host());
  EXPECT_EQ(rig.power_up(), row.answer);
  EXPECT_EQ(seq.events(), row.events);
  const u8 passing = rig.host().active_duts();
  for (u32 k = 0; k < s->NumBlocksProgGet(); ++k) {
    u32 phys[4] = {k, k, k, k};
    const auto e = host_error_of([&] { s->BlockNumTranslate(k, phys); });
    ASSERT_FALSE(e) << "image block " << k << ": " << e->text();
    for (int d = 0; d < 4; ++d) {
      if ((passing & (1u << d)) == 0) continue;
      const auto& bad = row.bad[static_cast<std::size_t>(d)];
      EXPECT_LT(phys[d], g.blocks) << "image block " << k << " DUT " << d;
      EXPECT_EQ(std::find(bad.begin(), bad.end(), phys[d]), bad.end()) << "image block " << k << " DUT " << d;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, ListFailures, ::testing::ValuesIn(kFailRows),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Set-up ----

// The longest list must fit the page when the device carries a list block: 528-byte pages
// hold 254 entries after 53's 19 header bytes and after 72's 20.
TEST(ListPages, AnAllowanceWhoseListDoesNotFitThePageIsRefused) {
  const Geometry& g = fixtures::kSmall512;
  const struct {
    u32 id;
    u32 allowed;
    u32 offset;
    bool refused;
  } kRows[] = {{53, 254, 0, false}, {53, 255, 0, true}, {72, 254, 0, false},
               {72, 255, 0, true},  {53, 255, 2, false}, {72, 400, 1, false}};
  for (const auto& c : kRows) {
    sim::Job job = fixtures::make_job(g, 4);
    job.blocks = g.blocks;  // the job covers the list block wherever the records put it
    job.special_features["Bad block handling type"] = c.id;
    if (c.offset != 0) job.special_features["device blocks offset"] = c.offset;
    SchemeRig rig(job, g);
    const auto e = host_error_of([&] { rig.build(4, c.allowed); });
    EXPECT_EQ(e.has_value(), c.refused) << c.id << " allowing " << c.allowed;
    if (!e) continue;
    EXPECT_EQ(e->code, 552u);
    EXPECT_EQ(e->file, c.id == 53 ? "BBMgr_MODE4" : "BBMgr_MODE5");
    EXPECT_EQ(e->message, "A list of " + std::to_string(c.allowed) + " bad blocks does not fit the 528-byte list page");
  }
}

// A page of exactly 254 entries ends on the page's last byte, on a device big enough to have
// them.
TEST(ListPages, TheLongestListFillsThePage) {
  const Geometry& g = fixtures::kZones1100;
  const std::vector<u32> bad = [] {
    std::vector<u32> v;
    for (u32 i = 0; i < 254; ++i) v.push_back(1 + 4 * i);
    return v;
  }();
  sim::Job job = fixtures::make_job(g, 1);
  job.blocks = g.blocks;  // the job covers the list block wherever the records put it
  job.special_features["Bad block handling type"] = 72u;
  job.socket(0).bad_blocks = bad;
  SchemeRig rig(job, g);
  BadBlockMgr* s = rig.build(10, 254);
  EXPECT_FALSE(rig.power_up());
  ImagePageInfo info{};
  BadBlockMgr::DATA_MODE_E mode;
  u8* data[4] = {};
  s->PageDataGet(9, 0, mode, data, info);
  const std::vector<u8> b = list_bytes({data[0], g.page_bytes()}, 8);
  std::vector<u32> entries;
  EXPECT_EQ(read_list(kMode5, b, entries), "");
  EXPECT_EQ(entries, bad);
  EXPECT_EQ(b[g.page_bytes() - 2], static_cast<u8>(bad.back()));
}

// 72's set-up adds image block N - 1 to the host's program and erase selection and commits,
// also with an offset; 53's leaves the selection alone. A second set-up keeps the list
// pages and reads the offset again.
TEST(ListPages, SetUpSelectsTheListBlockAndRereadsTheOffset) {
  const Geometry& g = fixtures::kSmall512;
  for (u32 offset : {0u, 2u}) {
    for (u32 id : {53u, 72u}) {
      sim::Job job = fixtures::make_job(g, 12);
      job.blocks = g.blocks;  // the job covers the list block wherever the records put it
      job.special_features["Bad block handling type"] = id;
      if (offset != 0) job.special_features["device blocks offset"] = offset;
      SchemeRig rig(job, g);
      sim::SimHost& host = rig.host();
      // N - 1: 53 counts the list block on top (without offset); 72's short image holds it.
      const u32 last = id == 53 && offset == 0 ? 12 : 11;
      for (int op : {BLOCK_OP_ERASE, BLOCK_OP_PROGRAM}) host.BlockEnableSet(op, last, false);
      auto* s = static_cast<BBListPageScheme*>(rig.build(12, 10));
      EXPECT_EQ(s->NumBlocksProgGet(), last + 1);
      EXPECT_EQ(host.BlockEnableGet(BLOCK_OP_PROGRAM, last), id == 72) << id << " offset " << offset;
      EXPECT_EQ(host.BlockEnableGet(BLOCK_OP_ERASE, last), id == 72) << id << " offset " << offset;
      EXPECT_EQ(host.block_enable_commits(), id == 72 ? 1u : 0u) << id << " offset " << offset;
      EXPECT_EQ(s->m_dev_blk_offset, offset);

      u8* const pages[4] = {s->m_list_page_p[0], s->m_list_page_p[1], s->m_list_page_p[2], s->m_list_page_p[3]};
      for (u8* p : pages) EXPECT_NE(p, nullptr);
      s->m_dev_blk_offset = 7;
      s->Initialize();
      EXPECT_EQ(s->m_dev_blk_offset, offset) << "the offset is read again";
      for (int d = 0; d < 4; ++d) EXPECT_EQ(s->m_list_page_p[d], pages[d]) << "the list pages are kept";
    }
  }
}

}  // namespace
