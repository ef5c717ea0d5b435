// GBBM devices as their target reads them, written from the formats' definitions and
// sharing nothing with the schemes' code: the replacement rule, the pages every control
// block must hold (expected bytes), a reader that finds the control blocks on a device,
// follows their links, reads the block maps, the XSR partition table and the EPIA page,
// checks every stored code with a line-column parity routine of its own, and rebuilds the
// image through the maps.
//
// Byte order: the structures are little-endian byte strings. A 16-bit device holds them as
// words whose low byte is the structure's even byte; the board's view of a page (and a
// dump) stores each word most significant byte first, so a structure byte j stands at
// j ^ 1 of the view on 16-bit devices, whatever the job's byte-swap option.
#pragma once

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "geometries.h"
#include "job.h"
#include "line_column_ref.h"
#include "nandtypes.h"

namespace gbbmtest {

using Bytes = std::vector<u8>;
using fixtures::Geometry;
using Features = std::map<std::string, sim::FeatureValue, std::less<>>;

// ---- The line-column code, one data bit at a time ----

// The 24 parities of 512 bytes in the EccGen3 packing: byte 0 LP7..LP0, byte 1 LP15..LP8,
// byte 2 CP5..CP0 LP17 LP16 (most significant bit first); all complemented when inverted.
inline std::array<u8, 3> line_column_code(const u8* d, bool inverted) {
  const sim::test::LineColumnParities p = sim::test::line_column_parities(d, 512);
  const u32 lp = p.lp, cp = p.cp;
  std::array<u8, 3> out = {static_cast<u8>(lp), static_cast<u8>(lp >> 8), static_cast<u8>((lp >> 16 & 3) | cp << 2)};
  if (inverted)
    for (u8& b : out) b = static_cast<u8>(~b);
  return out;
}

// ---- Byte order ----

// A page as the board shows it, in structure order (and back: the exchange is its own
// inverse).
inline Bytes structure_order(std::span<const u8> view, u32 bus_width) {
  Bytes b(view.begin(), view.end());
  if (bus_width == 16)
    for (std::size_t k = 0; k + 1 < b.size(); k += 2) std::swap(b[k], b[k + 1]);
  return b;
}

// Every (bad block, replacement) pair followed to the image: each page of the replacement
// on the device holds the bad block's image page. "" when all do.
template <class Device, class Image>
std::string replacements_hold_image(const Geometry& g, const std::map<u32, u32>& replacement, const Device& device,
                                    const Image& image) {
  for (const auto& [bad, r] : replacement) {
    for (u32 page = 0; page < g.pages_per_block; ++page) {
      const Bytes want = image(bad, page);
      const auto got = device(r, page);
      if (!std::equal(want.begin(), want.end(), got.begin()))
        return "block " + std::to_string(r) + " page " + std::to_string(page) + " is not image block " +
               std::to_string(bad) + "'s";
    }
  }
  return "";
}

inline u16 le16(const u8* p) { return static_cast<u16>(p[0] | p[1] << 8); }
inline u32 le32(const u8* p) { return static_cast<u32>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<u32>(p[3]) << 24; }
inline void put16(u8* p, u32 v) {
  p[0] = static_cast<u8>(v);
  p[1] = static_cast<u8>(v >> 8);
}
inline void put32(u8* p, u32 v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<u8>(v >> (8 * i));
}

// ---- A job of the family ----

enum class Family { gbbm2, upcb, v22 };

struct GbbmSetup {
  u32 id = 33;  // 33, 28, 95 or 112
  Geometry g;
  u32 uba = 0;         // "UBA area: Start block"
  u32 rba_blocks = 0;  // "RBA area: Number of blocks"; the reserve ends the device
  u32 unlocked = 0;    // "Unlocked area: Start block"
  u32 img_blocks = 0;  // image blocks of the records and of the image
  u32 lpcb_location = 0;
  std::vector<std::array<u32, 4>> partitions;  // ID, Attribute, Start, Length
  u32 epia_id = 0, epia_size = 0;
  std::optional<std::string> inf1, inf2;

  Family family() const { return id == 33 ? Family::gbbm2 : id == 28 ? Family::upcb : Family::v22; }
  bool v22() const { return family() == Family::v22; }
  u32 rba_start() const { return g.blocks - rba_blocks; }
  u32 bottom() const { return v22() ? 4 : 2; }
  u32 top() const { return v22() ? 2 : 1; }
  u32 controls() const { return bottom() + top(); }
  u32 allowed() const { return rba_blocks - controls(); }
  u32 user() const { return img_blocks - uba - rba_blocks; }
  u32 prog() const { return user() + controls(); }
  u32 read() const { return family() == Family::upcb ? user() + 3 : user(); }
  // Listed bad blocks a socket's maps take to the device: 127 in one sector; the v2.2
  // image format programs two sectors of each map on pages larger than 512 words.
  u32 map_limit() const { return v22() && g.main_words() != 512 ? 254 : 127; }

  Features features() const {
    Features f;
    f["Bad block handling type"] = id;
    f["UBA area: Start block"] = uba;
    f["RBA area: Start block"] = rba_start();
    f["RBA area: Number of blocks"] = rba_blocks;
    f["Unlocked area: Start block"] = unlocked;
    if (!v22()) {
      f["OS: Start block"] = 0u;
      f["OS: Number of blocks"] = 0u;
      if (family() == Family::upcb) f["LPCB location in image file"] = lpcb_location;
      return f;
    }
    f["NumOfPartEntry"] = static_cast<u32>(partitions.size());
    static const char* const kField[4] = {"ID", "Attribute", "Start", "Length"};
    for (std::size_t n = 0; n < partitions.size(); ++n)
      for (int k = 0; k < 4; ++k) f["Partition " + std::to_string(n + 1) + " " + kField[k]] = partitions[n][k];
    f["EPIAID"] = epia_id;
    f["EPIASize"] = epia_size;
    if (inf1) f["EPIAInf1"] = *inf1;
    if (inf2) f["EPIAInf2"] = *inf2;
    return f;
  }
};

// ---- The replacement rule ----

struct Plan {
  std::vector<u32> ctrl;                        // control blocks, in the order of their image blocks
  std::vector<std::pair<u32, u32>> entries;     // every listed bad block and its replacement, list order
  bool overflow = false;

  u32 home(u32 block) const {
    for (const auto& [b, r] : entries)
      if (b == block) return r;
    return block;
  }
};

// Listed: the socket's list as the scheme sees it (ascending, at most the allowed count).
inline Plan plan_of(const GbbmSetup& s, const std::vector<u32>& listed) {
  const auto bad = [&](s64 b) { return std::find(listed.begin(), listed.end(), static_cast<u32>(b)) != listed.end(); };
  Plan p;
  std::vector<u32> top;
  for (s64 b = s.g.blocks - 1; b >= 0 && top.size() < s.top(); --b)
    if (!bad(b)) top.push_back(static_cast<u32>(b));
  for (s64 b = s.rba_start(); b < s.g.blocks && p.ctrl.size() < s.bottom(); ++b)
    if (!bad(b)) p.ctrl.push_back(static_cast<u32>(b));
  p.ctrl.insert(p.ctrl.end(), top.begin(), top.end());
  s64 lowest_top = p.ctrl.back(), highest_bottom = p.ctrl[s.bottom() - 1];
  s64 down = lowest_top - 1, up = highest_bottom + 1;
  for (u32 b : listed) {
    if (b < s.unlocked) {
      while (bad(down)) --down;
      p.entries.push_back({b, static_cast<u32>(down)});
      lowest_top = down--;
    } else if (b < s.rba_start()) {
      while (bad(up)) ++up;
      p.entries.push_back({b, static_cast<u32>(up)});
      highest_bottom = up++;
    } else {
      p.entries.push_back({b, b});
    }
  }
  p.overflow = highest_bottom >= lowest_top;
  return p;
}

// The physical block of image block k on a socket.
inline u32 home_of(const GbbmSetup& s, const Plan& p, u32 k) {
  if (k >= s.user()) return p.ctrl[k - s.user()];
  u32 b = s.uba + k;
  if (s.uba <= s.rba_start() && s.rba_start() <= b) b += s.rba_blocks;
  return p.home(b);
}

// ---- The generated structures, in structure order (main bytes, then spare bytes) ----

inline void pcb(u8* at, const char* signature, u32 link) {
  std::memcpy(at, signature, 8);
  at[8] = 1;
  at[9] = 0;
  put16(at + 10, link);
  std::fill(at + 12, at + 20, u8{0});
}

// The map of bad blocks b with lo <= b < hi: header FE FC 01 00 in each sector, 127
// entries to a sector, in list order.
inline void map_sectors(u8* at, u32 sectors, const GbbmSetup& s, const Plan& p, u32 lo, u32 hi, std::size_t scan) {
  std::size_t n = 0;
  for (u32 k = 0; k < sectors; ++k) {
    at[512 * k] = 0xFE;
    at[512 * k + 1] = 0xFC;
    at[512 * k + 2] = 0x01;
    at[512 * k + 3] = 0x00;
  }
  for (std::size_t i = 0; i < p.entries.size() && i < scan; ++i) {
    const auto [b, r] = p.entries[i];
    if (b < lo || b >= hi) continue;
    if (n / 127 < sectors) {
      u8* e = at + 512 * (n / 127) + 4 + 4 * (n % 127);
      put16(e, b);
      put16(e + 2, r - s.rba_start());
    }
    ++n;
  }
}

enum Kind : u32 { kUnlockedPcb = 0, kXsr = 1, kLockedPcb = 2, kUnlockedMap = 3, kLockedMap = 4, kSecondPcb = 5, kEpia = 6 };

// Kind `kind` of a socket as a whole page in structure order; nullopt: the scheme writes no
// such page.
inline std::optional<Bytes> kind_page(const GbbmSetup& s, const Plan& p, u32 kind) {
  const Geometry& g = s.g;
  Bytes page(g.page_bytes(), 0xFF);
  const bool v22 = s.v22();
  const u32 rba = s.rba_start();
  switch (kind) {
    case kUnlockedPcb: pcb(page.data(), "ULOCKPCH", v22 ? p.ctrl[3] : p.ctrl[1]); break;
    case kLockedPcb: pcb(page.data(), "LOCKPCHD", v22 ? p.ctrl[5] : p.ctrl[2]); break;
    case kSecondPcb:
      if (!v22) return std::nullopt;
      pcb(page.data(), "ULOCKPCH", p.ctrl[2]);
      break;
    case kUnlockedMap:
    case kLockedMap: {
      const u32 sectors = v22 ? std::min<u32>(4, g.main_bytes / 512) : 1;
      const std::size_t scan = v22 ? p.entries.size() : 127;
      if (kind == kUnlockedMap) map_sectors(page.data(), sectors, s, p, s.unlocked, rba, scan);
      else map_sectors(page.data(), sectors, s, p, 0, s.unlocked, scan);
      break;
    }
    case kXsr:
      if (!v22) return std::nullopt;
      std::memcpy(page.data(), "XSRPARTI", 8);
      put32(page.data() + 8, 0x00011000);
      put32(page.data() + 12, static_cast<u32>(s.partitions.size()));
      for (std::size_t i = 0; i < s.partitions.size(); ++i)
        for (int f = 0; f < 4; ++f) put32(page.data() + 16 + 16 * i + 4 * f, s.partitions[i][f]);
      break;
    case kEpia:
      if (!v22) return std::nullopt;
      put32(page.data(), s.epia_id);
      put32(page.data() + 4, s.epia_size);
      for (int t = 0; t < 2; ++t) {
        const auto& text = t == 0 ? s.inf1 : s.inf2;
        if (!text) continue;
        const std::size_t n = std::min<std::size_t>(text->size() + 1, 252);
        std::memcpy(page.data() + 8 + 252 * t, text->c_str(), n);
      }
      break;
    default: return std::nullopt;
  }
  // The spare values.
  u8* spare = page.data() + g.main_bytes;
  if (g.main_words() == 512 && (g.bus_width == 8 || s.family() == Family::upcb)) {
    if (kind == kXsr) return page;
    const auto code = line_column_code(page.data(), false);
    if (kind == kUnlockedPcb || kind == kLockedPcb || kind == kUnlockedMap) {
      const u32 number = kind == kUnlockedPcb ? rba * g.pages_per_block
                         : kind == kLockedPcb ? (g.blocks - 1) * g.pages_per_block
                                              : rba * g.pages_per_block + 2;
      spare[0] = static_cast<u8>(number);
      spare[1] = static_cast<u8>(number >> 8);
      spare[2] = static_cast<u8>(number >> 16);
      spare[3] = 0xFE;
      std::copy(code.begin(), code.end(), spare + 6);
      spare[9] = spare[10] = 0;
    } else {
      spare[0] = 0xFE;
      std::copy(code.begin(), code.end(), spare + 3);
      spare[6] = spare[7] = 0;
    }
  } else if (g.main_words() == 512) {
    if (v22) spare[5] = spare[21] = 0xFE;  // else all FF
  } else {
    spare[5] = 0xFE;
  }
  return page;
}

// ---- What each control page holds ----

// The board's view of image page (block, page).
using ImageView = std::function<Bytes(u32 block, u32 page)>;

// Control page `page` of control block k of a socket whose scheme lists `listed` bad
// blocks, as the board shows it; the image parts come from `image`.
inline Bytes control_page(const GbbmSetup& s, const Plan& p, u32 listed, u32 k, u32 page, const ImageView& image) {
  const Geometry& g = s.g;
  const u32 w = g.bus_width;
  const Bytes blank(g.page_bytes(), 0xFF);
  const auto view = [&](const Bytes& structure) { return structure_order(structure, w); };
  const auto kind = [&](u32 kd) { return kind_page(s, p, kd).value_or(blank); };
  const u32 own = s.user() + k;  // the control block's own image block

  if (g.main_words() == 512) {
    if (s.v22() && w == 16) {
      const auto doubled = [&](u32 kd) {
        Bytes b = kind(kd);
        std::copy(b.begin(), b.begin() + 512, b.begin() + 512);
        return view(b);
      };
      if (k == 2 && page == 0) return doubled(kUnlockedPcb);
      if (k == 2 && (page == 2 || page == 3)) return doubled(kUnlockedMap);
      if (k == 4 && page == 0) return doubled(kLockedPcb);
      if (k == 4 && page == 1) return doubled(kXsr);
      if (k == 4 && (page == 2 || page == 3)) return doubled(kLockedMap);
      return blank;
    }
    const u32 upcb = s.v22() ? 2 : 0, lpcb = s.v22() ? 4 : 2;
    if (k == upcb && page <= 1) return view(kind(kUnlockedPcb));
    if (k == upcb && page >= 4) return view(kind(kUnlockedMap));
    if (k == lpcb && page <= 1) return view(kind(kLockedPcb));
    if (k == lpcb && page >= 4) return view(kind(kLockedMap));
    if (k == lpcb && page <= 3) return s.v22() ? view(kind(kXsr)) : image(own, page);
    return blank;
  }

  // Large pages: four sectors at 0, 512, 1024, 1536 and four chunks from byte 2048, built in
  // structure order; image parts are turned into structure order and back.
  Bytes out(g.page_bytes(), 0xFF);
  bool any = false;
  const auto put = [&](u32 j, const Bytes& src, u32 sector, bool from_image, bool ecc) {
    std::copy(src.begin() + 512 * sector, src.begin() + 512 * sector + 512, out.begin() + 512 * j);
    const u32 chunk = from_image ? 2048 + 16 * sector : 2048;
    std::copy(src.begin() + chunk, src.begin() + chunk + 16, out.begin() + 2048 + 16 * j);
    if (ecc) {
      const auto code = line_column_code(out.data() + 512 * j, true);
      std::copy(code.begin(), code.end(), out.begin() + 2048 + 16 * j + 8);
    }
    any = true;
  };
  const auto header = [&](u32 j, const Bytes& map) {
    std::copy(map.begin(), map.begin() + 4, out.begin() + 512 * j);
    std::copy(map.begin() + 2048, map.begin() + 2064, out.begin() + 2048 + 16 * j);
  };
  if (s.v22()) {
    const bool wide = g.main_words() == 2048;
    const auto pair = [&](u32 first_kind, u32 first_sector, std::optional<u32> second_kind, u32 second_sector) {
      const Bytes a = kind(first_kind);
      put(0, a, first_sector, false, true);
      put(1, a, first_sector, false, true);
      if (second_kind) {
        const Bytes b = kind(*second_kind);
        put(2, b, second_sector, false, true);
        put(3, b, second_sector, false, true);
      }
    };
    if (page == 0 && k == 2) pair(kUnlockedPcb, 0, wide ? std::optional<u32>(kEpia) : std::nullopt, 0);
    if (page == 0 && k == 3 && wide) pair(kSecondPcb, 0, kEpia, 0);
    if (page == 0 && k == 4) pair(kLockedPcb, 0, kXsr, 0);
    const bool map_block = k == 2 || k == 4 || (k == 3 && wide);
    const u32 map = k == 4 ? kLockedMap : kUnlockedMap;
    if (page == 1 && map_block) pair(map, 0, map, 1);
    if (page == 2 && map_block && wide && listed > 254) pair(map, 2, map, 3);
  } else {
    const bool upcb = s.family() == Family::upcb;
    if (page == 0 && (k == 0 || (k == 1 && upcb) || k == 2)) {
      const Bytes pcb_page = kind(k == 2 ? kLockedPcb : kUnlockedPcb);
      put(0, pcb_page, 0, false, false);
      put(1, pcb_page, 0, false, false);
      if (k == 1) {
        // The second unlocked block's copies link back to the first.
        put16(out.data() + 10, p.ctrl[0]);
        put16(out.data() + 512 + 10, p.ctrl[0]);
      }
      if (k == 2 || upcb) {
        const u32 block = k == 2 && upcb && s.lpcb_location == 1 ? g.blocks - 1 : own;
        const Bytes img = structure_order(image(block, 0), w);
        put(2, img, 2, true, false);
        put(3, img, 3, true, false);
      }
    }
    if (page == 1 && (k == 0 || (k == 1 && upcb) || k == 2)) {
      const Bytes map = kind(k == 2 ? kLockedMap : kUnlockedMap);
      put(0, map, 0, false, false);
      put(1, map, 0, false, false);
      header(2, map);
      header(3, map);
    }
  }
  return any ? view(out) : blank;
}

// ---- Reading a device ----

// Page (block, page) of a socket's device as the board shows it.
using DeviceView = std::function<std::span<const u8>(u32 block, u32 page)>;

struct MapEntry {
  u32 bad;
  u32 replacement;
  bool operator==(const MapEntry&) const = default;
};

// The entries of a map sector in structure order: header FE FC 01 00, then entries up to
// the first erased one. "" or what is wrong.
inline std::string read_map_sector(const u8* sector, u32 rba_start, std::vector<MapEntry>& out) {
  if (!(sector[0] == 0xFE && sector[1] == 0xFC && sector[2] == 0x01 && sector[3] == 0x00)) return "no map header";
  for (u32 e = 0; e < 127; ++e) {
    const u8* at = sector + 4 + 4 * e;
    if (le32(at) == 0xFFFFFFFFu) {
      for (u32 rest = 4 + 4 * e; rest < 512; ++rest)
        if (sector[rest] != 0xFF) return "bytes after the map's last entry are not erased";
      return "";
    }
    out.push_back({le16(at), rba_start + le16(at + 2)});
  }
  return "";
}

struct Reading {
  std::vector<u32> ctrl;  // the control blocks found, in the order of their image blocks
  std::vector<MapEntry> unlocked_map, locked_map;
  std::vector<std::array<u32, 4>> partitions;
  std::optional<std::array<u32, 2>> epia;  // ID and size
  Bytes epia_text[2];
};

// Finds the control blocks of a socket's device and reads them; "" or the first thing the
// target would not find as the format defines it.
inline std::string read_device(const GbbmSetup& s, const DeviceView& dev, Reading& r) {
  const Geometry& g = s.g;
  const u32 w = g.bus_width;
  const auto page = [&](u32 b, u32 p) { return structure_order(dev(b, p), w); };
  const auto signature = [&](u32 b, const char* sig) { return std::memcmp(page(b, 0).data(), sig, 8) == 0; };
  const auto link_of = [&](u32 b) { return static_cast<u32>(le16(page(b, 0).data() + 10)); };
  const auto pcb_ok = [&](u32 b) {
    const Bytes p0 = page(b, 0);
    return p0[8] == 1 && p0[9] == 0 && std::all_of(p0.begin() + 12, p0.begin() + 20, [](u8 x) { return x == 0; });
  };
  const auto erased = [&](u32 b) {
    for (u32 p = 0; p < g.pages_per_block; ++p) {
      const auto v = dev(b, p);
      if (!std::all_of(v.begin(), v.end(), [](u8 x) { return x == 0xFF; })) return false;
    }
    return true;
  };
  std::vector<u32> unlocked, locked;
  for (u32 b = s.rba_start(); b < g.blocks; ++b) {
    if (signature(b, "ULOCKPCH")) unlocked.push_back(b);
    if (signature(b, "LOCKPCHD")) locked.push_back(b);
  }
  if (unlocked.empty() || locked.size() != 1) return "no unlocked or not one locked control block";
  for (u32 b : unlocked)
    if (!pcb_ok(b)) return "unlocked PCB page of block " + std::to_string(b) + ": version or zero bytes";
  if (!pcb_ok(locked[0])) return "locked PCB page: version or zero bytes";
  const u32 first = unlocked[0], lpcb = locked[0];
  const u32 second = link_of(first);
  if (second <= first) return "the unlocked PCB page links below its block";
  const bool large = g.main_words() != 512;
  if (s.v22()) {
    // 0 and 1 blank below the first unlocked block, 4 the locked block, 5 its link.
    const u32 below = link_of(lpcb);
    if (below >= lpcb) return "the locked PCB page does not link below its block";
    r.ctrl = {0, 0, first, second, lpcb, below};
    std::vector<u32> before;
    for (u32 b = s.rba_start(); b < first && before.size() < 2; ++b)
      if (erased(b)) before.push_back(b);
    if (before.size() != 2) return "no two blank control blocks below the first unlocked one";
    r.ctrl[0] = before[0];
    r.ctrl[1] = before[1];
    const bool wide = g.main_words() == 2048;
    if (wide) {
      if (!signature(second, "ULOCKPCH") || link_of(second) != first) return "the second unlocked PCB page does not link back";
    } else if (!erased(second)) {
      return "the second unlocked control block is not blank";
    }
    if (!erased(below)) return "the second locked control block is not blank";
    if (unlocked.size() != (wide ? 2u : 1u)) return "unexpected unlocked PCB pages";
  } else {
    if (link_of(lpcb) != lpcb) return "the locked PCB page does not link to its own block";
    r.ctrl = {first, second, lpcb};
    const bool both = s.family() == Family::upcb && large;
    if (both) {
      if (!signature(second, "ULOCKPCH") || link_of(second) != first) return "the second unlocked PCB page does not link back";
    } else if (!erased(second) || unlocked.size() != 1) {
      return "the second unlocked control block is not blank";
    }
  }

  // The maps: in a 512-word page's block from page 4 on (v2.2 16-bit: pages 2 and 3, the
  // content twice), in a large page's page 1 sectors 0 and 1 (v2.2 also 2 and 3).
  const u32 upcb = r.ctrl[s.v22() ? 2 : 0], lpcb_blk = r.ctrl[s.v22() ? 4 : 2];
  for (int area = 0; area < 2; ++area) {
    const u32 b = area == 0 ? upcb : lpcb_blk;
    auto& out = area == 0 ? r.unlocked_map : r.locked_map;
    std::string why;
    if (!large) {
      const u32 at = s.v22() && w == 16 ? 2 : 4;
      const Bytes p = page(b, at);
      if (s.v22() && w == 16 && !std::equal(p.begin(), p.begin() + 512, p.begin() + 512)) return "map not doubled";
      why = read_map_sector(p.data(), s.rba_start(), out);
    } else {
      const Bytes p = page(b, 1);
      if (!std::equal(p.begin(), p.begin() + 512, p.begin() + 512)) return "map sector 0 not twice";
      why = read_map_sector(p.data(), s.rba_start(), out);
      if (why.empty() && s.v22()) {
        if (!std::equal(p.begin() + 1024, p.begin() + 1536, p.begin() + 1536)) return "map sector 1 not twice";
        if (out.size() == 127) why = read_map_sector(p.data() + 1024, s.rba_start(), out);
      } else if (why.empty()) {
        for (u32 j = 2; j < 4; ++j)
          if (!(p[512 * j] == 0xFE && p[512 * j + 1] == 0xFC && p[512 * j + 2] == 1 && p[512 * j + 3] == 0))
            return "map page without its header sectors";
      }
    }
    if (!why.empty()) return (area == 0 ? "unlocked map: " : "locked map: ") + why;
  }

  // The XSR partition table and the EPIA page.
  if (s.v22()) {
    const Bytes p = large ? page(lpcb_blk, 0) : page(lpcb_blk, w == 16 ? 1 : 2);
    const u8* t = large ? p.data() + 1024 : p.data();
    if (std::memcmp(t, "XSRPARTI", 8) != 0 || le32(t + 8) != 0x00011000) return "no XSR partition table";
    const u32 count = le32(t + 12);
    if (count > 31) return "XSR partition count beyond the table";
    for (u32 i = 0; i < count; ++i)
      r.partitions.push_back({le32(t + 16 + 16 * i), le32(t + 20 + 16 * i), le32(t + 24 + 16 * i), le32(t + 28 + 16 * i)});
    if (g.main_words() == 2048) {
      const Bytes e = page(upcb, 0);
      r.epia = {le32(e.data() + 1024), le32(e.data() + 1028)};
      for (int f = 0; f < 2; ++f) r.epia_text[f].assign(e.begin() + 1032 + 252 * f, e.begin() + 1032 + 252 * (f + 1));
    }
  }
  return "";
}

// Every stored code of the control pages against the bytes the device holds: the
// small-page spare values (page number and the code over the main area), the sector codes
// of the v2.2 large pages.
inline std::string check_codes(const GbbmSetup& s, const Reading& r, const DeviceView& dev) {
  const Geometry& g = s.g;
  const u32 w = g.bus_width;
  const u32 ppb = g.pages_per_block;
  if (g.main_words() == 512 && (w == 8 || s.family() == Family::upcb)) {
    // Layout A: the PCB pages and the maps of the unlocked and locked control blocks.
    const u32 upcb = r.ctrl[s.v22() ? 2 : 0], lpcb = r.ctrl[s.v22() ? 4 : 2];
    struct Item {
      u32 block, first, last;
      std::optional<u32> number;  // the page number the spare begins with
    };
    const u32 rba = s.rba_start();
    const Item items[] = {{upcb, 0, 1, rba * ppb}, {upcb, 4, ppb - 1, rba * ppb + 2},
                          {lpcb, 0, 1, (g.blocks - 1) * ppb}, {lpcb, 4, ppb - 1, std::nullopt}};
    for (const Item& it : items) {
      for (u32 pg = it.first; pg <= it.last; ++pg) {
        const Bytes p = structure_order(dev(it.block, pg), w);
        const u8* spare = p.data() + g.main_bytes;
        const auto code = line_column_code(p.data(), false);
        const std::string where = "block " + std::to_string(it.block) + " page " + std::to_string(pg);
        if (it.number) {
          const u32 n = spare[0] | spare[1] << 8 | spare[2] << 16;
          if (n != *it.number) return where + ": page number " + std::to_string(n);
          if (!(spare[3] == 0xFE && spare[4] == 0xFF && spare[5] == 0xFF && spare[9] == 0 && spare[10] == 0))
            return where + ": spare bytes";
          if (!std::equal(code.begin(), code.end(), spare + 6)) return where + ": spare code differs from the main area's";
        } else {
          if (!(spare[0] == 0xFE && spare[1] == 0xFF && spare[2] == 0xFF && spare[6] == 0 && spare[7] == 0))
            return where + ": spare bytes";
          if (!std::equal(code.begin(), code.end(), spare + 3)) return where + ": spare code differs from the main area's";
        }
      }
    }
    return "";
  }
  if (g.main_words() == 512 || !s.v22()) return "";
  for (u32 k = 0; k < r.ctrl.size(); ++k) {
    for (u32 pg = 0; pg < ppb; ++pg) {
      const Bytes p = structure_order(dev(r.ctrl[k], pg), w);
      const std::string where = "control block " + std::to_string(k) + " page " + std::to_string(pg);
      for (u32 j = 0; j < 4; ++j) {
        const u8* sector = p.data() + 512 * j;
        const u8* chunk = p.data() + g.main_bytes + 16 * j;
        if (std::all_of(sector, sector + 512, [](u8 x) { return x == 0xFF; })) {
          if (!std::all_of(chunk, chunk + 16, [](u8 x) { return x == 0xFF; })) return where + ": blank sector with spare bytes";
          continue;
        }
        const auto code = line_column_code(sector, true);
        if (!std::equal(code.begin(), code.end(), chunk + 8))
          return where + " sector " + std::to_string(j) + ": stored code differs from the sector's";
      }
    }
  }
  return "";
}

// "" when device block b holds the pages of image block k (as the board shows them), else
// the first page that differs.
inline std::string image_block_mismatch(const DeviceView& dev, const ImageView& image, u32 k, u32 b, u32 pages) {
  for (u32 p = 0; p < pages; ++p) {
    const auto got = dev(b, p);
    const Bytes want = image(k, p);
    if (!std::equal(got.begin(), got.end(), want.begin(), want.end()))
      return "image block " + std::to_string(k) + " page " + std::to_string(p) + " is not on block " + std::to_string(b);
  }
  return "";
}

// The reading against what the scheme meant, then the image through the decoded maps:
// every user block's pages where the maps put it. "" or the first difference.
inline std::string decode(const GbbmSetup& s, const Plan& want, const DeviceView& dev, const ImageView& image) {
  Reading r;
  if (std::string why = read_device(s, dev, r); !why.empty()) return why;
  if (r.ctrl != want.ctrl) return "control blocks differ from the replacement rule's";
  if (std::string why = check_codes(s, r, dev); !why.empty()) return why;
  std::vector<MapEntry> unlocked, locked;
  const std::size_t scan = s.v22() ? want.entries.size() : std::min<std::size_t>(127, want.entries.size());
  for (std::size_t i = 0; i < scan; ++i) {
    const auto [b, rep] = want.entries[i];
    if (b < s.unlocked) locked.push_back({b, rep});
    else if (b < s.rba_start()) unlocked.push_back({b, rep});
  }
  if (r.unlocked_map != unlocked) return "unlocked map differs from the replacements";
  if (r.locked_map != locked) return "locked map differs from the replacements";
  if (s.v22()) {
    if (r.partitions != s.partitions) return "XSR partition table differs from the partition keys";
    if (s.g.main_words() == 2048) {
      if (!r.epia || (*r.epia)[0] != s.epia_id || (*r.epia)[1] != s.epia_size) return "EPIA identifier or size differs";
      for (int f = 0; f < 2; ++f) {
        const auto& text = f == 0 ? s.inf1 : s.inf2;
        Bytes want_field(252, 0xFF);
        if (text) std::memcpy(want_field.data(), text->c_str(), std::min<std::size_t>(text->size() + 1, 252));
        if (r.epia_text[f] != want_field) return "EPIA text field " + std::to_string(f + 1) + " differs";
      }
    }
  }
  // The image through the maps the device holds.
  for (u32 k = 0; k < s.user(); ++k) {
    u32 b = s.uba + k;
    for (const auto& e : r.unlocked_map)
      if (e.bad == b) b = e.replacement;
    for (const auto& e : r.locked_map)
      if (e.bad == s.uba + k) b = e.replacement;
    if (std::string why = image_block_mismatch(dev, image, k, b, s.g.pages_per_block); !why.empty()) return why;
  }
  return "";
}

// ---- Helpers of the readers of other reserve-area layouts ----

// A factory bad block: its first page reads 00 in every byte.
inline bool factory_bad(const DeviceView& dev, u32 b) {
  const auto v = dev(b, 0);
  return std::all_of(v.begin(), v.end(), [](u8 x) { return x == 0x00; });
}

}  // namespace gbbmtest
