// The device records' mark positions: a small-page device carries its factory mark in spare
// byte 5, a larger page in byte 0, and the engine judges the image's mark pages there
// ("Check BB Marker In DataFile" left on). GBBM2 on small pages keeps page numbers in spare
// bytes 0 to 2 of its control pages and byte 5 erased, as its target expects.
#include <gtest/gtest.h>

#include "gbbm_device.h"
#include "job_files.h"

namespace {

using namespace decoded;

struct MarkRow {
  const char* name;
  const fixtures::Geometry* g;
  u32 spare_byte;  // the spare byte that every image page carries as 0x00
  bool refused;
};

void PrintTo(const MarkRow& r, std::ostream* os) { *os << r.name; }

class RecordMark : public ::testing::TestWithParam<MarkRow> {};

// Two blocks of the skip scheme; the image's pages carry 0x00 in one spare byte.
TEST_P(RecordMark, JudgesTheImageAtTheRecordsPosition) {
  const MarkRow& row = GetParam();
  const fixtures::Geometry& g = *row.g;
  Bytes image = generated_image(g, 5, 2);
  for (u64 at = g.main_bytes + row.spare_byte; at < image.size(); at += g.page_bytes()) image[at] = 0x00;
  const JobRun r = run_job(g, job_head(g, kStateMachine) +
                                  "[job]\nimage = \"image.bin\"\noperations = [\"erase\", \"program\", \"verify\"]\n"
                                  "[special_features]\n\"Bad block handling type\" = 1\n\"BB: max allowed\" = 10\n",
                           {{"image.bin", image}});
  if (row.refused) {
    EXPECT_EQ(r.status, 2) << r.text();
    const std::string why = "error 553 at stdnand line ";
    const std::string at = "m_DataWidth = 8, m_bUse8BitBadBlockMarking = 0, adjustedBBMarkOffset = 0, "
                           "m_BadBlkmarkOffset = " + std::to_string(row.spare_byte) + "\n";
    EXPECT_NE(r.err.find(why), std::string::npos) << r.text();
    EXPECT_NE(r.err.find(at), std::string::npos) << r.text();
    for (const Bytes& d : r.dumps) EXPECT_TRUE(d.empty()) << "a device was programmed";
    return;
  }
  ASSERT_EQ(r.status, 0) << r.text();
  for (int socket = 1; socket <= 4; ++socket)
    for (u32 b = 0; b < 2; ++b)
      for (u32 p = 0; p < g.pages_per_block; ++p)
        ASSERT_EQ(Bytes(r.page(socket, b, p).begin(), r.page(socket, b, p).end()), image_page(g, image, b, p)) << "socket " << socket << " block " << b << " page " << p;
}

INSTANTIATE_TEST_SUITE_P(Records, RecordMark,
                         ::testing::Values(MarkRow{"small_pages_byte0", &fixtures::kSmall512, 0, false},
                                           MarkRow{"small_pages_byte5", &fixtures::kSmall512, 5, true},
                                           MarkRow{"large_pages_byte5", &fixtures::kSmall2k, 5, false},
                                           MarkRow{"large_pages_byte0", &fixtures::kSmall2k, 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

class Gbbm2SmallPages : public ::testing::TestWithParam<const char*> {};

// 33 with its defaults on x8-512: the reserve of 16 blocks from block 112, the user area
// from block 1, bad blocks in the locked and unlocked areas and the reserve. Every socket
// passes, and the reader finds the control blocks, the maps and the image through them.
TEST_P(Gbbm2SmallPages, ProgramWithTheMarkCheckOn) {
  gbbmtest::GbbmSetup s;
  s.id = 33;
  s.g = fixtures::kSmall512;
  s.uba = 1;
  s.rba_blocks = 16;
  s.unlocked = 7;
  s.img_blocks = 128;  // the records' blocks; the image holds the blocks 33 programs
  const std::vector<u32> bad[4] = {  // host sockets 1 to 4
      {19, 60}, {}, {3, 112, 126}, {2, 5, 100}};
  std::string text = job_head(s.g, GetParam()) + "[sockets]\n";
  for (int n = 1; n <= 4; ++n) {
    text += std::to_string(n) + " = { bad_blocks = [";
    for (u32 b : bad[n - 1]) text += std::to_string(b) + ",";
    text += "] }\n";
  }
  text += "[job]\nimage = { random = 3, blocks = " + std::to_string(s.prog()) + " }\noperations = [\"erase\", \"program\", \"verify\"]\n"
          "[special_features]\n\"BB: max allowed\" = 10\n";
  for (const auto& [key, value] : s.features()) text += '"' + key + "\" = " + std::to_string(std::get<u32>(value)) + "\n";
  ASSERT_EQ(text.find("Check BB Marker"), std::string::npos);
  const JobRun r = run_job(s.g, text);
  ASSERT_EQ(r.status, 0) << r.text();
  const Bytes image = generated_image(s.g, 3, s.prog());
  for (int socket = 1; socket <= 4; ++socket) {
    const std::vector<u32>& listed = bad[socket - 1];
    const gbbmtest::DeviceView device = [&](u32 b, u32 p) { return r.page(socket, b, p); };
    const gbbmtest::ImageView view = [&](u32 b, u32 p) { return image_page(s.g, image, b, p); };
    EXPECT_EQ(gbbmtest::decode(s, gbbmtest::plan_of(s, listed), device, view), "") << "socket " << socket;
  }
}

INSTANTIATE_TEST_SUITE_P(Fpga, Gbbm2SmallPages, ::testing::Values(kCpu, kStateMachine),
                         [](const auto& info) { return std::string(info.param == kCpu ? "cpu" : "sm"); });

}  // namespace
