// Scheme lines that fail a socket name it as the host counts sockets (the number of its
// result line): host socket 1 is "DUT1", whichever internal index it has. The sockets the
// line does not name pass and hold the image on their good blocks.
#include <gtest/gtest.h>

#include "job_files.h"

namespace {

using namespace decoded;

struct LineRow {
  const char* name;
  u32 id;
  const fixtures::Geometry* g;
  std::string keys;             // besides the scheme
  std::vector<u32> socket1_bad; // host socket 1's bad blocks (the others have none)
  std::string line;
};

void PrintTo(const LineRow& r, std::ostream* os) { *os << r.name; }

std::vector<u32> run(u32 first, u32 count) {
  std::vector<u32> v;
  for (u32 b = first; b < first + count; ++b) v.push_back(b);
  return v;
}

class SocketLines : public ::testing::TestWithParam<std::tuple<LineRow, const char*>> {};

TEST_P(SocketLines, NameTheHostsSocket) {
  const auto& [row, fpga] = GetParam();
  const fixtures::Geometry& g = *row.g;
  constexpr u32 kImage = 4;
  std::string text = job_head(g, fpga) + "[sockets]\n1 = { bad_blocks = [";
  for (u32 b : row.socket1_bad) text += std::to_string(b) + ",";
  text += "] }\n[job]\nimage = { random = 2, blocks = " + std::to_string(kImage) +
          " }\noperations = [\"erase\", \"program\", \"verify\"]\n[special_features]\n\"Bad block handling type\" = " +
          std::to_string(row.id) + "\n" + row.keys;
  const JobRun r = run_job(g, text);
  EXPECT_EQ(r.status, 1) << r.text();
  EXPECT_NE(r.out.find(row.line), std::string::npos) << r.text();
  EXPECT_NE(r.out.find("socket 1: FAIL (read at block 0 page 0"), std::string::npos) << r.text();
  // No bad block on sockets 2 to 4: both schemes place image block b on block b.
  const Bytes image = generated_image(g, 2, kImage);
  for (int socket = 2; socket <= 4; ++socket) {
    EXPECT_NE(r.out.find("socket " + std::to_string(socket) + ": PASS"), std::string::npos) << r.text();
    for (u32 b = 0; b < kImage; ++b)
      for (u32 p = 0; p < g.pages_per_block; ++p) {
        const std::span<const u8> dev = r.page(socket, b, p);
        ASSERT_EQ(Bytes(dev.begin(), dev.end()), image_page(g, image, b, p)) << "socket " << socket << " block " << b;
      }
  }
}

// 21: more than 22 bad blocks in a zone of 1,024 blocks; 146: its IFBS block (block 1) bad.
const LineRow kRows[] = {
    {"zone_skip", 21, &fixtures::kSmall512x1024, "\"BB: max allowed\" = 30\n", run(100, 23),
     "Too many bad blocks in DUT1 (Zone 0: 23 blks)"},
    {"emp_ifbs", 146, &fixtures::kSmall512, "\"BB: max allowed\" = 10\n", {1}, "\tIFBS block of DUT1\tis bad\n"},
};

INSTANTIATE_TEST_SUITE_P(Lines, SocketLines, ::testing::Combine(::testing::ValuesIn(kRows), ::testing::Values(kCpu, kStateMachine)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == kCpu ? "_cpu" : "_sm");
                         });

}  // namespace
