// The event-log splitter and the event-log list of bad blocks.
#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "BadBlockMgr.h"
#include "scheme_rig.h"

namespace {

using fwtest::kBuild256;
using fwtest::make_job;
using fwtest::SchemeRig;

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    job_ = make_job(geometry_, 4);
    job_.special_features["Bad block handling type"] = 1u;
  }
  BadBlockMgr* build(u32 max_bad = 80) {
    rig_ = std::make_unique<SchemeRig>(job_, geometry_);
    BadBlockMgr* s = rig_->build(4, max_bad);
    first_line_ = rig_->host().event_log().size();
    return s;
  }
  // Lines posted since the scheme was built.
  std::vector<std::string> lines() const {
    const auto& log = rig_->host().event_log();
    return {log.begin() + static_cast<std::ptrdiff_t>(first_line_), log.end()};
  }

  fwtest::Geometry geometry_ = kBuild256;
  sim::Job job_;
  std::unique_ptr<SchemeRig> rig_;
  std::size_t first_line_ = 0;
};

void add_entry(std::string& t, u32 n) {
  t += ' ';
  t += std::to_string(n);
  t += ',';
}

// A comma-separated list of entries " n," of the given total length.
std::string list_text(std::size_t length) {
  std::string t;
  for (u32 n = 100; t.size() < length; ++n) add_entry(t, n);
  t.resize(length);
  return t;
}

std::string joined(const std::vector<std::string>& pieces) {
  return std::accumulate(pieces.begin(), pieces.end(), std::string());
}

TEST_F(LogTest, EightyFiveCharactersArePostedWhole) {
  BadBlockMgr* s = build();
  std::string text = list_text(85);
  s->MgrLogMsg(text.data(), static_cast<int>(text.size() + 1));
  EXPECT_EQ(lines(), std::vector<std::string>{text});
}

// 86 characters and more: pieces of at most 85, each ending with its comma but the last,
// together the whole text.
TEST_F(LogTest, LongerTextsAreCutAfterTheLastCommaWithinReach) {
  BadBlockMgr* s = build();
  for (std::size_t length : {86u, 170u, 171u, 400u}) {
    first_line_ = rig_->host().event_log().size();
    std::string text = list_text(length);
    s->MgrLogMsg(text.data(), static_cast<int>(text.size() + 1));
    const auto pieces = lines();
    ASSERT_GE(pieces.size(), 2u) << length;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_LE(pieces[i].size(), 85u);
      if (i + 1 < pieces.size()) {
        EXPECT_EQ(pieces[i].back(), ',') << length;
        // The cut is at the last comma within reach: the next piece holds none before position 85 - size.
        const std::string reach = text.substr(joined({pieces.begin(), pieces.begin() + static_cast<std::ptrdiff_t>(i)}).size(), 85);
        EXPECT_EQ(pieces[i].size(), reach.find_last_of(',', 84) + 1);
      }
    }
    EXPECT_EQ(joined(pieces), text) << length;
  }
}

TEST_F(LogTest, StretchWithoutACommaIsCutAtEightyFive) {
  BadBlockMgr* s = build();
  std::string text(86, 'x');
  s->MgrLogMsg(text.data(), 87);
  EXPECT_EQ(lines(), (std::vector<std::string>{std::string(85, 'x'), "x"}));
}

// The length counts to the terminator but never beyond the caller's buffer.
TEST_F(LogTest, LengthStopsAtTheBuffer) {
  BadBlockMgr* s = build();
  std::string text = list_text(200);
  s->MgrLogMsg(text.data(), 50);
  EXPECT_EQ(lines(), std::vector<std::string>{text.substr(0, 50)});
  first_line_ = rig_->host().event_log().size();
  s->MgrLogMsg(text.data(), 0);
  EXPECT_EQ(lines(), std::vector<std::string>{text});
}

// Socket 0 (host socket 4) with bad blocks 5, 300 and 4093; the other sockets without.
TEST_F(LogTest, BadBlockLineHasItsForm) {
  geometry_.blocks = 4096;
  job_ = make_job(geometry_, 4);
  job_.special_features["Bad block handling type"] = 1u;
  job_.socket(0).bad_blocks = {5, 300, 4093};
  build();
  rig_->power_up();
  const auto l = lines();
  EXPECT_NE(std::find(l.begin(), l.end(), "Skt4 bad blocks= < 3> 5, 300, 4093,"), l.end());
  EXPECT_NE(std::find(l.begin(), l.end(), "Skt1 bad blocks= < 0>"), l.end());
}

// A socket out of the job shows as disabled, its listed blocks still follow.
TEST_F(LogTest, InactiveSocketShowsDisabled) {
  job_.socket(1).skip = true;
  build();
  BadBlockMgr* s = rig_->scheme();
  s->NewDevicesNotify();
  s->ReportBadBlock(0x2, 17);
  s->PostBadBlockInfo();
  const auto l = lines();
  EXPECT_NE(std::find(l.begin(), l.end(), "Skt3 bad blocks= <disabled>  17,"), l.end());
}

// A list too long for one line is posted in pieces that together are the line.
TEST_F(LogTest, LongListIsPostedInPieces) {
  std::vector<u32> bad(80);
  std::iota(bad.begin(), bad.end(), 150);
  job_.socket(2).bad_blocks = bad;
  build(80);
  rig_->power_up();
  const auto l = lines();
  const auto first = std::find_if(l.begin(), l.end(), [](const std::string& x) { return x.rfind("Skt2 ", 0) == 0; });
  ASSERT_NE(first, l.end());
  std::string expected = "Skt2 bad blocks= <80>";
  for (u32 b : bad) add_entry(expected, b);
  std::string got;
  for (auto it = first; it != l.end() && got.size() < expected.size(); ++it) {
    EXPECT_LE(it->size(), 85u);
    got += *it;
  }
  EXPECT_EQ(got, expected);
}

// Block numbers of ten digits outgrow the line's allowance of eight characters per entry:
// the line is refused instead of overrunning its buffer.
TEST_F(LogTest, OverlongLineIsRefused) {
  BadBlockMgr* s = build(80);
  s->NewDevicesNotify();
  for (u32 i = 0; i < 81; ++i) s->ReportBadBlock(0x1, 1000000000u + i);
  const std::size_t heap_blocks = rtos::heap_blocks_in_use();
  const auto e = fwtest::host_error_of([&] { s->PostBadBlockInfo(); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, 32u);
  EXPECT_EQ(e->message, "assert failed: strlen(msg)+6 < buf_len");
  EXPECT_EQ(e->file, "BadBlockMgr");
  EXPECT_EQ(rtos::heap_blocks_in_use(), heap_blocks);
}

}  // namespace
