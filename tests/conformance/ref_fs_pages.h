// References of the file-system image schemes with header and list pages, written from
// their definitions: where each image block lands, the pages each scheme writes of its own
// on every socket (built here field by field), and decoders that read those pages back from
// the devices and check every field against the socket's bad blocks.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "fs_pages_device.h"
#include "reference.h"

namespace conftest {

using fspages::target_view;
namespace effs = fspages::effs;
namespace cindral = fspages::cindral;
namespace samms = fspages::samms;

// The skip rule from block 0 with the framework's failing rules; the last page of image
// block 0 is the socket's information page, listing its bad blocks as the framework left
// the list (cut to the allowed number).
inline Reference hcc_effs_reference() {
  Reference r = skip_reference(0);
  r.page = [](const Situation& s, const sim::Image& image, int dut, u32 block, u32 page) {
    if (block == 0 && page + 1 == s.g.pages_per_block) return target_view(s.g, effs::info_page(s.g, scheme_list(s, dut)));
    return sim::test::image_page(image, fixtures::nand_geometry(s.g), block, page);
  };
  r.decode = [](const Situation& s, const Outcome& want, int dut, const PageView& device) -> std::string {
    const SocketOutcome& o = want.sockets[static_cast<std::size_t>(dut)];
    if (o.fails || o.map.empty()) return "";
    const auto raw = device(o.map[0], s.g.pages_per_block - 1);
    const std::string e = effs::read_info_page(target_view(s.g, {raw.begin(), raw.end()}), scheme_list(s, dut));
    return e.empty() ? e : "information page: " + e;
  };
  return r;
}

// The skip rule from block 0 with the framework's failing rules, then the early-block rule:
// the third and the fourth listed block below 4 each fail the socket with "Too many early
// bad blocks on Skt%d" (the host's socket number), also after the framework failed it. Page
// 15 of image block 0 is the socket's list page.
inline Reference cindral_one_reference() {
  Reference r = skip_reference(0);
  const auto base = r.outcome;
  r.outcome = [base](const Situation& s) {
    Outcome out = base(s);
    for (int d = 0; d < 4; ++d) {
      SocketOutcome& o = out.sockets[static_cast<std::size_t>(d)];
      u32 early = 0;
      for (u32 b : scheme_list(s, d)) {
        if (b >= 4 || ++early <= 2) continue;
        const std::string line = "Too many early bad blocks on Skt" + std::to_string(host_socket(d));
        if (!o.fails) {
          fail_with(o, d, line);
        } else {
          o.further.push_back({line, {AlgorithmTypes::DEV_OP_READ, static_cast<u8>(1u << d), 0, 1}});
        }
      }
      if (o.fails) o.map.clear();
    }
    return out;
  };
  r.page = [](const Situation& s, const sim::Image& image, int dut, u32 block, u32 page) {
    if (block == 0 && page == 15) return target_view(s.g, cindral::list_page(s.g, scheme_list(s, dut)));
    return sim::test::image_page(image, fixtures::nand_geometry(s.g), block, page);
  };
  r.decode = [](const Situation& s, const Outcome& want, int dut, const PageView& device) -> std::string {
    const SocketOutcome& o = want.sockets[static_cast<std::size_t>(dut)];
    if (o.fails || o.map.empty()) return "";
    const auto raw = device(o.map[0], 15);
    const std::string e = cindral::read_list_page(s.g, target_view(s.g, {raw.begin(), raw.end()}), scheme_list(s, dut));
    return e.empty() ? e : "list page: " + e;
  };
  return r;
}

// The forwarding table (16): T = blocks - allowed - 1 is the table block's image block. The
// framework's failing rules, then per socket the table by the forwarding rule, whose count
// reaching the allowed number fails the socket with "Number of bad blocks exceeds maximum on
// dut%d" (the host's socket number; also after the framework failed it, unless the
// framework failed every socket). A passing socket holds image block k < T on k or on the
// block that replaces it, T on the table block. Device page p of block k < T holds image
// page p + 1, its last page the first page of image block k + 1; the table block holds the
// image's first page, then the table pages. A read gives the image back up to the first page
// of image block T; the table pages are not read.
inline Reference forwarding_table_reference() {
  Reference r;
  r.capacity = [](const Geometry& g, u32 allowed) { return g.blocks - allowed; };
  const auto plan_of = [](const Situation& s, int d) {
    return samms::plan(s.g.blocks, s.allowed, scheme_list(s, d));
  };
  r.outcome = [plan_of](const Situation& s) {
    Outcome out;
    out.prog = out.read = std::min(s.img_blocks, s.g.blocks - s.allowed);
    framework_failures(s, out);
    const bool all_failed = out.failing() == 0x0F;
    const u32 t = s.g.blocks - s.allowed - 1;
    for (int d = 0; d < 4; ++d) {
      SocketOutcome& o = out.sockets[static_cast<std::size_t>(d)];
      const samms::Plan p = plan_of(s, d);
      if (p.fails && !all_failed) {
        const std::string line = "Number of bad blocks exceeds maximum on dut" + std::to_string(host_socket(d));
        if (!o.fails) {
          fail_with(o, d, line);
        } else {
          o.further.push_back({line, {AlgorithmTypes::DEV_OP_READ, static_cast<u8>(1u << d), 0, 1}});
        }
      }
      if (o.fails) continue;
      for (u32 k = 0; k < out.prog; ++k) o.map.push_back(k == t ? p.table_block : p.slots[k] == 0xFFFF ? k : p.slots[k]);
    }
    return out;
  };
  const auto image_spare = [](const Situation& s, const sim::Image& image) {
    const std::vector<u8> first = sim::test::image_page(image, fixtures::nand_geometry(s.g), 0, 0);
    const std::vector<u8> spare(first.begin() + s.g.main_bytes, first.end());
    return target_view(s.g, spare);
  };
  r.page = [plan_of, image_spare](const Situation& s, const sim::Image& image, int dut, u32 block, u32 page) {
    const sim::NandGeometry ng = fixtures::nand_geometry(s.g);
    const u32 t = s.g.blocks - s.allowed - 1;
    if (block == t) {
      if (page == 0) return sim::test::image_page(image, ng, 0, 0);
      return target_view(s.g, samms::table_pages(s.g, plan_of(s, dut), image_spare(s, image))[page - 1]);
    }
    if (page + 1 < s.g.pages_per_block) return sim::test::image_page(image, ng, block, page + 1);
    return sim::test::image_page(image, ng, block + 1, 0);
  };
  r.read_page = [](const Situation& s, const sim::Image& image, int, u32 block, u32 page) {
    const u32 t = s.g.blocks - s.allowed - 1;
    if (block < t || (block == t && page == 0)) return sim::test::image_page(image, fixtures::nand_geometry(s.g), block, page);
    return std::vector<u8>(s.g.page_bytes(), 0xFF);
  };
  r.decode = [plan_of](const Situation& s, const Outcome& want, int dut, const PageView& device) -> std::string {
    const SocketOutcome& o = want.sockets[static_cast<std::size_t>(dut)];
    if (o.fails || o.map.size() < want.prog || want.prog == 0) return "";
    const samms::Plan p = plan_of(s, dut);
    const auto first = device(p.table_block, 0);
    const std::vector<u8> first_page = target_view(s.g, {first.begin(), first.end()});
    std::vector<std::vector<u8>> pages;
    for (u32 page = 1; page < s.g.pages_per_block; ++page) {
      const auto raw = device(p.table_block, page);
      pages.push_back(target_view(s.g, {raw.begin(), raw.end()}));
    }
    // The spare bytes the table pages carry are those of the table block's page 0, the
    // image's first page.
    const std::vector<u8> spare(first_page.begin() + s.g.main_bytes, first_page.end());
    const std::string e = samms::read_table(s.g, pages, p, spare);
    return e.empty() ? e : "forwarding table: " + e;
  };
  return r;
}

// ---- 250 ----

// The image of the UBI scheme's rows: a header of a plain partition (image blocks 1-3 on
// device blocks 1-12) and a UBI partition (image blocks 4-6 on device blocks 20-27, its
// blank range image blocks 7-11); image block 12 lies beyond both. Image block 4 carries the
// sequence number 12 34 56 78; block 5 is erased and block 6 erased in page 0 only (both take
// a header in page 0 and nothing else); blank blocks 7-10 have an erased page 0 (a header),
// blank block 11 does not (nothing).
inline const std::vector<fspages::ubi::Partition>& ubi_parts() {
  static const std::vector<fspages::ubi::Partition> parts = {{0, 3, 1, 12, false}, {3, 3, 20, 8, true}};
  return parts;
}
inline constexpr u32 kUbiSeq = 0x78563412;  // bytes 12 34 56 78, the public header's big-endian value

inline void ubi_image(const Situation& s, std::vector<u8>& image) {
  fspages::ubi::write_header(image, s.g, ubi_parts());
  const std::size_t block = static_cast<std::size_t>(s.g.pages_per_block) * s.g.page_bytes();
  const u8 seq[4] = {0x12, 0x34, 0x56, 0x78};
  std::copy(seq, seq + 4, image.begin() + static_cast<std::ptrdiff_t>(4 * block + 24));
  for (u32 p = 0; p < s.g.pages_per_block; ++p) fspages::ubi::erase_page(image, s.g, 5, p);
  for (u32 b : {6u, 7u, 8u, 9u, 10u}) fspages::ubi::erase_page(image, s.g, b, 0);
}

// The framework's failing rules; when they leave a socket in the job, each partition with
// more bad blocks in its device range than the range's blocks beyond its image fails the
// socket with "Not enough blocks in partition %d on SKT %d \n" (also after the framework
// failed it). Image block 0 is not programmed; a partition's image blocks lie on the good
// blocks of its range; blank block j of the UBI partition on its (3 + j)-th good block, none
// beyond the range; block 12 on none. Page 0 of a UBI image block or blank block whose image
// page 0 is erased holds the header page; its other pages, and every page of a blank block
// whose page 0 is not erased, nothing.
// Socket d's map by the definition, also for a socket that fails (kNoHome: no block), and
// whether a partition of the socket is short.
struct UbiMap {
  std::vector<u32> map;
  std::vector<std::size_t> short_parts;
};

inline UbiMap ubi_map(const Situation& s, int d) {
  const std::vector<u32> listed = scheme_list(s, d);
  UbiMap m;
  m.map.assign(s.img_blocks, kNoHome);
  for (std::size_t u = 0; u < ubi_parts().size(); ++u) {
    const auto& p = ubi_parts()[u];
    std::vector<u32> good;
    for (u32 b = p.pstart; b < s.g.blocks; ++b)
      if (std::find(listed.begin(), listed.end(), b) == listed.end()) good.push_back(b);
    const auto in_range = static_cast<u32>(std::count_if(good.begin(), good.end(), [&](u32 b) { return b < p.pstart + p.psize; }));
    if (p.psize - in_range > p.psize - p.lsize) m.short_parts.push_back(u);
    const auto good_at = [&](u32 i) { return i < good.size() ? good[i] : kNoHome; };
    for (u32 i = 0; i < p.lsize; ++i) m.map[p.lstart + 1 + i] = good_at(i);
    if (p.ubi)
      for (u32 j = 0; j < p.psize - p.lsize; ++j)
        m.map[7 + j] = good_at(p.lsize + j) < p.pstart + p.psize ? good_at(p.lsize + j) : kNoHome;
  }
  return m;
}

inline Reference plexana_ubi_reference() {
  Reference r;
  r.capacity = [](const Geometry&, u32) { return 13u; };
  r.image = &ubi_image;
  r.outcome = [](const Situation& s) {
    Outcome out;
    out.prog = out.read = s.img_blocks;
    framework_failures(s, out);
    const bool all_failed = out.failing() == 0x0F;
    for (int d = 0; d < 4 && !all_failed; ++d) {
      SocketOutcome& o = out.sockets[static_cast<std::size_t>(d)];
      const UbiMap m = ubi_map(s, d);
      for (std::size_t u : m.short_parts) {
        const std::string line = "Not enough blocks in partition " + std::to_string(u) + " on SKT " +
                                 std::to_string(host_socket(d)) + " \n";
        if (!o.fails) {
          fail_with(o, d, line);
        } else {
          o.further.push_back({line, {AlgorithmTypes::DEV_OP_READ, static_cast<u8>(1u << d), 0, 1}});
        }
      }
      if (!o.fails) o.map = m.map;
    }
    return out;
  };
  // What page `page` of image block `block` holds on a device: the header page, nothing
  // (erased) or the image page.
  const auto held = [](const Situation& s, const sim::Image& image, u32 block, u32 page, bool& header) {
    const sim::NandGeometry ng = fixtures::nand_geometry(s.g);
    const std::vector<u8> first = sim::test::image_page(image, ng, block, 0);
    const bool erased0 = std::all_of(first.begin(), first.end(), [](u8 b) { return b == 0xFF; });
    header = false;
    if ((block >= 4 && block <= 6 && erased0) || (block >= 7 && block <= 11)) {
      header = page == 0 && erased0;
      if (header) return target_view(s.g, fspages::ubi::header_page(s.g, kUbiSeq));
      return std::vector<u8>(s.g.page_bytes(), 0xFF);
    }
    return sim::test::image_page(image, ng, block, page);
  };
  r.page = [held](const Situation& s, const sim::Image& image, int, u32 block, u32 page) {
    bool header = false;
    return held(s, image, block, page, header);
  };
  // A read gives back what the device holds, but for the blocks some socket holds nowhere
  // (the header block, block 12, a blank block beyond its range), which it does not read.
  r.read_page = [held](const Situation& s, const sim::Image& image, int, u32 block, u32 page) {
    for (int d = 0; d < 4; ++d)
      if (ubi_map(s, d).map[block] == kNoHome) return std::vector<u8>(s.g.page_bytes(), 0xFF);
    bool header = false;
    return held(s, image, block, page, header);
  };
  r.decode = [](const Situation& s, const Outcome& want, int dut, const PageView& device) -> std::string {
    const SocketOutcome& o = want.sockets[static_cast<std::size_t>(dut)];
    if (o.fails) return "";
    for (u32 b : {5u, 6u, 7u, 8u, 9u, 10u}) {
      if (o.map[b] == kNoHome) continue;
      const auto raw = device(o.map[b], 0);
      const std::string e = fspages::ubi::read_header_page(s.g, target_view(s.g, {raw.begin(), raw.end()}), kUbiSeq);
      if (!e.empty()) return "erase-counter header of image block " + std::to_string(b) + ": " + e;
    }
    return "";
  };
  return r;
}

}  // namespace conftest
