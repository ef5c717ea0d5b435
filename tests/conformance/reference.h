// References of the conformance run: what a scheme must do with a job, written here from
// each scheme's definition and never from its code. Given the geometry, the job's
// settings, every socket's factory bad blocks, the image blocks and the allowed count, a
// reference says which sockets the scheme fails and with which event-log line, how many
// image blocks it programs and reads, where each image block lands, which blocks it keeps
// for itself, and, for a scheme that writes pages of its own, how to decode them.
#pragma once

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "AlgorithmTypes.h"
#include "device_pages.h"
#include "geometries.h"
#include "image.h"
#include "job.h"
#include "sim_host.h"

namespace conftest {

using fixtures::Geometry;
using Settings = std::map<std::string, sim::FeatureValue, std::less<>>;
using BadSets = std::array<std::vector<u32>, 4>;  // per socket, ascending

// What a job gives the scheme.
struct Situation {
  Geometry g;
  Settings settings;  // the scheme's row settings and the run's
  BadSets bad;        // every socket's factory bad blocks
  u32 img_blocks;     // image blocks of the device records and of the job's image
  u32 allowed;        // most bad blocks per socket ("BB: max allowed")
  u32 rgb_start = 0;  // the required-good area, when rgb_size is not 0
  u32 rgb_size = 0;
  // The scheme's structures that its image must carry (a boot record), written over the
  // run's generated image (its bytes, pages of main and spare bytes); unset: none.
  std::function<void(const Geometry& g, u32 img_blocks, std::vector<u8>& image)> image_edit = {};
  u32 blocks_past_image = 0;  // blocks every request covers past the image (`[job] blocks`)
  bool spare_data = false;  // the image's spare bytes carry data but in the mark columns
};

// A map entry for an image block of which the scheme writes nothing on that socket (the
// block is out of the program selection, or the scheme's rule leaves it out there): its
// translation is not compared, the device holds nothing of it, and a read of it from that
// socket gives erased bytes.
inline constexpr u32 kNoHome = 0xFFFFFFFFu;

// A failure report and the event-log line right before it ("": the scheme posts none, its
// reason goes to the debug channel only).
struct FailReport {
  std::string reason;
  sim::SocketFail report;
};

// What the scheme must do on one socket.
struct SocketOutcome {
  bool fails = false;  // failed by the scheme at power-up
  std::string reason;  // the scheme's event-log line posted right before the failure report
                       // ("": none, the reason goes to the debug channel only)
  sim::SocketFail report{AlgorithmTypes::DEV_OP_READ, 0, 0, 1};  // the failure report
  // Further failure reports of the same socket in the same power-up, in order, for a scheme
  // whose rules report a socket once per reason or per block.
  std::vector<FailReport> further = {};
  std::vector<u32> map;  // a passing socket: the physical block of image block k, k < prog, or
                         // kNoHome
  std::set<u32> own;     // blocks kept for tables, reserves and control blocks, holding no image block
  std::set<u32> unlisted = {};  // bad blocks the scheme counts but keeps out of its list
};

struct Outcome {
  std::array<SocketOutcome, 4> sockets;
  u32 prog = 0;  // image blocks the scheme programs and verifies
  u32 read = 0;  // image blocks it reads
  // The host's answer to a failure report ended the report sequence: ReportBadBlock answered
  // non-zero and the engine ends the power-up with 553 "Unknown error calling ReportBadBlock".
  bool report_stop = false;

  u8 failing() const {
    u8 mask = 0;
    for (int s = 0; s < 4; ++s) mask = static_cast<u8>(mask | (sockets[static_cast<std::size_t>(s)].fails ? 1u << s : 0u));
    return mask;
  }
};

// One socket's device, page by page (main and spare bytes, the image file's layout).
using PageView = std::function<std::span<const u8>(u32 block, u32 page)>;

struct Reference {
  // Image blocks the scheme can take on the geometry with `allowed` bad blocks per socket.
  std::function<u32(const Geometry& g, u32 allowed)> capacity;
  std::function<Outcome(const Situation& s)> outcome;
  // The bytes image block `block`'s page must hold on socket dut; unset: the image page.
  std::function<std::vector<u8>(const Situation& s, const sim::Image& image, int dut, u32 block, u32 page)> page = {};
  // The bytes a read from socket dut gives back at image block `block`'s page, for a scheme
  // that reads its pages back to other places of the image than it programs them from;
  // unset: `page`.
  std::function<std::vector<u8>(const Situation& s, const sim::Image& image, int dut, u32 block, u32 page)> read_page = {};
  // Decoder of the pages the scheme writes of its own (tables, maps, boot records, ECC) on
  // socket dut: "" when they hold what the scheme meant (its map, its lists, and through
  // them the image), else the first difference.
  std::function<std::string(const Situation& s, const Outcome& want, int dut, const PageView& device)> decode = {};
  // Lays the scheme's own structures (an image header) into the run's generated image
  // (main and spare bytes, block after block), for a scheme whose image carries them.
  std::function<void(const Situation& s, std::vector<u8>& image)> image = {};
};

// The host's socket number of DUT index s, as messages name it.
inline u32 host_socket(int s) { return static_cast<u32>(4 - s); }

// Socket d fails with the scheme's line, then the read failure report of that socket with
// address 0 and value 1.
inline void fail_with(SocketOutcome& o, int d, const std::string& line) {
  o.fails = true;
  o.reason = line;
  o.report = {AlgorithmTypes::DEV_OP_READ, static_cast<u8>(1u << d), 0, 1};
}

// The framework's failing rules: more than the allowed bad blocks, bad block 0, a bad
// block in the required-good area; the event-log line first, then the read failure
// report of that socket with address 0 and value 1. Without block0_fails a bad block 0
// fails nothing and counts for neither of the last two rules.
inline void framework_failures(const Situation& s, Outcome& out, bool block0_fails = true) {
  for (int d = 0; d < 4; ++d) {
    const std::vector<u32>& bad = s.bad[static_cast<std::size_t>(d)];
    SocketOutcome& o = out.sockets[static_cast<std::size_t>(d)];
    const u32 k = host_socket(d);
    char line[96] = "";
    if (bad.size() > s.allowed) {
      // The list holds one entry more than allowed; the line counts one more still.
      std::snprintf(line, sizeof line, "To many bad blocks on Skt%u, need:%u blocks", k, s.allowed + 2);
    } else {
      for (u32 b : bad) {
        if (b == 0 && !block0_fails) continue;
        if (b == 0) {
          std::snprintf(line, sizeof line, "Block 0 is bad on Skt%u", k);
          break;
        }
        if (b >= s.rgb_start && b - s.rgb_start < s.rgb_size) {
          std::snprintf(line, sizeof line, "Bad block in Required good block area on Skt%u", k);
          break;
        }
      }
    }
    if (line[0] != '\0') fail_with(o, d, line);
  }
}

// The list a scheme sees on a socket after the framework's failing rules: at most
// allowed + 1 reported, cut to `allowed` when there were more.
inline std::vector<u32> scheme_list(const Situation& s, int d) {
  std::vector<u32> list = s.bad[static_cast<std::size_t>(d)];
  if (list.size() > s.allowed) list.resize(s.allowed);
  return list;
}

// The skip rule from block start: image block k from start on the (k - start)-th good
// block from start, blocks below start on themselves; the framework's failing rules; the
// count programmed and read is min(image blocks, device blocks - allowed) (the difference
// wrapping as an unsigned value when more are allowed than the device has).
inline Reference skip_reference(u32 start) {
  Reference r;
  r.capacity = [](const Geometry& g, u32 allowed) { return g.blocks - allowed; };
  r.outcome = [start](const Situation& s) {
    Outcome out;
    out.prog = std::min(s.img_blocks, s.g.blocks - s.allowed);
    out.read = out.prog;
    framework_failures(s, out);
    for (int d = 0; d < 4; ++d) {
      SocketOutcome& o = out.sockets[static_cast<std::size_t>(d)];
      if (!o.fails) o.map = sim::test::skip_map(s.bad[static_cast<std::size_t>(d)], s.g.blocks, out.prog, start);
    }
    return out;
  };
  return r;
}

// The identity rule: image block k on block k whatever its state; no socket fails; it
// programs min(image blocks, device blocks) and reads the image blocks.
inline Reference identity_reference() {
  Reference r;
  r.capacity = [](const Geometry& g, u32) { return g.blocks; };
  r.outcome = [](const Situation& s) {
    Outcome out;
    out.prog = std::min(s.img_blocks, s.g.blocks);
    out.read = s.img_blocks;
    for (SocketOutcome& o : out.sockets) {
      for (u32 k = 0; k < out.prog; ++k) o.map.push_back(k);
    }
    return out;
  };
  return r;
}

// The spare bytes of every image page that stay erased when the image's spare bytes carry
// data: the columns where the engine or a scheme reads a bad-block mark (the spare word
// of "BB: mark position", of "Bad Block Marker Offset" and at 53, the engine's word 0 and,
// on 8-bit buses, byte 5), so that no image page writes a mark onto a good block.
inline std::vector<bool> mark_columns(const Situation& s) {
  const u32 wb = s.g.bus_width / 8;
  std::vector<bool> erased(s.g.spare_bytes, false);
  const auto word = [&](u32 w) {
    for (u32 i = 0; i < wb; ++i)
      if (static_cast<u64>(w) * wb + i < erased.size()) erased[w * wb + i] = true;
  };
  word(0);
  if (wb == 1) word(5);
  word(53);
  for (const char* key : {"BB: mark position", "Bad Block Marker Offset"}) {
    const auto it = s.settings.find(key);
    if (it != s.settings.end() && std::holds_alternative<u32>(it->second)) word(std::get<u32>(it->second));
  }
  return erased;
}

// The run's image: seeded main bytes (the job runner's generated image of seed 7); with
// spare_data, seeded spare bytes too, outside the mark columns; then the scheme's own
// structures (image_edit). Every case builds it here, the job and the references alike.
inline sim::Image run_image(const Situation& s) {
  const sim::NandGeometry ng = fixtures::nand_geometry(s.g);
  sim::Image generated = sim::Image::from_source(fixtures::make_job(s.g, s.img_blocks).image, ng);
  if (!s.spare_data && !s.image_edit) return generated;
  std::vector<u8> bytes = generated.bytes();
  if (s.spare_data) {
    const std::vector<bool> erased = mark_columns(s);
    const u64 pages = bytes.size() / ng.page_bytes();
    for (u64 p = 0; p < pages; ++p) {
      u8* spare = bytes.data() + p * ng.page_bytes() + ng.main_bytes;
      for (u32 j = 0; j < ng.spare_bytes; ++j) {
        const u8 v = static_cast<u8>((p * 0x9Du + j * 0x3Bu + 0x21u) & 0xFFu);
        if (!erased[j]) spare[j] = v == 0xFF ? 0x5A : v;
      }
    }
  }
  if (s.image_edit) s.image_edit(s.g, s.img_blocks, bytes);
  return sim::Image(std::move(bytes), generated.name() + (s.image_edit ? " with the scheme's structures" : " with spare data"));
}

// The job's image source for the run's image: the generated one, or its bytes.
inline sim::ImageSource run_image_source(const Situation& s) {
  if (!s.spare_data && !s.image_edit) return fixtures::make_job(s.g, s.img_blocks).image;
  sim::ImageSource source;
  source.bytes = run_image(s).bytes();
  return source;
}

// The run's image page by page (main and spare bytes), for the decoders of pages a scheme
// writes over image pages.
inline std::function<std::vector<u8>(u32, u32)> run_image_pages(const Situation& s) {
  const sim::NandGeometry ng = fixtures::nand_geometry(s.g);
  const auto image = std::make_shared<const sim::Image>(run_image(s));
  return [image, ng](u32 block, u32 page) { return sim::test::image_page(*image, ng, block, page); };
}

// The bytes image block `block`'s page must hold on socket dut by the reference.
inline std::vector<u8> expected_page(const Reference& ref, const Situation& s, const sim::Image& image, int dut,
                                     u32 block, u32 page) {
  if (ref.page) return ref.page(s, image, dut, block, page);
  return sim::test::image_page(image, fixtures::nand_geometry(s.g), block, page);
}

// The bytes a read from socket dut gives back at image block `block`'s page by the reference.
inline std::vector<u8> expected_read_page(const Reference& ref, const Situation& s, const sim::Image& image, int dut,
                                          u32 block, u32 page) {
  if (ref.read_page) return ref.read_page(s, image, dut, block, page);
  return expected_page(ref, s, image, dut, block, page);
}

}  // namespace conftest
