// Jobs of the list-page scheme 53 and the zone scheme 21 as a user runs them: a job file
// through nandjob with --dump, the devices decoded from the dump files (pages of main and
// spare bytes, block after block) with readers written here from the schemes' layouts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "image.h"
#include "list_zone_support.h"
#include "nandjob_args.h"

namespace fs = std::filesystem;

namespace {

struct Result {
  int status;
  std::string out;
};

class SkipJobs : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("nandjob-skipfamily-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  Result nandjob(const std::string& job_text, std::vector<std::string> args) {
    std::ofstream(dir_ / "job.toml", std::ios::binary) << job_text;
    args.insert(args.begin(), {"run", (dir_ / "job.toml").string()});
    std::ostringstream out;
    std::ostringstream err;
    const int status = sim::test::nandjob_with_args(args, out, err);
    return {status, out.str() + err.str()};
  }

  std::vector<u8> file(const fs::path& path) const {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path dir_;
};

// The dump's page (block, page), erased when the file ends before it.
std::vector<u8> dump_page(const std::vector<u8>& dump, u32 page_bytes, u32 pages, u32 block, u32 page) {
  const u64 at = (static_cast<u64>(block) * pages + page) * page_bytes;
  if (at + page_bytes > dump.size()) return std::vector<u8>(page_bytes, 0xFF);
  return {dump.begin() + static_cast<std::ptrdiff_t>(at), dump.begin() + static_cast<std::ptrdiff_t>(at + page_bytes)};
}

// 53 on the 8-bit 512-byte-page record with 10 bad blocks allowed: X = 118, the scheme
// programs 119 image blocks, the last of which is the list block, so the job covers 119
// blocks (the image's 6 and erased ones after it). Socket 3's bad block 0 fails it; the
// others hold their list in every page of block 0 and the image from their second good
// block on.
TEST_F(SkipJobs, ListPageSchemeJobWithDump) {
  constexpr u32 kPage = 528, kPages = 32, kBlocks = 128, kImage = 6;
  std::vector<u8> image(kImage * kPages * kPage, 0xFF);
  u32 x = 0x1234567u;
  for (std::size_t p = 0; p < kImage * kPages; ++p)
    for (u32 b = 0; b < 512; ++b) {
      x = x * 1103515245u + 12345u;
      image[p * kPage + b] = static_cast<u8>(x >> 16);
    }
  std::ofstream(dir_ / "image.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  const Result r = nandjob("[device]\nrecord = \"x8-512\"\n"
                           "[sockets]\n1 = { bad_blocks = [5, 77] }\n2 = { bad_blocks = [2, 3] }\n"
                           "3 = { bad_blocks = [0] }\n4 = {}\n"
                           "[job]\nimage = \"" + (dir_ / "image.bin").string() + "\"\nblocks = 119\n"
                           "operations = [\"erase\", \"program\", \"verify\", \"read\"]\n"
                           "[special_features]\n\"Bad block handling type\" = 53\n\"BB: max allowed\" = 10\n",
                           {"--dump", (dir_ / "dump").string(), "--read", (dir_ / "read.bin").string()});
  ASSERT_EQ(r.status, NANDJOB_FAILED) << r.out;
  EXPECT_NE(r.out.find("Block 0 is bad on Skt3"), std::string::npos) << r.out;

  const std::vector<u32> bad[5] = {{}, {5, 77}, {2, 3}, {0}, {}};  // by host socket number
  for (int socket = 1; socket <= 4; ++socket) {
    const std::vector<u8> dump = file(dir_ / "dump" / ("socket" + std::to_string(socket) + ".bin"));
    const std::vector<u32> good = skipfam::good_blocks(bad[socket], kBlocks);
    if (socket == 3) {
      // Failed at power-up: nothing but the factory marks of its bad block 0.
      for (u32 b = 1; b < kBlocks; ++b)
        for (u32 p = 0; p < kPages; ++p) {
          const auto page = dump_page(dump, kPage, kPages, b, p);
          ASSERT_TRUE(std::all_of(page.begin(), page.end(), [](u8 v) { return v == 0xFF; })) << "block " << b;
        }
      continue;
    }
    for (u32 p = 0; p < kPages; ++p) {
      std::vector<u32> entries;
      EXPECT_EQ(skipfam::read_list(skipfam::kMode4, skipfam::list_bytes(dump_page(dump, kPage, kPages, 0, p), 8), entries),
                "")
          << "socket " << socket << " page " << p;
      EXPECT_EQ(entries, bad[socket]) << "socket " << socket << " page " << p;
    }
    for (u32 k = 0; k < 118; ++k) {
      for (u32 p = 0; p < kPages; ++p) {
        const auto page = dump_page(dump, kPage, kPages, good[k + 1], p);
        const bool in_image = k < kImage;
        const auto want = in_image ? std::vector<u8>(image.begin() + (k * kPages + p) * kPage,
                                                     image.begin() + (k * kPages + p + 1) * kPage)
                                   : std::vector<u8>(kPage, 0xFF);
        ASSERT_EQ(page, want) << "socket " << socket << " image block " << k << " page " << p;
      }
    }
  }
  // The read covers the 118 image blocks, from the lowest-numbered passing socket.
  const std::vector<u8> read = file(dir_ / "read.bin");
  ASSERT_GE(read.size(), image.size());
  EXPECT_TRUE(std::equal(image.begin(), image.end(), read.begin()));
}

// 21 on the record of one whole zone and a partial one, with an image that reaches into
// zone 1. The device records count the whole device, so the scheme programs 1,077 logical
// blocks and the partial zone has no spare block: socket 2's bad block 1024 fails it, with its
// zone's line, and so do socket 3's 23 bad blocks in zone 0. Socket 1's bad blocks in zone 0
// shift zone 0's blocks only.
TEST_F(SkipJobs, ZoneSchemeJobWithDump) {
  constexpr u32 kPage = 528, kPages = 32, kImage = 1003;
  std::string many;
  std::vector<u32> bad3;
  for (u32 i = 0; i < 23; ++i) {
    bad3.push_back(100 + 2 * i);
    many += (i ? ", " : "") + std::to_string(100 + 2 * i);
  }
  const Result r = nandjob("[device]\nrecord = \"x8-512-1100\"\n"
                           "[sockets]\n1 = { bad_blocks = [3, 700] }\n2 = { bad_blocks = [1024] }\n"
                           "3 = { bad_blocks = [" + many + "] }\n4 = {}\n"
                           "[job]\nimage = { random = 5, blocks = 1003 }\n"
                           "operations = [\"erase\", \"program\", \"verify\"]\n"
                           "[special_features]\n\"Bad block handling type\" = 21\n\"BB: max allowed\" = 30\n",
                           {"--dump", (dir_ / "dump").string()});
  ASSERT_EQ(r.status, NANDJOB_FAILED) << r.out;
  // The lines name the sockets as the host counts them.
  EXPECT_NE(r.out.find("Too many bad blocks in DUT3 (Zone 0: 23 blks)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Too many bad blocks in DUT2 (Zone 1: 1 blks)"), std::string::npos) << r.out;

  sim::NandGeometry g;
  g.bus_width = 8;
  g.main_bytes = 512;
  g.spare_bytes = 16;
  g.pages_per_block = kPages;
  g.blocks = 1100;
  const sim::Image image = sim::Image::generate(5, kImage, g);
  // Logical block k: zone 0 below 1001 from block 0, zone 1 from block 1024, each skipping
  // only its own zone's bad blocks.
  const auto home = [](const std::vector<u32>& bad, u32 k) {
    u32 from = k <= 1000 ? 0 : 1024;
    u32 index = k <= 1000 ? k : k - 1001;
    for (u32 b = from;; ++b) {
      if (std::find(bad.begin(), bad.end(), b) != bad.end()) continue;
      if (index-- == 0) return b;
    }
  };
  const std::vector<u32> bad[5] = {{}, {3, 700}, {1024}, bad3, {}};
  for (int socket : {1, 4}) {
    const std::vector<u8> dump = file(dir_ / "dump" / ("socket" + std::to_string(socket) + ".bin"));
    for (u32 k = 0; k < kImage; ++k) {
      const u32 b = home(bad[socket], k);
      for (u32 p = 0; p < kPages; p += 31) {
        std::vector<u8> want(kPage);
        image.copy((static_cast<u64>(k) * kPages + p) * kPage, want.data(), kPage);
        ASSERT_EQ(dump_page(dump, kPage, kPages, b, p), want) << "socket " << socket << " logical " << k;
      }
    }
  }
  EXPECT_EQ(home(bad[1], 1000), 1002u);  // zone 0's last, two bad blocks before it
  EXPECT_EQ(home(bad[1], 1001), 1024u);  // zone 1 unshifted
  // The failed sockets hold nothing but their factory marks.
  for (int socket : {2, 3}) {
    const std::vector<u8> dump = file(dir_ / "dump" / ("socket" + std::to_string(socket) + ".bin"));
    for (u32 b = 0; b < 1100; ++b) {
      if (std::find(bad[socket].begin(), bad[socket].end(), b) != bad[socket].end()) continue;
      const auto page = dump_page(dump, kPage, kPages, b, 0);
      ASSERT_TRUE(std::all_of(page.begin(), page.end(), [](u8 v) { return v == 0xFF; })) << "socket " << socket << " block " << b;
    }
  }
}

}  // namespace
