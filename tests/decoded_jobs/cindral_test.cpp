// Scheme 93's three partitions on the devices: boot code [0, T), tokens [T, O) and the OS
// image from O, each image block on the k-th good block from its partition's first block,
// the reserve tails [T - boot MaxBB, T) and [O - tokens MaxBB, O) left unprogrammed. A
// socket fails for its OS image only when the job's OS-image blocks do not fit its good
// blocks, not for what the device could hold.
#include <gtest/gtest.h>

#include <algorithm>

#include "job_files.h"

namespace {

using namespace decoded;

constexpr u32 kT = 8, kO = 20, kBootMax = 2, kTokensMax = 3, kAllowed = 10;
constexpr u32 kSeed = 9;

std::vector<u32> run(u32 first, u32 count) {
  std::vector<u32> v;
  for (u32 b = first; b < first + count; ++b) v.push_back(b);
  return v;
}

struct CindralRow {
  const char* name;
  u32 image_blocks;
  std::vector<u32> socket4_bad;  // host socket 4 (the others have none)
  bool socket4_fails;
};

void PrintTo(const CindralRow& r, std::ostream* os) { *os << r.name; }

class CindralJobs : public ::testing::TestWithParam<std::tuple<CindralRow, const char*>> {};

TEST_P(CindralJobs, OsImageFitsTheJobsBlocks) {
  const auto& [row, fpga] = GetParam();
  const fixtures::Geometry& g = fixtures::kSmall512;
  std::string text = job_head(g, fpga) + "[sockets]\n4 = { bad_blocks = [";
  for (u32 b : row.socket4_bad) text += std::to_string(b) + ",";
  text += "] }\n[job]\nimage = { random = " + std::to_string(kSeed) + ", blocks = " + std::to_string(row.image_blocks) +
          " }\noperations = [\"erase\", \"program\", \"verify\", \"read\"]\nread_socket = 4\n"
          "[special_features]\n\"Bad block handling type\" = 93\n\"BB: max allowed\" = " + std::to_string(kAllowed) +
          "\n\"CMP: BootCode Parition MaxBB\" = " + std::to_string(kBootMax) +
          "\n\"CMP: Tokens Parition MaxBB\" = " + std::to_string(kTokensMax) +
          "\n\"CMP: Tokens Parition Physical Block starts\" = " + std::to_string(kT) +
          "\n\"CMP: OS Image Parition Physical Block starts\" = " + std::to_string(kO) + "\n";
  const JobRun r = run_job(g, text, {}, /*read=*/true);
  const Bytes image = generated_image(g, kSeed, row.image_blocks);

  const std::string os_line = "There are too many bad blocks#" + std::to_string(row.socket4_bad.size()) +
                              " in OS image partition on DUT4";
  if (row.socket4_fails) {
    EXPECT_EQ(r.status, 1) << r.text();
    EXPECT_NE(r.out.find(os_line), std::string::npos) << r.text();
    EXPECT_NE(r.out.find("socket 4: FAIL (read at block 0 page 0, value 0x0001)"), std::string::npos) << r.text();
  } else {
    ASSERT_EQ(r.status, 0) << r.text();
    EXPECT_EQ(r.text().find("OS image partition"), std::string::npos) << r.text();
  }

  const auto in_tail = [](u32 b) { return (b >= kT - kBootMax && b < kT) || (b >= kO - kTokensMax && b < kO); };
  for (int socket = 1; socket <= 4; ++socket) {
    const std::vector<u32> bad = socket == 4 ? row.socket4_bad : std::vector<u32>{};
    const bool failed = socket == 4 && row.socket4_fails;  // its device stays empty
    std::vector<bool> home(g.blocks, false);
    for (u32 b = 0; b < row.image_blocks && !failed; ++b) {
      if (in_tail(b)) continue;
      const u32 first = b < kT ? 0 : b < kO ? kT : kO;
      const u32 phys = nth_good(bad, first, b - first);
      ASSERT_LT(phys, g.blocks);
      home[phys] = true;
      for (u32 p = 0; p < g.pages_per_block; ++p) {
        const std::span<const u8> dev = r.page(socket, phys, p);
        ASSERT_EQ(Bytes(dev.begin(), dev.end()), image_page(g, image, b, p))
            << "socket " << socket << ": image block " << b << " page " << p << " on block " << phys;
        if (socket == 4) {
          ASSERT_EQ(r.read_page(b, p), image_page(g, image, b, p)) << "read-back of image block " << b;
        }
      }
    }
    // Nothing else is programmed: the tails' image blocks stay out, bad blocks keep their marks.
    for (u32 b = 0; b < g.blocks; ++b) {
      if (home[b] || std::find(bad.begin(), bad.end(), b) != bad.end()) continue;
      for (u32 p = 0; p < g.pages_per_block; ++p) ASSERT_TRUE(erased(r.page(socket, b, p))) << "socket " << socket << " block " << b;
    }
  }
}

// x8-512, 10 bad blocks allowed: the scheme programs up to 128 - 10 + 2 + 3 = 123 blocks.
// Bad blocks 22 to 27 lie in the OS image partition of socket 4; a 40-block image keeps its
// OS image on blocks 20, 21 and 28 to 45. An image of all 123 blocks needs 103 good blocks
// from block 20, which five bad blocks leave and six do not.
const CindralRow kRows[] = {
    {"short_image_past_bad_blocks", 40, run(22, 6), false},
    {"whole_image_five_bad", 123, run(22, 5), false},
    {"whole_image_six_bad", 123, run(22, 6), true},
};

INSTANTIATE_TEST_SUITE_P(Cindral, CindralJobs,
                         ::testing::Combine(::testing::ValuesIn(kRows), ::testing::Values(kCpu, kStateMachine)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == kCpu ? "_cpu" : "_sm");
                         });

}  // namespace
