// The job files shipped in examples/, run end to end through the job runner with the real
// module linked in, --dump and --read included: the dumps are decoded through the skip
// mapping of each socket's factory bad blocks and compared with the image, the read-back
// file with the image file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "device_pages.h"
#include "image.h"
#include "job_file.h"
#include "job_run.h"
#include "runner.h"

namespace fs = std::filesystem;

namespace {

struct ExampleRun {
  int status = -1;
  std::string out;
  std::string err;
  fs::path dir;
};

ExampleRun run_example(const sim::Job& job, const std::string& name, bool read, bool progress = false) {
  ExampleRun run;
  run.dir = fs::temp_directory_path() / ("engine_ops_" + name + "_" + std::to_string(::getpid()));
  fs::remove_all(run.dir);
  RunOptions options;
  options.dump_dir = (run.dir / "dump").string();
  if (read) options.read_file = (run.dir / "read.bin").string();
  options.progress = progress;
  std::ostringstream out;
  std::ostringstream err;
  run.status = run_job(job, options, out, err);
  run.out = out.str();
  run.err = err.str();
  return run;
}

std::vector<u8> file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Page `page` of device block `block` in a dump; a dump ends at the last block that is not
// erased, so a page beyond its end is erased.
std::vector<u8> dump_page(const std::vector<u8>& dump, const sim::NandGeometry& g, u32 block, u32 page) {
  std::vector<u8> bytes(g.page_bytes(), 0xFF);
  const u64 at = (static_cast<u64>(block) * g.pages_per_block + page) * g.page_bytes();
  if (at + g.page_bytes() <= dump.size())
    std::copy(dump.begin() + static_cast<std::ptrdiff_t>(at), dump.begin() + static_cast<std::ptrdiff_t>(at + g.page_bytes()),
              bytes.begin());
  return bytes;
}

bool erased(const std::vector<u8>& bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](u8 b) { return b == 0xFF; });
}

// The default job: four sockets, two with factory bad blocks, the skip scheme, every
// operation. Every socket passes; each dump holds the image on the socket's good blocks
// in order, the blocks after them and the good blocks beyond the image erased; the read
// gives the image back.
TEST(Examples, DefaultJobPassesAndTheDevicesHoldTheImage) {
  const sim::Job job = sim::load_job_file(NAND_SOURCE_DIR "/examples/default.toml");
  const ExampleRun run = run_example(job, "default", true);
  ASSERT_EQ(run.status, NANDJOB_PASSED) << run.out << run.err;
  for (int socket = 1; socket <= 4; ++socket)
    EXPECT_NE(run.out.find("socket " + std::to_string(socket) + ": PASS\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.err, "");

  const sim::NandGeometry& g = job.geometry();
  const sim::Image image = sim::Image::generate(job.image.seed, job.image.blocks, g);
  EXPECT_EQ(file_bytes(run.dir / "read.bin"), image.bytes());
  for (int dut = 0; dut < 4; ++dut) {
    const std::vector<u32>& bad = job.socket(dut).bad_blocks;
    const std::vector<u8> dump = file_bytes(run.dir / "dump" / ("socket" + std::to_string(4 - dut) + ".bin"));
    ASSERT_EQ(dump.size() % (static_cast<u64>(g.pages_per_block) * g.page_bytes()), 0u) << "DUT " << dut;
    const std::vector<u32> map = sim::test::skip_map(bad, g.blocks, job.image.blocks);
    ASSERT_EQ(map.size(), job.image.blocks);
    for (u32 k = 0; k < job.image.blocks; ++k)
      for (u32 page = 0; page < g.pages_per_block; ++page)
        ASSERT_EQ(dump_page(dump, g, map[k], page), sim::test::image_page(image, g, k, page))
            << "DUT " << dut << " image block " << k << " page " << page << " on block " << map[k];
    // Good blocks outside the mapping stay erased (a few beyond the last mapped one).
    for (u32 b = map.back() + 1; b < map.back() + 8; ++b) {
      if (std::find(bad.begin(), bad.end(), b) != bad.end()) continue;
      for (u32 page = 0; page < g.pages_per_block; ++page)
        ASSERT_TRUE(erased(dump_page(dump, g, b, page))) << "DUT " << dut << " block " << b << " page " << page;
    }
  }
  fs::remove_all(run.dir);
}

// The fault job: socket 2 fails on its injected program fault, with the block and page of
// the fault, and is programmed no further; the others program the whole image and pass.
// With the progress line on (as on a terminal) the long operations show their progress,
// and every progress line is cleared before the next output.
TEST(Examples, FaultJobFailsTheFaultySocketOnly) {
  const sim::Job job = sim::load_job_file(NAND_SOURCE_DIR "/examples/faults.toml");
  const ExampleRun run = run_example(job, "faults", false, true);
  EXPECT_NE(run.out.find("\r\033[Kerase: block 16 of 4096"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\r\033[Kprogram: block 0 of 8"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\r\033[Ksocket 1: "), std::string::npos) << run.out;
  ASSERT_EQ(run.status, NANDJOB_FAILED) << run.out << run.err;
  EXPECT_NE(run.out.find("socket 2: FAIL (program at block 5 page 3, value 0x00C0)\n"), std::string::npos) << run.out;
  for (int socket : {1, 3, 4})
    EXPECT_NE(run.out.find("socket " + std::to_string(socket) + ": PASS\n"), std::string::npos) << run.out;

  const sim::NandGeometry& g = job.geometry();
  const sim::Image image = sim::Image::generate(job.image.seed, job.image.blocks, g);
  for (int dut = 0; dut < 4; ++dut) {
    const std::vector<u8> dump = file_bytes(run.dir / "dump" / ("socket" + std::to_string(4 - dut) + ".bin"));
    const std::vector<u32> map = sim::test::skip_map(job.socket(dut).bad_blocks, g.blocks, job.image.blocks);
    for (u32 k = 0; k < job.image.blocks; ++k) {
      for (u32 page = 0; page < g.pages_per_block; ++page) {
        const std::vector<u8> got = dump_page(dump, g, map[k], page);
        if (dut == 2 && k == 5 && page == 3) continue;  // the failed page itself
        if (dut != 2 || k < 5 || (k == 5 && page < 3)) {
          ASSERT_EQ(got, sim::test::image_page(image, g, k, page)) << "DUT " << dut << " block " << k << " page " << page;
        } else {
          ASSERT_TRUE(erased(got)) << "DUT 2 programmed after its failure: block " << k << " page " << page;
        }
      }
    }
  }
  fs::remove_all(run.dir);
}

}  // namespace
