// One-time-programmable areas of a test device in four sockets: program, verify, read and
// blank check after the main array, each area through the device's entry sequence, its
// data at its sector's place in the request. The devices' OTP pages are read directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fixture_engine.h"
#include "nand_package.h"

namespace {

using fixtures::FixtureEngine;
using fixtures::TestDevice;

constexpr u32 kPageBytes = 4224;
constexpr u64 kBlockBytes = 64ull * kPageBytes;

// The image bytes an area takes: the first page of the area's sector's block.
std::vector<u8> image_page(const sim::SimHost& host, u32 block) {
  std::vector<u8> b(kPageBytes);
  host.image().copy(block * kBlockBytes, b.data(), b.size());
  return b;
}

std::vector<u8> otp_page(sim::Board& board, int dut, u32 page) {
  const auto p = board.socket(dut)->otp_page(0, page);
  return {p.begin(), p.end()};
}

const std::vector<u8> kErased(kPageBytes, 0xFF);

// The test device in four sockets with a four-block image; faults and options as the test
// sets them.
struct OtpJob {
  bool stop_on_fail = false;
  bool force_blank = false;
  int write_protected = -1;  // DUT index of a socket that programs nothing
};

class OtpRig {
 public:
  explicit OtpRig(OtpJob o = {}, TestDevice dev = fixtures::otp_device())
      : dev_(std::move(dev)), r_(dev_, job(dev_, o)) {
    r_.power_up();
  }
  FixtureEngine& operator*() { return r_; }
  FixtureEngine* operator->() { return &r_; }
  // ProgramOTP alone over the job's one window.
  int program_otp() {
    std::vector<sim::RequestWindow> w = r_.host().request_windows();
    return r_.on(w[0], AlgorithmTypes::DEV_OP_PROGRAM, [&](ImagePageInfo& i) { return r_.engine().ProgramOTP(i); });
  }

 private:
  static sim::Job job(const TestDevice& dev, const OtpJob& o) {
    sim::Job j = fixtures::fixture_job(dev, 4);
    j.stop_on_fail = o.stop_on_fail;
    if (o.force_blank) j.special_features["Force OTP Blank Check"] = 1u;
    if (o.write_protected >= 0)
      j.board.sockets[static_cast<std::size_t>(o.write_protected)].faults.write_protect = true;
    return j;
  }
  TestDevice dev_;
  FixtureEngine r_;
};

// The areas' geometry from the sector list, or from the sector groups.
class OtpRecords : public ::testing::TestWithParam<bool> {};

TEST_P(OtpRecords, ProgramVerifyReadAndBlankCheckAfterTheMainArray) {
  OtpRig r({}, GetParam() ? fixtures::otp_device_groups() : fixtures::otp_device());
  ASSERT_EQ(r->blank_check(), 0);
  EXPECT_NE(r->rig().debug_output().find("StdNand::BlankCheck()  BlankCheck OTP pages finished"), std::string::npos);
  ASSERT_EQ(r->program(), 0);
  for (int dut = 0; dut < 4; ++dut) {
    EXPECT_EQ(otp_page(r->board(), dut, 0), image_page(r->host(), 0)) << "DUT " << dut << ": sector 0";
    EXPECT_EQ(otp_page(r->board(), dut, 1), image_page(r->host(), 2)) << "DUT " << dut << ": sector 2";
    EXPECT_EQ(otp_page(r->board(), dut, 2), kErased) << "sector 3 has no geometry: no data";
    EXPECT_EQ(otp_page(r->board(), dut, 3), kErased) << "sector 9 lies beyond the request";
  }
  ASSERT_EQ(r->verify(), 0);
  EXPECT_TRUE(r->rig().socket_fails().empty());

  // After an erase of the main array, a read finds the OTP data at their sectors' places
  // and erased bytes everywhere else.
  ASSERT_EQ(r->erase(), 0);
  std::vector<u8> out;
  ASSERT_EQ(r->read(out, 2, 0x00), 0);
  ASSERT_EQ(out.size(), 4 * kBlockBytes);
  const auto at = [&](u64 offset) { return out.begin() + static_cast<std::ptrdiff_t>(offset); };
  EXPECT_TRUE(std::equal(at(0), at(kPageBytes), image_page(r->host(), 0).begin()));
  EXPECT_TRUE(std::equal(at(2 * kBlockBytes), at(2 * kBlockBytes + kPageBytes), image_page(r->host(), 2).begin()));
  EXPECT_TRUE(std::all_of(at(kPageBytes), at(2 * kBlockBytes), [](u8 b) { return b == 0xFF; }));
  EXPECT_TRUE(r->rig().socket_fails().empty());
}

INSTANTIATE_TEST_SUITE_P(Sectors, OtpRecords, ::testing::Values(false, true),
                         [](const auto& p) { return p.param ? "Groups" : "List"; });

TEST(Otp, VerifyReportsTheFirstDifferingWordOfAnArea) {
  OtpRig r;
  ASSERT_EQ(r->program(), 0);
  std::vector<sim::RequestWindow> w = r->host().request_windows();
  // Word 5 of sector 2's data (OTP page 1) expected otherwise.
  w[0].data[2 * kBlockBytes + 10] ^= 0x01;
  const u16 expected = static_cast<u16>(w[0].data[2 * kBlockBytes + 10] << 8 | w[0].data[2 * kBlockBytes + 11]);
  EXPECT_EQ(r->on(w[0], AlgorithmTypes::DEV_OP_VERIFY, [&](ImagePageInfo& i) { return r->engine().VerifyOTP(i); }), 11);
  ASSERT_EQ(r->rig().socket_fails().size(), 1u);
  const sim::SocketFail f = r->rig().socket_fails()[0];
  EXPECT_EQ(f.op, AlgorithmTypes::DEV_OP_VERIFY);
  EXPECT_EQ(f.duts & 0xF, 0xF);
  EXPECT_EQ(f.addr, (0u << 12 | 1) + 0 + 5) << "die block 0, page 1, column 0, word 5";
  EXPECT_EQ(f.value, expected);
}

TEST(Otp, AFailingProgramIsReadFromTheStatusAndReported) {
  OtpRig r({.write_protected = 1});  // DUT 1 programs nothing
  EXPECT_EQ(r.program_otp(), 0);
  ASSERT_EQ(r->rig().socket_fails().size(), 1u);
  const sim::SocketFail f = r->rig().socket_fails()[0];
  EXPECT_EQ(f.op, AlgorithmTypes::DEV_OP_PROGRAM);
  EXPECT_EQ(f.duts, 0x2);
  EXPECT_EQ(f.addr, 0u) << "area 0: die block 0, page 0, column 0";
  EXPECT_EQ(r->host().failed_duts(), 0x2);
  // The other sockets hold both areas.
  for (int dut : {0, 2, 3}) EXPECT_EQ(otp_page(r->board(), dut, 1), image_page(r->host(), 2)) << "DUT " << dut;
  EXPECT_EQ(otp_page(r->board(), 1, 0), kErased);
}

TEST(Otp, AFailingProgramEndsTheJobWhenTheHostStops) {
  OtpRig r({.stop_on_fail = true, .write_protected = 3});
  EXPECT_EQ(r.program_otp(), 6);
  EXPECT_EQ(otp_page(r->board(), 0, 1), kErased) << "the area after the failing one is not programmed";
}

TEST(Otp, BlankCheckFindsAProgrammedArea) {
  OtpRig r;
  ASSERT_EQ(r.program_otp(), 0);
  r->host().set_current_op(AlgorithmTypes::DEV_OP_BLANKCHECK);
  EXPECT_EQ(r->engine().BlankCheckOTP(), 3);
  ASSERT_FALSE(r->rig().socket_fails().empty());
  const sim::SocketFail f = r->rig().socket_fails()[0];
  EXPECT_EQ(f.op, AlgorithmTypes::DEV_OP_BLANKCHECK);
  EXPECT_EQ(f.duts & 0xF, 0xF);
  EXPECT_EQ(f.value, 0xFFFF);
  // The first word of the area's data that is not all ones.
  const std::vector<u8> page = image_page(r->host(), 0);
  u32 word = 0;
  while (page[2 * word] == 0xFF && page[2 * word + 1] == 0xFF) ++word;
  EXPECT_EQ(f.addr, word);
}

TEST(Otp, BlankCheckLeavesAnAreaTheHostDoesNotSelect) {
  OtpRig r;
  ASSERT_EQ(r.program_otp(), 0);
  r->host().BlockEnableSet(BLOCK_OP_PROGRAM, 0, false);
  r->host().BlockEnableSet(BLOCK_OP_PROGRAM, 2, false);
  r->host().set_current_op(AlgorithmTypes::DEV_OP_BLANKCHECK);
  EXPECT_EQ(r->engine().BlankCheckOTP(), 0);
  EXPECT_TRUE(r->rig().socket_fails().empty());
}

TEST(Otp, AForcedBlankCheckCoversAnAreaTheHostDoesNotSelect) {
  OtpRig r({.force_blank = true});
  ASSERT_EQ(r.program_otp(), 0);
  r->host().BlockEnableSet(BLOCK_OP_PROGRAM, 0, false);
  r->host().BlockEnableSet(BLOCK_OP_PROGRAM, 2, false);
  r->host().set_current_op(AlgorithmTypes::DEV_OP_BLANKCHECK);
  EXPECT_EQ(r->engine().BlankCheckOTP(), 3);
}

TEST(Otp, AnAreaWhoseDataTheRequestDoesNotHoldIsRefused) {
  OtpRig r;
  std::vector<sim::RequestWindow> w = r->host().request_windows();
  // The request names blocks 0 to 3, but its buffer ends in block 1: sector 2's page is
  // not in it, and nothing may be read into memory beyond it.
  w[0].info.end_data_p = w[0].info.beg_data_p + kBlockBytes + 100;
  std::optional<sim::HostError> e;
  try {
    r->on(w[0], AlgorithmTypes::DEV_OP_READ, [&](ImagePageInfo& i) { return r->engine().ReadOTP(i); });
  } catch (const sim::HostError& err) {
    e = err;
  }
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->code, 552u);
  EXPECT_EQ(e->file, "stdnand");
  EXPECT_EQ(e->message, "OTP sector #2 lies outside the request's data");
}

}  // namespace

namespace {

// A device record whose area names a block beyond the device: the area is refused before
// any address reaches the bus, and no socket's OTP page changes.
TEST(Otp, AnAreaOnABlockOutsideTheDeviceIsNeverAddressed) {
  TestDevice dev = fixtures::otp_device();
  dev.areas[0].image_block = 40;  // the device has 32 blocks
  OtpRig r({}, std::move(dev));
  std::optional<sim::HostError> e;
  try {
    r.program_otp();
  } catch (const sim::HostError& err) {
    e = err;
  }
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->code, 32u);
  EXPECT_EQ(e->message, "assert failed: blocks[i]<m_DevBlocks");
  for (int dut = 0; dut < 4; ++dut)
    for (u32 page = 0; page < 4; ++page) EXPECT_EQ(otp_page(r->board(), dut, page), kErased) << "DUT " << dut;
}

}  // namespace
