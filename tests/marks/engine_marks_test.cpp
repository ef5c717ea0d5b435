// The engine's use of the special-mark table on the simulated programmer: which blocks its
// power-up scan finds bad under a scheme's table, under its own default table and under
// its own mark word, and which image pages its program refuses because they would write a
// bad-block mark.
//
// Marks are put on erased devices with the fault plan's read bit flips (a flip of an
// erased byte reads as a written one), so that each case marks exactly the bytes it names.
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "BadBlockMgr.h"
#include "FlashAlg64.h"
#include "device_records.h"
#include "harness.h"
#include "host_error.h"
#include "nand_package.h"
#include "stdnand.h"

namespace {

using sim::test::Rig;

constexpr u32 kBlocks = 256;
constexpr u32 kPages = 64;
constexpr u32 kAllowed = 10;

// The device in every socket; the device records are made to describe it (each test case
// runs in a process of its own, so the records start as the build's at every case).
struct Shape {
  const char* name;
  u32 bus_width;
  u32 main_bytes;
  u32 spare_bytes;
  u32 word_bytes() const { return bus_width / 8; }
  u32 page_bytes() const { return main_bytes + spare_bytes; }
};

const Shape kBuild{"x16_2048w", 16, 4096, 128};     // this build's device
const Shape kX16Small{"x16_512w", 16, 1024, 64};    // 16-bit, fewer than 1,024 main words
const Shape kX8{"x8_2048b", 8, 2048, 64};

// Which bytes of a spare word a mark covers. On a 16-bit bus the word is first byte << 8 |
// second byte: the first byte carries bits 8 to 15, the second bits 0 to 7.
enum class Bytes { both, first, second, bit0 };

struct Mark {
  int dut;  // -1: every socket
  u32 block;
  u32 page;
  std::vector<u32> words;  // spare bus words
  Bytes bytes = Bytes::both;
};

using Features = std::map<std::string, sim::FeatureValue, std::less<>>;

sim::Job engine_job(const Shape& shape, u32 scheme, const Features& features, u32 image_blocks) {
  sim::Job job = sim::test::small_job(image_blocks, 3);
  job.board.device.bus_width = shape.bus_width;
  job.board.device.main_bytes = shape.main_bytes;
  job.board.device.spare_bytes = shape.spare_bytes;
  job.board.device.pages_per_block = kPages;
  job.board.device.blocks = kBlocks;
  job.special_features["Bad block handling type"] = scheme;
  job.special_features["BB: max allowed"] = kAllowed;
  for (const auto& [k, v] : features) job.special_features[k] = v;

  sim::test::set_record_page(shape.bus_width, shape.main_bytes, shape.spare_bytes);
  // 16-bit: the mark in spare word 0; 8-bit: the engine's own position, byte 5.
  _parms.bb_mark_override = shape.bus_width == 16 ? 0x8000 : 0;
  sim::test::cut_device_records(kBlocks, kBlocks);
  return job;
}

// Byte offsets in a page of the bytes a mark covers, with the bits to clear in each.
std::vector<std::pair<u32, u8>> mark_bytes(const Shape& shape, const Mark& m) {
  std::vector<std::pair<u32, u8>> out;
  for (u32 w : m.words) {
    const u32 at = shape.main_bytes + w * shape.word_bytes();
    if (shape.word_bytes() == 1) {
      out.emplace_back(at, m.bytes == Bytes::bit0 ? 0x01 : 0xFF);
      continue;
    }
    switch (m.bytes) {
      case Bytes::both: out.emplace_back(at, 0xFF); out.emplace_back(at + 1, 0xFF); break;
      case Bytes::first: out.emplace_back(at, 0xFF); break;
      case Bytes::second: out.emplace_back(at + 1, 0xFF); break;
      case Bytes::bit0: out.emplace_back(at + 1, 0x01); break;
    }
  }
  return out;
}

void put_marks_on_devices(sim::Job& job, const Shape& shape, const std::vector<Mark>& marks) {
  for (const Mark& m : marks) {
    for (int d = 0; d < 4; ++d) {
      if (m.dut >= 0 && m.dut != d) continue;
      for (const auto& [byte, mask] : mark_bytes(shape, m))
        job.socket(d).faults.read_bit_flips.push_back({m.block, m.page, byte, mask});
    }
  }
}

template <class Fn>
std::optional<sim::HostError> error_of(Fn&& fn) {
  try {
    fn();
  } catch (const sim::HostError& e) {
    return e;
  }
  return std::nullopt;
}

FlashAlg64& alg_of(Rig& rig) {
  auto* alg = dynamic_cast<FlashAlg64*>(rig.algorithm());
  if (alg == nullptr) throw std::runtime_error("no algorithm object");
  return *alg;
}

BadBlockMgr* scheme_of(Rig& rig) {
  auto* engine = dynamic_cast<StdNand*>(rig.algorithm());
  return engine != nullptr ? engine->Scheme() : nullptr;
}

// Each socket's list of bad blocks, as the scheme holds it after the power-up.
std::vector<std::vector<u32>> listed_bad(BadBlockMgr& s) {
  std::vector<std::vector<u32>> out(4);
  for (int d = 0; d < 4; ++d)
    for (u32 i = 0; i < s.m_bad_blk_listed[d]; ++i) out[d].push_back(s.m_bad_blk_table_p[d][i].blk_num);
  return out;
}

// ---- The scan ----

struct ScanRow {
  const char* label;
  const Shape* shape;
  u32 scheme;
  Features features;
  std::vector<Mark> marks;
  std::vector<std::pair<int, u32>> factory_bad;  // (DUT, block)
  std::vector<std::vector<u32>> want;            // bad blocks per DUT
};

void PrintTo(const ScanRow& r, std::ostream* os) { *os << r.label; }

class EngineScan : public ::testing::TestWithParam<ScanRow> {};

TEST_P(EngineScan, FindsTheBlocksTheTableCallsBad) {
  const ScanRow& row = GetParam();
  sim::Job job = engine_job(*row.shape, row.scheme, row.features, 2);
  put_marks_on_devices(job, *row.shape, row.marks);
  for (const auto& [d, b] : row.factory_bad) job.socket(d).bad_blocks.push_back(b);
  Rig rig(job);
  ASSERT_TRUE(rig.connected());
  FlashAlg64& alg = alg_of(rig);
  const auto e = error_of([&] {
    alg.Initialize();
    EXPECT_EQ(alg.PowerUp(), 0);
  });
  ASSERT_FALSE(e) << e->text();
  BadBlockMgr* s = scheme_of(rig);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(listed_bad(*s), row.want);
  alg.PowerDown();
}

std::vector<std::vector<u32>> bad_on(int dut, std::vector<u32> blocks) {
  std::vector<std::vector<u32>> v(4);
  v[static_cast<std::size_t>(dut)] = std::move(blocks);
  return v;
}
const std::vector<std::vector<u32>> kNoneBad(4);

const Features kOffset3{{"Bad Block Marker Offset", 3u}};
const Features kOffset3Low{{"Bad Block Marker Offset", 3u}, {"Bad Block Mark Masks", 1u}};
const Features kOffset3High{{"Bad Block Marker Offset", 3u}, {"Bad Block Mark Masks", 2u}};
const Features kOffset3None{{"Bad Block Marker Offset", 3u}, {"Bad Block Mark Masks", 3u}};

const ScanRow kScanRows[] = {
    // Scheme 60 on this build's device: codes 1 at spare words 0, 3 and 5; a block is good
    // as soon as one of them reads erased.
    {"table_one_position_marked_is_good", &kBuild, 60, kOffset3, {{0, 10, 0, {0}}}, {}, kNoneBad},
    {"table_fixed_positions_marked_offset_erased_is_good", &kBuild, 60, kOffset3, {{3, 40, 0, {0, 5}}}, {}, kNoneBad},
    {"table_all_positions_marked_is_bad", &kBuild, 60, kOffset3, {{1, 20, 0, {0, 3, 5}}}, {}, bad_on(1, {20})},
    {"table_marks_in_the_second_mark_page", &kBuild, 60, kOffset3, {{2, 30, 1, {0, 3, 5}}}, {}, bad_on(2, {30})},
    {"table_marks_outside_the_mark_pages", &kBuild, 60, kOffset3, {{2, 30, 2, {0, 3, 5}}}, {}, kNoneBad},
    {"table_whole_word_one_bit_is_a_mark", &kBuild, 60, kOffset3, {{0, 7, 0, {0, 3, 5}, Bytes::bit0}}, {},
     bad_on(0, {7})},
    {"table_factory_bad_block", &kBuild, 60, kOffset3, {}, {{3, 50}}, bad_on(3, {50})},
    // The table counts from the first spare word whatever the engine's own mark word is.
    {"table_ignores_the_engines_mark_position", &kBuild, 60,
     {{"Bad Block Marker Offset", 3u}, {"BB: mark position", 7u}}, {{0, 8, 0, {0, 3, 5}}}, {}, bad_on(0, {8})},
    {"table_low_byte_first_bytes_marked_is_good", &kBuild, 60, kOffset3Low, {{0, 9, 0, {0, 3, 5}, Bytes::first}},
     {}, kNoneBad},
    {"table_low_byte_second_bytes_marked_is_bad", &kBuild, 60, kOffset3Low, {{0, 9, 0, {0, 3, 5}, Bytes::second}},
     {}, bad_on(0, {9})},
    {"table_high_byte_first_bytes_marked_is_bad", &kBuild, 60, kOffset3High, {{1, 9, 1, {0, 3, 5}, Bytes::first}},
     {}, bad_on(1, {9})},
    {"table_high_byte_second_bytes_marked_is_good", &kBuild, 60, kOffset3High,
     {{1, 9, 1, {0, 3, 5}, Bytes::second}}, {}, kNoneBad},
    {"table_judging_nothing_finds_nothing", &kBuild, 60, kOffset3None, {{2, 11, 0, {0, 3, 5}}}, {{2, 50}}, kNoneBad},
    // Without a table the engine judges its own mark word (spare word 0 on this device).
    {"no_table_mark_word_marked_is_bad", &kBuild, 1, {}, {{0, 10, 0, {0}}}, {}, bad_on(0, {10})},
    {"no_table_other_words_are_not_judged", &kBuild, 1, {}, {{0, 10, 0, {3, 5}}}, {}, kNoneBad},
    // A 16-bit device with fewer than 1,024 main words: the engine's default table (word 0
    // must read erased) unless the scheme hands over its own.
    {"default_table_word0_one_bit_is_bad", &kX16Small, 1, {}, {{1, 12, 0, {0}, Bytes::bit0}}, {}, bad_on(1, {12})},
    {"default_table_other_words_are_not_judged", &kX16Small, 1, {}, {{1, 12, 0, {1, 3, 5}}}, {}, kNoneBad},
    {"default_table_at_the_mark_position", &kX16Small, 1, {{"BB: mark position", 3u}}, {{1, 12, 0, {3}}}, {},
     bad_on(1, {12})},
    {"default_table_moved_leaves_word0", &kX16Small, 1, {{"BB: mark position", 3u}}, {{1, 12, 0, {0}}}, {},
     kNoneBad},
    {"scheme_table_replaces_the_default_table", &kX16Small, 60, kOffset3, {{1, 12, 0, {0}}}, {}, kNoneBad},
    {"scheme_table_on_a_small_page_device", &kX16Small, 60, kOffset3, {{1, 12, 0, {0, 3, 5}}}, {}, bad_on(1, {12})},
    // 8-bit device: every position judged on its byte.
    {"x8_table_one_byte_marked_is_good", &kX8, 60, {{"Bad Block Marker Offset", 7u}}, {{0, 14, 0, {0}}}, {},
     kNoneBad},
    {"x8_table_all_positions_marked_is_bad", &kX8, 60, {{"Bad Block Marker Offset", 7u}},
     {{0, 14, 1, {0, 5, 7}, Bytes::bit0}}, {}, bad_on(0, {14})},
};

INSTANTIATE_TEST_SUITE_P(Marks, EngineScan, ::testing::ValuesIn(kScanRows),
                         [](const auto& info) { return std::string(info.param.label); });

// ---- The image's marks ----

struct ProgramRow {
  const char* label;
  const Shape* shape;
  u32 scheme;
  Features features;
  std::vector<Mark> image_marks;  // bits cleared in the image (dut not used)
  bool refused;
  const char* event;    // event-log line of the refusal (its start when it ends with "i =  ")
  const char* message;  // the error's message; null: the event-log line itself
};

void PrintTo(const ProgramRow& r, std::ostream* os) { *os << r.label; }

class EngineImageMarks : public ::testing::TestWithParam<ProgramRow> {};

constexpr u32 kImageBlocks = 3;

std::vector<u8> marked_image(const Shape& shape, const std::vector<Mark>& marks) {
  std::vector<u8> image(static_cast<std::size_t>(kImageBlocks) * kPages * shape.page_bytes(), 0xFF);
  u32 x = 12345;
  for (u32 p = 0; p < kImageBlocks * kPages; ++p) {
    u8* page = image.data() + static_cast<std::size_t>(p) * shape.page_bytes();
    for (u32 i = 0; i < shape.main_bytes; ++i) {
      x = x * 1103515245u + 12345u;
      page[i] = static_cast<u8>(x >> 16);
    }
  }
  for (const Mark& m : marks) {
    u8* page = image.data() + (static_cast<std::size_t>(m.block) * kPages + m.page) * shape.page_bytes();
    for (const auto& [byte, mask] : mark_bytes(shape, m)) page[byte] = static_cast<u8>(page[byte] & ~mask);
  }
  return image;
}

// A refused image page stops the program with 553 before that page reaches any device;
// an accepted one is programmed as the image gives it, marks included.
TEST_P(EngineImageMarks, RefusesAnImageThatWouldWriteAMark) {
  const ProgramRow& row = GetParam();
  sim::Job job = engine_job(*row.shape, row.scheme, row.features, kImageBlocks);
  job.image = {};
  job.image.bytes = marked_image(*row.shape, row.image_marks);
  Rig rig(job);
  ASSERT_TRUE(rig.connected());
  FlashAlg64& alg = alg_of(rig);
  sim::SimHost& host = rig.host();
  auto e = error_of([&] {
    alg.Initialize();
    ASSERT_EQ(alg.PowerUp(), 0);
  });
  ASSERT_FALSE(e) << e->text();

  host.set_current_op(AlgorithmTypes::DEV_OP_PROGRAM);
  int result = 0;
  e = error_of([&] {
    for (const sim::RequestWindow& w : host.request_windows()) {
      host.begin_request(w);
      ImagePageInfo info = w.info;
      result = alg.Program(info);
      host.end_request();
      if (result != 0) break;
    }
  });
  host.set_current_op(AlgorithmTypes::DEV_OP_NONE);

  ASSERT_FALSE(row.image_marks.empty());
  const Mark& m = row.image_marks.front();
  const u32 page_bytes = row.shape->page_bytes();
  const u8* image_page = job.image.bytes.data() + (static_cast<std::size_t>(m.block) * kPages + m.page) * page_bytes;
  if (row.refused) {
    ASSERT_TRUE(e) << "the image page was programmed";
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->file, "stdnand");
    const std::string event = row.event;
    const bool prefix = event.size() >= 5 && event.compare(event.size() - 5, 5, "i =  ") == 0;
    const auto& log = rig.event_log();
    const auto it = std::find_if(log.begin(), log.end(), [&](const std::string& line) {
      return prefix ? line.rfind(event, 0) == 0 : line == event;
    });
    ASSERT_NE(it, log.end()) << "no event-log line " << event;
    EXPECT_EQ(e->message, row.message != nullptr ? std::string(row.message) : *it);
    for (int d = 0; d < 4; ++d) {
      const auto page = rig.board().socket(d)->device_page(m.block, m.page);
      EXPECT_TRUE(std::all_of(page.begin(), page.end(), [](u8 b) { return b == 0xFF; }))
          << "the refused page reached DUT " << d;
    }
  } else {
    ASSERT_FALSE(e) << e->text();
    EXPECT_EQ(result, 0);
    for (int d = 0; d < 4; ++d) {
      const auto page = rig.board().socket(d)->device_page(m.block, m.page);
      ASSERT_EQ(page.size(), page_bytes);
      EXPECT_TRUE(std::equal(page.begin(), page.end(), image_page)) << "DUT " << d << " does not hold the page";
    }
  }
  error_of([&] { alg.PowerDown(); });
}

const char* const kTableRefusal0 = "Datafile has invalid bad block mark: blk=1, page=0 BBmark != NULL i =  ";
const char* const kTableRefusal1 = "Datafile has invalid bad block mark: blk=1, page=1 BBmark != NULL i =  ";

const ProgramRow kProgramRows[] = {
    {"table_all_positions_marked", &kBuild, 60, kOffset3, {{0, 1, 0, {0, 3, 5}}}, true, kTableRefusal0, nullptr},
    {"table_one_bit_at_every_position", &kBuild, 60, kOffset3, {{0, 1, 0, {0, 3, 5}, Bytes::bit0}}, true,
     kTableRefusal0, nullptr},
    {"table_one_position_erased", &kBuild, 60, kOffset3, {{0, 1, 0, {0, 5}}}, false, nullptr, nullptr},
    {"table_second_mark_page", &kBuild, 60, kOffset3, {{0, 1, 1, {0, 3, 5}}}, true, kTableRefusal1, nullptr},
    {"table_not_a_mark_page", &kBuild, 60, kOffset3, {{0, 1, 2, {0, 3, 5}}}, false, nullptr, nullptr},
    {"table_low_byte_second_bytes", &kBuild, 60, kOffset3Low, {{0, 1, 0, {0, 3, 5}, Bytes::second}}, true,
     kTableRefusal0, nullptr},
    {"table_low_byte_first_bytes", &kBuild, 60, kOffset3Low, {{0, 1, 0, {0, 3, 5}, Bytes::first}}, false, nullptr,
     nullptr},
    {"table_high_byte_first_bytes", &kBuild, 60, kOffset3High, {{0, 1, 0, {0, 3, 5}, Bytes::first}}, true,
     kTableRefusal0, nullptr},
    {"table_high_byte_second_bytes", &kBuild, 60, kOffset3High, {{0, 1, 0, {0, 3, 5}, Bytes::second}}, false,
     nullptr, nullptr},
    // A table that judges nothing decides nothing: no image page is good under it.
    {"table_judging_nothing_refuses_erased_spare", &kBuild, 60, kOffset3None, {{0, 0, 0, {}}}, true,
     "Datafile has invalid bad block mark: blk=0, page=0 BBmark != NULL i =  ", nullptr},
    {"check_switched_off", &kBuild, 60,
     {{"Bad Block Marker Offset", 3u}, {"Check BB Marker In DataFile", 0u}}, {{0, 1, 0, {0, 3, 5}}}, false,
     nullptr, nullptr},
    {"no_table_mark_word", &kBuild, 1, {}, {{0, 1, 0, {0}, Bytes::bit0}}, true,
     "Datafile has invalid bad block mark: blk=1, page=0\n",
     "m_DataWidth = 16, m_bUse8BitBadBlockMarking = 0, adjustedBBMarkOffset = 0, m_BadBlkmarkOffset = 0\n"},
    {"no_table_other_words", &kBuild, 1, {}, {{0, 1, 0, {3, 5}}}, false, nullptr, nullptr},
    {"default_table_word0_high_byte", &kX16Small, 1, {}, {{0, 1, 0, {0}, Bytes::first}}, true, kTableRefusal0,
     nullptr},
    {"default_table_word0_erased", &kX16Small, 1, {}, {{0, 1, 0, {3}}}, false, nullptr, nullptr},
    {"x8_table_all_positions", &kX8, 60, {{"Bad Block Marker Offset", 7u}}, {{0, 2, 0, {0, 5, 7}}}, true,
     "Datafile has invalid bad block mark: blk=2, page=0 BBmark != NULL i =  ", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Marks, EngineImageMarks, ::testing::ValuesIn(kProgramRows),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
