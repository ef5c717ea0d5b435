// Whole jobs through nandjob, as a user runs them, for the no-map replacement (QOR No Map
// style, 127) and the skip scheme with a fixed block 0 (Skip with Check image ECC, 254):
// each socket's dump is decoded here from the dump layout (pages of main and spare bytes,
// block after block, up to the last block that is not erased) and compared block by block
// with where each scheme's definition puts the image.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "nandtypes.h"
#include "runner.h"

namespace fs = std::filesystem;

namespace {

struct Device {
  std::size_t page_bytes;
  std::size_t main_bytes;
  std::size_t pages;
  u32 blocks;
  std::size_t block_bytes() const { return page_bytes * pages; }
};

class MiscJobs : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("skipmisc-jobs-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // An image of `blocks` blocks: seeded main bytes that are never an erased word, erased
  // spare bytes (no marks for the scan of image data to find).
  std::vector<u8> write_image(const Device& d, u32 blocks) {
    std::vector<u8> image(blocks * d.block_bytes(), 0xFF);
    u32 x = 0x2545F491u;
    for (std::size_t p = 0; p < blocks * d.pages; ++p)
      for (std::size_t b = 0; b < d.main_bytes; ++b) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        image[p * d.page_bytes + b] = static_cast<u8>(x & 0x7F);
      }
    std::ofstream(dir_ / "image.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    return image;
  }

  // Runs a job of the scheme on the device record, the sockets as the [sockets] lines say,
  // with the image, --dump and --read; out receives what nandjob printed.
  int run(const char* record, const char* sockets, u32 scheme, std::string& out) {
    std::ofstream(dir_ / "job.toml", std::ios::binary)
        << "[device]\nrecord = \"" << record << "\"\n[sockets]\n" << sockets << "[job]\nimage = \""
        << (dir_ / "image.bin").string() << "\"\noperations = [\"erase\", \"program\", \"verify\", \"read\"]\n"
        << "[special_features]\n\"Bad block handling type\" = " << scheme << "\n";
    std::vector<std::string> args = {"nandjob", "run", (dir_ / "job.toml").string(), "--dump", (dir_ / "dump").string(),
                                     "--read", (dir_ / "read.bin").string()};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::ostringstream o, e;
    const int status = nandjob_main(static_cast<int>(args.size()), argv.data(), o, e);
    out = o.str() + e.str();
    return status;
  }

  std::vector<u8> file(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // Block b of a dump; a dump shorter than the device ends where the rest is erased.
  static std::vector<u8> dump_block(const std::vector<u8>& dump, const Device& d, u32 b) {
    const std::size_t at = b * d.block_bytes();
    if (at >= dump.size()) return std::vector<u8>(d.block_bytes(), 0xFF);
    return {dump.begin() + static_cast<std::ptrdiff_t>(at), dump.begin() + static_cast<std::ptrdiff_t>(at + d.block_bytes())};
  }

  static std::vector<u8> image_block(const std::vector<u8>& image, const Device& d, u32 k) {
    const std::size_t at = k * d.block_bytes();
    return {image.begin() + static_cast<std::ptrdiff_t>(at), image.begin() + static_cast<std::ptrdiff_t>(at + d.block_bytes())};
  }

  // What socket `socket`'s dump holds against the map (image block -> block): "" when each
  // image block lies on its block and every other block that is not factory bad is erased.
  std::string dump_mismatch(int socket, const Device& d, const std::vector<u8>& image, const std::map<u32, u32>& map,
                            const std::set<u32>& bad) const {
    const std::vector<u8> dump = file("dump/socket" + std::to_string(socket) + ".bin");
    if (dump.size() % d.block_bytes() != 0 || dump.size() > d.blocks * d.block_bytes()) return "dump of odd size";
    std::map<u32, u32> home_of;  // block -> image block
    for (const auto& [k, b] : map) home_of[b] = k;
    for (u32 b = 0; b < d.blocks; ++b) {
      if (bad.count(b) != 0) continue;
      const std::vector<u8> got = dump_block(dump, d, b);
      const auto home = home_of.find(b);
      const std::vector<u8> want = home != home_of.end() ? image_block(image, d, home->second) : std::vector<u8>(d.block_bytes(), 0xFF);
      if (got != want)
        return "socket " + std::to_string(socket) + " block " + std::to_string(b) +
               (home != home_of.end() ? " does not hold image block " + std::to_string(home->second) : " is not erased");
    }
    return "";
  }

  fs::path dir_;
};

// QOR No Map style on a small-page device with a boot area of all its 1024 blocks (the top
// 32 the reserve): image blocks keep their numbers, and the k-th bad block of the user
// part lies on the (k + 1)-th good block counted down from block 1023.
TEST_F(MiscJobs, NoMapReplacementOnTheDevices) {
  const Device d{528, 512, 32, 1024};
  const std::vector<u8> image = write_image(d, 6);
  std::string out;
  const int status = run("x8-512-1024",
                         "1 = { bad_blocks = [2, 1023] }\n2 = { bad_blocks = [1, 4, 1022] }\n3 = {}\n"
                         "4 = { bad_blocks = [5, 1000] }\n",
                         127, out);
  ASSERT_EQ(status, NANDJOB_PASSED) << out;
  const std::map<int, std::pair<std::set<u32>, std::map<u32, u32>>> sockets = {
      {1, {{2, 1023}, {{0, 0}, {1, 1}, {2, 1022}, {3, 3}, {4, 4}, {5, 5}}}},
      {2, {{1, 4, 1022}, {{0, 0}, {1, 1023}, {2, 2}, {3, 3}, {4, 1021}, {5, 5}}}},
      {3, {{}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}}},
      {4, {{5, 1000}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 1023}}}},
  };
  for (const auto& [socket, want] : sockets) EXPECT_EQ(dump_mismatch(socket, d, image, want.second, want.first), "");
  EXPECT_EQ(file("read.bin"), image);
}

// Skip with Check image ECC on this build's device cut to 256 blocks: image block 0 on
// block 0 of every socket, the others on each socket's good blocks by the skip rule, a bad
// block 0 counted among them. A bad block 0 fails no socket at power-up; the verify then
// finds that the block does not hold the image, and only that socket fails.
TEST_F(MiscJobs, FixedBlock0OnTheDevices) {
  const Device d{4224, 4096, 64, 256};
  const std::vector<u8> image = write_image(d, 5);
  std::string out;
  const int status = run("x16-4096-256",
                         "1 = { bad_blocks = [1, 3] }\n2 = { bad_blocks = [0, 2] }\n3 = {}\n4 = { bad_blocks = [4] }\n",
                         254, out);
  ASSERT_EQ(status, NANDJOB_FAILED) << out;
  EXPECT_EQ(out.find("Block 0 is bad"), std::string::npos) << out;
  const std::map<int, std::pair<std::set<u32>, std::map<u32, u32>>> sockets = {
      {1, {{1, 3}, {{0, 0}, {1, 2}, {2, 4}, {3, 5}, {4, 6}}}},
      {2, {{0, 2}, {{1, 3}, {2, 4}, {3, 5}, {4, 6}}}},
      {3, {{}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}}},
      {4, {{4}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 5}}}},
  };
  for (const auto& [socket, want] : sockets) EXPECT_EQ(dump_mismatch(socket, d, image, want.second, want.first), "");
  EXPECT_EQ(file("read.bin"), image);
}

}  // namespace
