// A program job on every FPGA kind the driver runs: what each device holds afterwards is
// the image, byte for byte. On an accelerated FPGA below revision 4 the second page buffer
// starts 0x1000 bytes after the first, which this device's 4,224-byte pages would overrun:
// such a board runs CPU-driven and says so once in the event log.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "job_run.h"
#include "runner.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kPageBytes = 4096 + 128;  // main and spare bytes of this build's device
constexpr std::size_t kPages = 64;
constexpr std::size_t kBlocks = 3;
constexpr const char* kSmallBufferLine = "page buffers too small for 4224 bytes per page";

struct FpgaJob {
  const char* name;
  const char* fpga;
  bool cpu_driven_note;  // the event log names the fallback to CPU-driven pages
};

class RunnerFpga : public testing::TestWithParam<FpgaJob> {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("nandjob-fpga-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Main bytes that differ from page to page and byte to byte, erased spare bytes (no
  // bad-block marks for the skip scheme to find).
  std::vector<char> write_image() const {
    std::vector<char> image(kBlocks * kPages * kPageBytes, static_cast<char>(0xFF));
    u32 x = 0x2545F491u;
    for (std::size_t page = 0; page < kBlocks * kPages; ++page)
      for (std::size_t b = 0; b < 4096; ++b) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        image[page * kPageBytes + b] = static_cast<char>(x);
      }
    std::ofstream(dir_ / "image.bin", std::ios::binary).write(image.data(), static_cast<std::streamsize>(image.size()));
    return image;
  }

  fs::path dir_;
};

std::vector<char> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}

TEST_P(RunnerFpga, DevicesHoldTheImageAfterProgramAndVerify) {
  const std::vector<char> image = write_image();
  std::ostringstream text;
  text << "[board]\ntype = 1\nfpga = \"" << GetParam().fpga << "\"\n"
       << "[job]\nimage = \"" << (dir_ / "image.bin").string() << "\"\n"
       << "operations = [\"idcheck\", \"program\", \"verify\", \"read\"]\n"
       << "[special_features]\n\"Bad block handling type\" = 1\n\"Verify After Programming\" = 1\n";
  std::ofstream(dir_ / "job.toml", std::ios::binary) << text.str();

  const fs::path dump = dir_ / "dump";
  const fs::path read = dir_ / "read.bin";
  std::vector<std::string> args = {"nandjob", "run", (dir_ / "job.toml").string(), "--dump", dump.string(),
                                   "--read", read.string()};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::ostringstream out;
  std::ostringstream err;
  const int status = nandjob_main(static_cast<int>(args.size()), argv.data(), out, err);
  ASSERT_EQ(status, 0) << out.str() << err.str();

  for (int socket = 1; socket <= 4; ++socket) {
    const std::vector<char> device = ReadFile(dump / ("socket" + std::to_string(socket) + ".bin"));
    ASSERT_EQ(device.size(), image.size()) << "socket " << socket;
    for (std::size_t page = 0; page < kBlocks * kPages; ++page) {
      const auto at = static_cast<std::ptrdiff_t>(page * kPageBytes);
      ASSERT_TRUE(std::equal(image.begin() + at, image.begin() + at + static_cast<std::ptrdiff_t>(kPageBytes),
                             device.begin() + at))
          << "socket " << socket << " block " << page / kPages << " page " << page % kPages;
    }
  }
  EXPECT_EQ(ReadFile(read), image);
  EXPECT_EQ(Count(out.str(), kSmallBufferLine), GetParam().cpu_driven_note ? 1u : 0u) << out.str();
}

INSTANTIATE_TEST_SUITE_P(Kinds, RunnerFpga,
                         testing::Values(FpgaJob{"standard", "standard", false},
                                         FpgaJob{"x16_tsop", "x16-tsop", false},
                                         FpgaJob{"accelerated_3", "accelerated-3", true},
                                         FpgaJob{"accelerated_4", "accelerated-4", false},
                                         FpgaJob{"accelerated_f110_5", "accelerated-f110-5", false},
                                         FpgaJob{"accelerated_6", "accelerated-6", false},
                                         FpgaJob{"streaming_2", "streaming-2", false}),
                         [](const testing::TestParamInfo<FpgaJob>& info) { return std::string(info.param.name); });

}  // namespace
