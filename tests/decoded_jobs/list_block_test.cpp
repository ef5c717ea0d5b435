// Schemes 53 and 72 on the devices: every page of block 0 lists the socket's bad blocks, the
// image follows on the next good blocks. A job whose blocks do not reach the list block is
// refused before power-up; a job that reaches it leaves the list the target reads.
#include <gtest/gtest.h>

#include <algorithm>

#include "job_files.h"

namespace {

using namespace decoded;

constexpr u32 kSeed = 4;

// Host sockets 1 to 4; socket 4 has none.
const std::vector<u32> kBad[4] = {{5, 77}, {2, 3}, {40}, {}};

// The list page of a socket with `bad` listed, from the layout: the signature, 0x00, FF FF,
// the count n + 1 (one byte for 53, two for 72), zero bytes up to the entries, the entries
// low byte first, 0xFF to the page's end.
Bytes list_page(u32 id, const std::vector<u32>& bad, u32 page_bytes) {
  Bytes p(page_bytes, 0xFF);
  const std::string sig = id == 53 ? "NAND128MMODE4" : "NAND002GMODE5";
  std::copy(sig.begin(), sig.end(), p.begin());
  p[13] = 0x00;
  const u32 n = static_cast<u32>(bad.size()) + 1;
  p[16] = static_cast<u8>(n);
  p[17] = id == 53 ? 0x00 : static_cast<u8>(n >> 8);
  const u32 entries = id == 53 ? 19 : 20;
  for (u32 at = 18; at < entries; ++at) p[at] = 0x00;
  for (std::size_t i = 0; i < bad.size(); ++i) {
    p[entries + 2 * i] = static_cast<u8>(bad[i]);
    p[entries + 2 * i + 1] = static_cast<u8>(bad[i] >> 8);
  }
  return p;
}

struct ListRow {
  const char* name;
  u32 id;
  u32 image_blocks;
  u32 job_blocks;  // 0: the image's
  u32 offset;      // "device blocks offset"
  u32 data_blocks; // image blocks on the devices (the rest of the job is the list block)
  std::string refusal;
};

void PrintTo(const ListRow& r, std::ostream* os) { *os << r.name; }

class ListBlock : public ::testing::TestWithParam<std::tuple<ListRow, const char*>> {};

TEST_P(ListBlock, ReachesTheDevicesOrTheJobIsRefused) {
  const auto& [row, fpga] = GetParam();
  const fixtures::Geometry& g = fixtures::kSmall512;
  std::string text = job_head(g, fpga) + "[sockets]\n";
  for (int n = 1; n <= 4; ++n) {
    text += std::to_string(n) + " = { bad_blocks = [";
    for (u32 b : kBad[n - 1]) text += std::to_string(b) + ",";
    text += "] }\n";
  }
  text += "[job]\nimage = { random = " + std::to_string(kSeed) + ", blocks = " + std::to_string(row.image_blocks) + " }\n";
  if (row.job_blocks != 0) text += "blocks = " + std::to_string(row.job_blocks) + "\n";
  text += "operations = [\"erase\", \"program\", \"verify\"]\n[special_features]\n\"Bad block handling type\" = " +
          std::to_string(row.id) + "\n\"BB: max allowed\" = 10\n";
  if (row.offset != 0) text += "\"device blocks offset\" = " + std::to_string(row.offset) + "\n";
  const JobRun r = run_job(g, text);
  const Bytes image = generated_image(g, kSeed, row.image_blocks);

  if (!row.refusal.empty()) {
    EXPECT_EQ(r.status, 2) << r.text();
    EXPECT_NE(r.err.find("error 553 at BBMgr_MODE4 line "), std::string::npos) << r.text();
    EXPECT_NE(r.err.find(row.refusal), std::string::npos) << r.text();
  } else {
    ASSERT_EQ(r.status, 0) << r.text();
  }
  for (int socket = 1; socket <= 4; ++socket) {
    const std::vector<u32>& bad = kBad[socket - 1];
    std::vector<bool> home(g.blocks, false);
    if (row.refusal.empty()) {
      if (row.offset == 0) {
        home[0] = true;
        const Bytes list = list_page(row.id, bad, g.page_bytes());
        for (u32 p = 0; p < g.pages_per_block; ++p) {
          const std::span<const u8> dev = r.page(socket, 0, p);
          ASSERT_EQ(Bytes(dev.begin(), dev.end()), list) << "socket " << socket << ": list page " << p;
        }
      }
      for (u32 b = 0; b < row.data_blocks; ++b) {
        const u32 phys = nth_good(bad, 0, b + row.offset + 1);
        home[phys] = true;
        for (u32 p = 0; p < g.pages_per_block; ++p) {
          const std::span<const u8> dev = r.page(socket, phys, p);
          ASSERT_EQ(Bytes(dev.begin(), dev.end()), image_page(g, image, b, p))
              << "socket " << socket << ": image block " << b << " on block " << phys;
        }
      }
    }
    for (u32 b = 0; b < g.blocks; ++b) {
      if (home[b] || std::find(bad.begin(), bad.end(), b) != bad.end()) continue;
      for (u32 p = 0; p < g.pages_per_block; ++p)
        ASSERT_TRUE(erased(r.page(socket, b, p))) << "socket " << socket << " block " << b << " page " << p;
    }
  }
}

// x8-512 with 10 bad blocks allowed: X = 118. 53 counts the list block on top of the
// records' 118 image blocks (index 118); 72 gives a short image's last index to it, or with
// an image of X blocks or more index 118.
const ListRow kRows[] = {
    {"mode4_short_image", 53, 6, 0, 0, 0, "Image blks (6) do not reach the list block at image blocks 118 to 118"},
    {"mode4_job_reaching_the_list", 53, 6, 119, 0, 6, ""},
    {"mode4_offset_short_image", 53, 6, 0, 2, 6, ""},
    {"mode5_short_image", 72, 6, 0, 0, 5, ""},
    {"mode5_full_image", 72, 119, 0, 0, 118, ""},
    {"mode5_offset_short_image", 72, 6, 0, 2, 6, ""},
};

INSTANTIATE_TEST_SUITE_P(Lists, ListBlock, ::testing::Combine(::testing::ValuesIn(kRows), ::testing::Values(kCpu, kStateMachine)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == kCpu ? "_cpu" : "_sm");
                         });

}  // namespace
