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

}  // namespace conftest
