// Jobs through nandjob whose image ends before the blocks the scheme programs itself (its
// control blocks, or the table blocks of a whole-device image): the host asks only for the
// blocks its image holds, so those blocks would never be programmed. Set-up refuses such an image with 553, naming the image
// blocks it must reach, before any block is touched; an image that reaches the last of
// them runs, and the dumps read back as the target reads them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <variant>

#include "device_pages.h"
#include "gbbm_device.h"
#include "image.h"
#include "nandjob_args.h"
#include "kopperal_device.h"
#include "pia_device.h"
#include "yxd_device.h"

namespace fs = std::filesystem;

namespace {

using gbbmtest::Features;

constexpr u32 kSeed = 3;  // of the generated image

// A job file: the device record, a generated image of `blocks` blocks, erase, program and
// verify on four sockets, the keys.
std::string job_text(const char* record, u32 blocks, const Features& keys) {
  std::ostringstream t;
  t << "[device]\nrecord = \"" << record << "\"\n[job]\nimage = { blocks = " << blocks
    << ", random = " << kSeed << " }\noperations = [\"erase\", \"program\", \"verify\"]\n[special_features]\n";
  for (const auto& [key, value] : keys) {
    t << '"' << key << "\" = ";
    if (const u32* n = std::get_if<u32>(&value)) t << *n << '\n';
    else t << '"' << std::get<std::string>(value) << "\"\n";
  }
  return t.str();
}

struct JobRun {
  int status;
  std::string out, err;
  std::vector<std::vector<u8>> dumps;  // socket1.bin to socket4.bin
};

JobRun nandjob_run(const std::string& text) {
  const fs::path dir = fs::temp_directory_path() / ("gbbm2-reach-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "dump");
  std::ofstream(dir / "job.toml") << text;
  std::ostringstream out, err;
  JobRun r{sim::test::nandjob_with_args({"run", (dir / "job.toml").string(), "-q", "--dump", (dir / "dump").string()}, out,
                                     err),
        out.str(), err.str(), {}};
  for (int n = 1; n <= 4; ++n) {
    std::ifstream in(dir / "dump" / ("socket" + std::to_string(n) + ".bin"), std::ios::binary);
    r.dumps.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  fs::remove_all(dir);
  return r;
}

using gbbmtest::DeviceView;
using gbbmtest::ImageView;

// A scheme's job on x8-512 (128 blocks): its keys and the reader of its devices.
struct ReachCase {
  const char* name;
  const char* file;
  const char* what;  // the blocks it programs itself
  u32 first, last;   // their image blocks
  std::function<Features()> keys;
  std::function<std::string(const DeviceView&, const ImageView&)> decode;
};

void PrintTo(const ReachCase& c, std::ostream* os) { *os << c.name; }

// The GBBM family: the reserve of 16 blocks from block 112, the user area from block 1, so
// that the user blocks are 111 and the control blocks follow them.
gbbmtest::GbbmSetup gbbm_of(u32 id) {
  gbbmtest::GbbmSetup s;
  s.id = id;
  s.g = fixtures::kSmall512;
  s.uba = 1;
  s.rba_blocks = 16;
  s.unlocked = 7;
  s.img_blocks = 128;
  if (s.v22()) s.partitions = {{1, 2, 0, 30}};
  return s;
}

ReachCase gbbm_case(const char* name, u32 id, const char* file, u32 controls) {
  const gbbmtest::GbbmSetup s = gbbm_of(id);
  const auto keys = [s] { return s.features(); };
  return {name, file, "control blocks", 111, 110 + controls, keys,
          [s](const DeviceView& dev, const ImageView& image) {
            return gbbmtest::decode(s, gbbmtest::plan_of(s, {}), dev, image);
          }};
}

// 77 as the family; 172 with its reserve at blocks 112-127, which the image keeps, so that
// the control blocks are image blocks 112 to 117.
ReachCase pia_case(const char* name, u32 id, const char* file) {
  piatest::PiaSetup s;
  s.id = id;
  s.g = fixtures::kSmall512;
  s.rba_blocks = 16;
  s.rba_start = 112;
  s.unlocked = id == 77 ? 7 : 12;
  s.img_blocks = 128;
  s.partitions = {{1, 2, 0, 30}};
  const u32 first = s.user();
  return {name, file, "control blocks", first, first + 5, [s] { return s.features(); },
          [s](const DeviceView& dev, const ImageView& image) {
            return piatest::decode(s, piatest::plan_of(s, {}), dev, image);
          }};
}

class ImageReach : public ::testing::TestWithParam<ReachCase> {};

TEST_P(ImageReach, ShortImageRefusedAtSetUpAndTheFullOneRuns) {
  const ReachCase& c = GetParam();
  const Features keys = c.keys();

  const JobRun shorter = nandjob_run(job_text("x8-512", c.last, keys));
  EXPECT_EQ(shorter.status, 2) << shorter.out << shorter.err;
  const std::string message = "error 553 at " + std::string(c.file) + " line ";
  EXPECT_NE(shorter.err.find(message), std::string::npos) << shorter.err;
  const std::string reach = ": Image blks (" + std::to_string(c.last) + ") do not reach the " + c.what +
                            " at image blocks " + std::to_string(c.first) + " to " + std::to_string(c.last);
  EXPECT_NE(shorter.err.find(reach), std::string::npos) << shorter.err;
  for (const auto& dump : shorter.dumps) EXPECT_TRUE(dump.empty()) << "a device was programmed";

  const JobRun whole = nandjob_run(job_text("x8-512", c.last + 1, keys));
  ASSERT_EQ(whole.status, 0) << whole.out << whole.err;
  const fixtures::Geometry& g = fixtures::kSmall512;
  const sim::NandGeometry ng = fixtures::nand_geometry(g);
  const sim::Image image = sim::Image::generate(kSeed, c.last + 1, ng);
  const u32 page_bytes = g.page_bytes();
  for (int d = 0; d < 4; ++d) {
    const std::vector<u8>& dump = whole.dumps[static_cast<std::size_t>(d)];
    const std::vector<u8> erased(page_bytes, 0xFF);
    const auto device = [&](u32 b, u32 p) -> std::span<const u8> {
      const u64 at = (static_cast<u64>(b) * g.pages_per_block + p) * page_bytes;
      if (at + page_bytes > dump.size()) return erased;  // a shorter dump: the rest is erased
      return {dump.data() + at, page_bytes};
    };
    EXPECT_EQ(c.decode(device, [&](u32 b, u32 p) { return sim::test::image_page(image, ng, b, p); }), "")
        << "socket " << d + 1;
  }
}

// The whole-device images: their table blocks are the device's last two blocks, image
// blocks 126 and 127.
ReachCase yxd_case() {
  const yxdtest::YxdSetup s{fixtures::kSmall512, 20, 16};
  return {"yxd", "BBMgr_MTK_YXD", "table blocks", 126, 127, [s] { return s.features(); },
          [s](const DeviceView& dev, const ImageView& image) {
            return yxdtest::decode(s, yxdtest::plan_of(s, {}), dev, image);
          }};
}

ReachCase kopperal_case() {
  const koptest::KopSetup s{fixtures::kSmall512};
  return {"kopperal", "BBMgr_KopperalTelecom", "table blocks", 126, 127,
          [] { return Features{{"Bad block handling type", 218u}}; },
          [s](const DeviceView& dev, const ImageView& image) {
            return koptest::decode(s, koptest::plan_of(s, {}), dev, image);
          }};
}

const ReachCase kReachCases[] = {
    gbbm_case("gbbm2", 33, "BBMgr_GBBM2", 3),
    gbbm_case("gbbm2_upcb", 28, "BBMgr_GBBM2_UPCB", 3),
    gbbm_case("smd_image_format", 95, "BBMgr_GBBM22_SMDImageFormat", 6),
    gbbm_case("fenwix", 112, "BBMgr_GBBM22_FENWIX", 6),
    pia_case("pia", 77, "BBMgr_GBBM2_PIA_RFS121"),
    pia_case("adi", 172, "BBMgr_ADI_XSR"),
    yxd_case(),
    kopperal_case(),
};

INSTANTIATE_TEST_SUITE_P(Gbbm, ImageReach, ::testing::ValuesIn(kReachCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
