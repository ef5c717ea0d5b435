// Jobs of landed schemes as a user runs them: a job file through nandjob with --dump and
// --read (the event log in the output), the four dump files (pages of main and spare bytes, block after block, a short
// file meaning the rest is erased) and the image read back, for the readers of this folder.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "geometries.h"
#include "image.h"
#include "nandjob_args.h"

namespace decoded {

namespace fs = std::filesystem;
using Bytes = std::vector<u8>;

// The FPGA kinds a job runs on: CPU-driven bus cycles, the page state machine, streaming.
inline constexpr const char* kCpu = "standard";
inline constexpr const char* kStateMachine = "accelerated-6";
inline constexpr const char* kStreaming = "streaming-2";

struct JobRun {
  int status = 0;
  std::string out, err;
  std::vector<Bytes> dumps;  // socket1.bin to socket4.bin (empty: no file)
  Bytes read_back;           // the --read file (empty: none)
  u32 page_bytes = 0, pages = 0;
  mutable Bytes erased_page;

  // Page (block, page) of host socket n (1 to 4) as its dump holds it.
  std::span<const u8> page(int socket, u32 block, u32 p) const {
    const Bytes& d = dumps[static_cast<std::size_t>(socket - 1)];
    const u64 at = (static_cast<u64>(block) * pages + p) * page_bytes;
    if (at + page_bytes > d.size()) {
      if (erased_page.size() != page_bytes) erased_page.assign(page_bytes, 0xFF);
      return erased_page;
    }
    return {d.data() + at, page_bytes};
  }
  // Page (block, page) of the read-back file.
  Bytes read_page(u32 block, u32 p) const {
    const u64 at = (static_cast<u64>(block) * pages + p) * page_bytes;
    if (at + page_bytes > read_back.size()) return {};
    return {read_back.begin() + static_cast<std::ptrdiff_t>(at),
            read_back.begin() + static_cast<std::ptrdiff_t>(at + page_bytes)};
  }
  std::string text() const { return out + err; }
};

// The job file's head: the device record and the board's FPGA.
inline std::string job_head(const fixtures::Geometry& g, const char* fpga) {
  return std::string("[device]\nrecord = \"") + g.name + "\"\n[board]\nfpga = \"" + fpga + "\"\n";
}

// Runs the job text (which names its image) in a folder of its own; `files` are written
// there first (name, bytes). With `read` the job's operations must include "read".
inline JobRun run_job(const fixtures::Geometry& g, const std::string& text,
                      const std::vector<std::pair<std::string, Bytes>>& files = {}, bool read = false) {
  static int serial = 0;
  const fs::path dir =
      fs::temp_directory_path() / ("decoded-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
  fs::remove_all(dir);
  fs::create_directories(dir / "dump");
  for (const auto& [name, bytes] : files)
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  std::ofstream(dir / "job.toml") << text;
  std::vector<std::string> args{"run", (dir / "job.toml").string(), "--dump", (dir / "dump").string()};
  if (read) args.insert(args.end(), {"--read", (dir / "read.bin").string()});
  std::ostringstream out, err;
  JobRun r;
  r.status = sim::test::nandjob_with_args(args, out, err);
  r.out = out.str();
  r.err = err.str();
  r.page_bytes = g.page_bytes();
  r.pages = g.pages_per_block;
  const auto load = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  for (int n = 1; n <= 4; ++n) r.dumps.push_back(load(dir / "dump" / ("socket" + std::to_string(n) + ".bin")));
  r.read_back = load(dir / "read.bin");
  fs::remove_all(dir);
  return r;
}

// The bytes of a generated image (seeded main bytes, erased spare bytes), as a job's
// `image = { random = seed, blocks = n }` makes it.
inline Bytes generated_image(const fixtures::Geometry& g, u32 seed, u32 blocks) {
  return sim::Image::generate(seed, blocks, fixtures::nand_geometry(g)).bytes();
}

// Page (block, page) of an image file in the page layout.
inline Bytes image_page(const fixtures::Geometry& g, const Bytes& image, u32 block, u32 p) {
  const u64 at = (static_cast<u64>(block) * g.pages_per_block + p) * g.page_bytes();
  if (at + g.page_bytes() > image.size()) return Bytes(g.page_bytes(), 0xFF);
  return {image.begin() + static_cast<std::ptrdiff_t>(at),
          image.begin() + static_cast<std::ptrdiff_t>(at + g.page_bytes())};
}

// The k-th good block (counted from 0) at or after start on a socket with these bad blocks.
inline u32 nth_good(const std::vector<u32>& bad, u32 start, u32 k) {
  for (u32 b = start;; ++b) {
    if (std::find(bad.begin(), bad.end(), b) != bad.end()) continue;
    if (k-- == 0) return b;
  }
}

inline bool erased(std::span<const u8> bytes) {
  for (u8 b : bytes)
    if (b != 0xFF) return false;
  return true;
}

}  // namespace decoded
