// References of the NR relocation-table schemes (108, 201, 230, 233, 248 and 225), written
// from their definitions: the image one to one below the reserved area (the device's top R
// blocks), each listed bad block on the k-th block that is not listed (k its rank), counted
// down from the area's end (or, for the boot-ROM scheme with "Reserved block direction"
// other than 1, up from its start), and the socket's NR table in the last page of block 0
// with the scheme's code in its spare area. A socket with more listed bad blocks than R
// fails, and so does one whose used replacement is missing, lies past the device or on an
// image block the job programs.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "code_refs.h"
#include "ref_skip_misc.h"
#include "reference.h"

namespace conftest {

namespace nrref {

// The code of the table page.
enum class Code {
  six_byte,   // Monahans six-byte ECC per sector at spare 40 + 6j
  atmel,      // SmartMedia halves per sector at spare 40 + 6j
  ff_fill,    // spare bytes 16j + 8 .. 16j + 15 erased
  bch_pairs,  // boot-ROM BCH over the page (pair-exchanged on 16-bit buses) at spare 32..61
  bch_plain,  // boot-ROM BCH over the page as it is, at spare 32..61
};

struct Scheme {
  bool boot_rom = false;  // the RBA keys of the boot-ROM scheme, else the MON keys
  Code code = Code::six_byte;
};

struct Area {
  u32 r;
  bool down;
  u64 start;
  u64 end;
  bool code_on;   // the table page carries its code
  bool erase_front;  // pages ppb - 24 .. ppb - 2 of block 0 stay erased
};

inline Area area_of(const Scheme& sc, const Situation& sit) {
  const u32 d = sit.g.blocks;
  Area a{};
  if (sc.boot_rom) {
    a.r = setting(sit, "RBA area: Number of blocks", 0);
    a.down = setting(sit, "Reserved block direction", 1) == 1;
    a.start = d - a.r;
    a.end = d;
    const auto it = sit.settings.find("RBA area: Start block");
    if (it != sit.settings.end()) {
      a.start = std::get<u32>(it->second);
      if (a.start + a.r < d) a.end = a.start + a.r;
    }
    a.code_on = true;
  } else {
    a.r = setting(sit, "MON: Number of Reserved blocks", 0);
    a.down = true;
    a.end = setting(sit, "MON: Next Block of Reserved Area", d);
    a.code_on = setting(sit, "Spare area", 0) != 0;
    a.erase_front = setting(sit, "MON: Force filling FF to reserved bad block tables", 0) == 1;
  }
  return a;
}

inline bool listed(const std::vector<u32>& list, u64 b) { return std::find(list.begin(), list.end(), b) != list.end(); }

// The k-th unlisted block from the area's end downwards or from its start upwards; ~0 for none.
inline u64 kth_free(const Area& a, const std::vector<u32>& list, u32 k) {
  if (a.down) {
    for (s64 c = static_cast<s64>(a.end) - 1; c >= 0; --c)
      if (!listed(list, static_cast<u64>(c)) && --k == 0) return static_cast<u64>(c);
    return ~0ull;
  }
  for (u64 c = a.start;; ++c)
    if (!listed(list, c) && --k == 0) return c;
}

struct Plan {
  std::string fail;  // the line of a failing socket, "" when it passes
  std::vector<u32> list;
  std::vector<u64> repl;  // per entry: its block (the bad block itself for an unused one)
};

inline Plan plan_of(const Scheme& sc, const Situation& sit, int dut, u32 prog) {
  const Area a = area_of(sc, sit);
  Plan p;
  p.list = scheme_list(sit, dut);
  const u32 host = host_socket(dut);
  char line[128];
  if (p.list.size() > a.r) {
    std::snprintf(line, sizeof line, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                  static_cast<int>(p.list.size()), static_cast<int>(host), static_cast<int>(a.r));
    p.fail = line;
    return p;
  }
  const s64 low = static_cast<s64>(a.end) - a.r;
  for (std::size_t j = 0; j < p.list.size(); ++j) {
    const u32 b = p.list[j];
    const u64 c = kth_free(a, p.list, static_cast<u32>(j + 1));
    const bool used = static_cast<s64>(b) < low || b < prog;
    const bool programmed = c < prog && c < sit.img_blocks;
    const bool usable = c != ~0ull && c < sit.g.blocks && !programmed;
    p.repl.push_back(usable ? c : b);
    if (!used || usable) continue;
    if (c == ~0ull) {
      std::snprintf(line, sizeof line, "No free block in the reserved area for bad block %d on DUT%d \n",
                    static_cast<int>(b), static_cast<int>(host));
    } else if (c >= sit.g.blocks) {
      std::snprintf(line, sizeof line, "Replacement block %d of bad block %d lies past the device on DUT%d \n",
                    static_cast<int>(c), static_cast<int>(b), static_cast<int>(host));
    } else {
      std::snprintf(line, sizeof line, "Replacement block %d of bad block %d lands on the image on DUT%d \n",
                    static_cast<int>(c), static_cast<int>(b), static_cast<int>(host));
    }
    p.fail = line;
    return p;
  }
  return p;
}

inline u32 prog_of(const Scheme& sc, const Situation& sit) {
  return std::min(sit.img_blocks, sit.g.blocks - area_of(sc, sit).r);
}

// The code bytes of the table page: where they lie and what they hold, computed over the
// page's bytes as given.
inline std::vector<std::pair<u32, u8>> code_bytes(const Scheme& sc, const Area& a, const Geometry& g,
                                                  const std::vector<u8>& page) {
  std::vector<std::pair<u32, u8>> out;
  if (!a.code_on) return out;
  const bool x16 = g.bus_width == 16;
  const u32 m = g.main_bytes;
  const u32 sectors = m / 512;
  switch (sc.code) {
    case Code::six_byte:
    case Code::atmel:
      for (u32 j = 0; j < sectors; ++j) {
        const codetest::Bytes sector(page.begin() + 512 * j, page.begin() + 512 * (j + 1));
        const codetest::Bytes e =
            sc.code == Code::six_byte ? codetest::ref_monahans(sector, x16 ? 2 : 1) : codetest::ref_monahans_2_3(sector.data());
        for (u32 i = 0; i < 6; ++i) out.push_back({m + 40 + 6 * j + i, e[x16 ? i ^ 1 : i]});
      }
      break;
    case Code::ff_fill:
      for (u32 j = 0; j < sectors; ++j)
        for (u32 i = 8; i < 16; ++i) out.push_back({m + 16 * j + i, 0xFF});
      break;
    case Code::bch_pairs:
    case Code::bch_plain: {
      codetest::Bytes data(page.begin(), page.begin() + 2080);
      if (x16 && sc.code == Code::bch_pairs)
        for (u32 i = 0; i < 2080; ++i) data[i] = page[i ^ 1];
      const codetest::Bytes e = codetest::ref_boot_rom_ecc(data.data());
      for (u32 i = 0; i < 30; ++i) out.push_back({m + 32 + i, e[x16 ? 29 - (i ^ 1) : 29 - i]});
      break;
    }
  }
  return out;
}

// The table's u16 at offset o in device order.
inline u32 get16(std::span<const u8> p, u32 o, bool x16) {
  return x16 ? static_cast<u32>(p[o] << 8 | p[o + 1]) : static_cast<u32>(p[o] | p[o + 1] << 8);
}
inline void put16(std::vector<u8>& p, u32 o, u32 v, bool x16) {
  p[o + (x16 ? 1 : 0)] = static_cast<u8>(v);
  p[o + (x16 ? 0 : 1)] = static_cast<u8>(v >> 8);
}

// The table page the socket must hold.
inline std::vector<u8> table_page(const Scheme& sc, const Situation& sit, const Plan& p, std::vector<u8> page) {
  const Area a = area_of(sc, sit);
  const bool x16 = sit.g.bus_width == 16;
  std::fill(page.begin(), page.begin() + 4 + 4 * a.r, 0xFF);
  put16(page, 0, 'N' | 'R' << 8, x16);
  put16(page, 2, static_cast<u32>(p.list.size()), x16);
  const s64 low = static_cast<s64>(a.end) - a.r;
  for (std::size_t j = 0; j < p.list.size(); ++j) {
    put16(page, static_cast<u32>(4 + 4 * j), p.list[j] & 0xFFFF, x16);
    put16(page, static_cast<u32>(6 + 4 * j), static_cast<s64>(p.list[j]) >= low ? 0xFFFF : p.repl[j] & 0xFFFF, x16);
  }
  for (const auto& [at, v] : code_bytes(sc, a, sit.g, page)) page[at] = v;
  return page;
}

}  // namespace nrref

// reserve: the row's R, which decides the blocks the scheme can take.
inline Reference nr_table_reference(nrref::Scheme sc, u32 reserve) {
  Reference r;
  r.capacity = [reserve](const Geometry& g, u32) { return g.blocks - reserve; };
  r.outcome = [sc](const Situation& sit) {
    Outcome out;
    out.prog = out.read = nrref::prog_of(sc, sit);
    framework_failures(sit, out);
    const nrref::Area a = nrref::area_of(sc, sit);
    for (int d = 0; d < 4; ++d) {
      SocketOutcome& o = out.sockets[static_cast<std::size_t>(d)];
      if (o.fails) continue;
      const nrref::Plan p = nrref::plan_of(sc, sit, d, out.prog);
      if (!p.fail.empty()) {
        fail_with(o, d, p.fail);
        continue;
      }
      for (u32 k = 0; k < out.prog; ++k) {
        u64 home = k;
        for (std::size_t j = 0; j < p.list.size(); ++j)
          if (p.list[j] == k) home = p.repl[j];
        o.map.push_back(static_cast<u32>(home));
      }
      for (u32 b = sit.g.blocks - a.r; b < sit.g.blocks; ++b)
        if (std::find(o.map.begin(), o.map.end(), b) == o.map.end()) o.own.insert(b);
    }
    return out;
  };
  r.page = [sc](const Situation& sit, const sim::Image& image, int dut, u32 block, u32 page) {
    std::vector<u8> p = sim::test::image_page(image, fixtures::nand_geometry(sit.g), block, page);
    if (block != 0) return p;
    const nrref::Area a = nrref::area_of(sc, sit);
    const u32 ppb = sit.g.pages_per_block;
    if (page + 1 == ppb) return nrref::table_page(sc, sit, nrref::plan_of(sc, sit, dut, nrref::prog_of(sc, sit)), p);
    if (a.erase_front && page + 24 >= ppb) std::fill(p.begin(), p.end(), 0xFF);
    return p;
  };
  // The read gives back the device's pages at the image's places: the table page as the
  // device holds it.
  r.decode = [sc](const Situation& sit, const Outcome& want, int dut, const PageView& device) -> std::string {
    const nrref::Area a = nrref::area_of(sc, sit);
    const bool x16 = sit.g.bus_width == 16;
    const u32 ppb = sit.g.pages_per_block;
    const std::span<const u8> t = device(0, ppb - 1);
    const std::vector<u32> list = scheme_list(sit, dut);
    if (nrref::get16(t, 0, x16) != (static_cast<u32>('N') | static_cast<u32>('R') << 8)) return "no NR signature";
    if (nrref::get16(t, 2, x16) != list.size()) return "entry count differs";
    const s64 low = static_cast<s64>(a.end) - a.r;
    const SocketOutcome& o = want.sockets[static_cast<std::size_t>(dut)];
    const auto image = run_image_pages(sit);
    for (std::size_t j = 0; j < list.size(); ++j) {
      if (nrref::get16(t, static_cast<u32>(4 + 4 * j), x16) != (list[j] & 0xFFFF)) return "entry " + std::to_string(j) + " names another block";
      const u32 repl = nrref::get16(t, static_cast<u32>(6 + 4 * j), x16);
      if (static_cast<s64>(list[j]) >= low) {
        if (repl != 0xFFFF) return "entry " + std::to_string(j) + " of the reserved area has a replacement";
        continue;
      }
      // Through the table, the bad block's image data on its replacement.
      if (repl >= sit.g.blocks) return "entry " + std::to_string(j) + " names a block past the device";
      if (list[j] < want.prog) {
        const std::span<const u8> got = device(repl, 0);
        const std::vector<u8> img = image(list[j], 0);
        if (!std::equal(img.begin(), img.begin() + sit.g.main_bytes, got.begin()))
          return "replacement of block " + std::to_string(list[j]) + " does not hold its data";
      }
      if (list[j] < o.map.size() && o.map[list[j]] != repl) return "entry " + std::to_string(j) + " differs from the map";
    }
    for (u32 i = 4 + 4 * static_cast<u32>(list.size()); i < 4 + 4 * a.r; ++i)
      if (t[i] != 0xFF) return "table fill byte " + std::to_string(i) + " is not FF";
    const std::vector<u8> img = image(0, ppb - 1);
    std::vector<u8> page(t.begin(), t.end());
    const auto codes = nrref::code_bytes(sc, a, sit.g, page);
    std::vector<bool> is_code(page.size(), false);
    for (const auto& [at, v] : codes) {
      is_code[at] = true;
      if (page[at] != v) return "code byte " + std::to_string(at) + " differs";
    }
    for (u32 i = 4 + 4 * a.r; i < page.size(); ++i)
      if (!is_code[i] && page[i] != img[i]) return "image byte " + std::to_string(i) + " of the table page differs";
    return "";
  };
  return r;
}

// ---- FlashFX Pro 3.3 (206): the image one to one, a reserve of the device's top max blocks
// (not programmed), the table block H = image blocks - 2 on the second-highest good block,
// data-area bad blocks replaced from the top down past the two table blocks.

namespace ffx33ref {

// The reflected CRC-32 bit by bit: 0xEDB88320, register from 0xFFFFFFFF, complemented.
inline u32 crc32(const u8* p, std::size_t n) {
  u32 c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ ((c & 1u) != 0 ? 0xEDB88320u : 0u);
  }
  return ~c;
}

struct Plan {
  std::string fail;
  u32 next = 0, header = 0;
  std::vector<u32> list, repl;
};

// The run hands every job "BB: max allowed" = the situation's allowed count.
inline u32 max_of(const Situation& sit) { return sit.allowed < sit.g.blocks ? sit.allowed : sit.g.blocks * 24 / 1024; }

inline Plan plan_of(const Situation& sit, int dut) {
  Plan p;
  p.list = scheme_list(sit, dut);
  const s64 d = sit.g.blocks, mx = max_of(sit), r = mx + 2;
  const u32 h = sit.img_blocks - 2;
  const auto is_listed = [&](s64 b) { return nrref::listed(p.list, static_cast<u64>(b)); };
  const auto programmed = [&](s64 b) { return b < sit.img_blocks && b != h && !(b >= d - mx); };
  char line[96];
  const int host = static_cast<int>(host_socket(dut));
  s64 next = d - 1;
  while (is_listed(next)) --next;
  if ((next != d - 1 && next <= d - mx) || programmed(next)) {
    std::snprintf(line, sizeof line, "FAILED to found m_HeaderPhyBlockNext at dut%d", host);
    p.fail = line;
    return p;
  }
  s64 header = next - 1;
  while (is_listed(header)) --header;
  if ((header != next - 1 && header < d - mx) || programmed(header)) {
    std::snprintf(line, sizeof line, "FAILED to found m_HeaderPhyBlock at dut%d", host);
    p.fail = line;
    return p;
  }
  p.next = static_cast<u32>(next);
  p.header = static_cast<u32>(header);
  s64 c = d;
  for (u32 b : p.list) {
    if (b >= d - mx) {
      p.repl.push_back(b);
      continue;
    }
    do --c;
    while (c >= d - r && (c == next || c == header || is_listed(c)));
    if (c < d - r || programmed(c)) {
      std::snprintf(line, sizeof line, "FAILED to found replacement of bad block %d at dut%d", static_cast<int>(b), host);
      p.fail = line;
      return p;
    }
    p.repl.push_back(static_cast<u32>(c));
  }
  return p;
}

// The table bytes of a passing socket, little-endian, then pair-exchanged on 16-bit buses.
inline std::vector<u8> table_of(const Situation& sit, const Plan& p) {
  const u32 d = sit.g.blocks, r = max_of(sit) + 2;
  std::vector<u8> t(4 * r + 48, 0xFF);
  const auto le = [&](u32 at, u64 v, int n) {
    for (int i = 0; i < n; ++i) t[at + i] = static_cast<u8>(v >> (8 * i));
  };
  const char sig[] = "dBBM5.00";
  for (int i = 0; i < 8; ++i) t[i] = static_cast<u8>(sig[i]);
  le(8, setting(sit, "Serial Number", 0), 4);
  le(12, 12, 4);
  le(16, sit.g.pages_per_block, 2);
  u32 k = 1;
  while ((1u << k) < sit.g.main_bytes) ++k;
  le(18, k, 2);
  le(20, r, 4);
  le(24, d - r, 4);
  le(28, r, 4);
  le(32, 1, 4);
  le(36, p.next, 3);
  le(39, 0, 5);
  le(44, 0, 4);
  for (std::size_t j = 0; j < p.list.size(); ++j) le(48 + 4 * (d - p.repl[j] - 1), p.list[j] & 0x0FFFFFFFu, 4);
  le(48 + 4 * (d - p.next - 1), 0x10000000u | p.next, 4);
  le(48 + 4 * (d - p.header - 1), 0x10000000u | p.header, 4);
  le(44, crc32(t.data(), t.size()), 4);
  if (sit.g.bus_width == 16)
    for (std::size_t i = 0; i + 1 < t.size(); i += 2) std::swap(t[i], t[i + 1]);
  return t;
}

}  // namespace ffx33ref

namespace ffx33ref {

// 208's spare area of a table page (the page as the device holds it): the tag, the sector
// ECCs from byte `from`, the tag ECC, laid in the target's byte order (pairs exchanged on a
// 16-bit bus); NANDCalcSwEcc is the odd parity word in bits 0-11, the even word in 12-23.
inline void bcm_spare(const Geometry& g, std::vector<u8>& page) {
  const bool x16 = g.bus_width == 16;
  const auto order = [&] {
    if (x16)
      for (std::size_t i = 0; i + 1 < page.size(); i += 2) std::swap(page[i], page[i + 1]);
  };
  order();
  const u32 m = g.main_bytes, sectors = m / 512, from = m == 512 ? 8 : 32;
  u8* spare = page.data() + m;
  const u8 tag[4] = {0x42, 0x64, 0xD9, 0x12};
  u32 l = 32;
  if (m == 512) {
    std::copy(tag, tag + 4, spare);
    spare[4] = 0x0F;
    l = 8;
  } else {
    spare[1] = 0x0F;
    std::copy(tag, tag + 4, spare + 2);
  }
  const auto sw_ecc = [](const u8* d) {
    const codetest::LineColumn c = codetest::line_column(d, 512);
    return codetest::odd_word(c) | codetest::even_word(c) << 12;
  };
  for (u32 n = 0; n < sectors; ++n) {
    const u32 v = ~sw_ecc(page.data() + 512 * n);
    for (u32 i = 0; i < 3; ++i) spare[from + 3 * n + i] = static_cast<u8>(v >> (8 * i));
  }
  std::vector<u8> block(512, 0xFF);
  std::copy(spare, spare + l, block.begin());
  const u32 v = ~sw_ecc(block.data());
  spare[from + 3 * sectors] = static_cast<u8>(v);
  spare[from + 3 * sectors + 1] = static_cast<u8>(v >> 12);
  order();
}

}  // namespace ffx33ref

// bcm: the BCM5892 form, with the tag and the codes in the table pages' spare areas.
inline Reference ffx33_reference(bool bcm = false) {
  Reference r;
  r.capacity = [](const Geometry& g, u32) { return g.blocks; };
  r.outcome = [](const Situation& sit) {
    Outcome out;
    out.prog = out.read = sit.img_blocks;
    framework_failures(sit, out);
    const u32 d = sit.g.blocks, mx = ffx33ref::max_of(sit), h = sit.img_blocks - 2;
    for (int dut = 0; dut < 4; ++dut) {
      SocketOutcome& o = out.sockets[static_cast<std::size_t>(dut)];
      if (o.fails) continue;
      const ffx33ref::Plan p = ffx33ref::plan_of(sit, dut);
      if (!p.fail.empty()) {
        fail_with(o, dut, p.fail);
        continue;
      }
      for (u32 k = 0; k < out.prog; ++k) {
        u32 home = k;
        if (k >= d - mx) home = kNoHome;
        for (std::size_t j = 0; j < p.list.size(); ++j)
          if (p.list[j] == k && k < d - mx) home = p.repl[j];
        if (k == h) home = p.header;
        o.map.push_back(home);
      }
      for (u32 b = d - mx - 2; b < d; ++b)
        if (std::find(o.map.begin(), o.map.end(), b) == o.map.end()) o.own.insert(b);
    }
    return out;
  };
  r.page = [bcm](const Situation& sit, const sim::Image& image, int dut, u32 block, u32 page) {
    std::vector<u8> p = sim::test::image_page(image, fixtures::nand_geometry(sit.g), block, page);
    const u32 m = sit.g.main_bytes;
    if (block != sit.img_blocks - 2) return p;
    std::vector<u8> t = ffx33ref::table_of(sit, ffx33ref::plan_of(sit, dut));
    if (static_cast<u64>(page) * m > t.size()) return p;
    t.resize((page + 1) * m, 0xFF);
    std::copy(t.begin() + page * m, t.begin() + (page + 1) * m, p.begin());
    if (bcm) ffx33ref::bcm_spare(sit.g, p);
    return p;
  };
  // Reads the table from the device's second-highest good block, its CRC recomputed here,
  // and through its entries each replaced block's data.
  r.decode = [bcm](const Situation& sit, const Outcome& want, int dut, const PageView& device) -> std::string {
    const ffx33ref::Plan p = ffx33ref::plan_of(sit, dut);
    if (bcm) {
      // The tag and the codes, recomputed over the table page the device holds.
      const std::span<const u8> first = device(p.header, 0);
      std::vector<u8> page(first.begin(), first.end());
      ffx33ref::bcm_spare(sit.g, page);
      if (!std::equal(page.begin(), page.end(), first.begin())) return "the table page's tag or codes differ";
    }
    const u32 m = sit.g.main_bytes, d = sit.g.blocks, rr = ffx33ref::max_of(sit) + 2;
    std::vector<u8> t;
    for (u32 page = 0; t.size() < 4 * rr + 48; ++page) {
      const std::span<const u8> pg = device(p.header, page);
      t.insert(t.end(), pg.begin(), pg.begin() + m);
    }
    t.resize(4 * rr + 48);
    if (sit.g.bus_width == 16)
      for (std::size_t i = 0; i + 1 < t.size(); i += 2) std::swap(t[i], t[i + 1]);
    const auto le32 = [&](std::size_t at) { return static_cast<u32>(t[at] | t[at + 1] << 8 | t[at + 2] << 16) | static_cast<u32>(t[at + 3]) << 24; };
    if (std::string(t.begin(), t.begin() + 8) != "dBBM5.00") return "no dBBM5.00 signature";
    const u32 crc = le32(44);
    std::fill(t.begin() + 44, t.begin() + 48, 0);
    if (ffx33ref::crc32(t.data(), t.size()) != crc) return "CRC-32 differs";
    if ((le32(36) & 0xFFFFFFu) != p.next) return "highest good block differs";
    if (le32(24) != d - rr || le32(28) != rr) return "reserve fields differ";
    const auto image = run_image_pages(sit);
    for (u32 k = 1; k <= rr; ++k) {
      const u32 v = le32(44 + 4 * k);
      const u32 block = d - k;
      if (v == 0xFFFFFFFFu || (v >> 28) == 1) continue;
      // The entry's block replaces bad block v, or is a bad block of the reserve (v its own number).
      if (v == block) continue;
      if (v < want.prog && v < sit.img_blocks - 2) {
        const std::span<const u8> got = device(block, 0);
        const std::vector<u8> img = image(v, 0);
        if (!std::equal(img.begin(), img.begin() + m, got.begin())) return "replacement of block " + std::to_string(v) + " does not hold its data";
      }
    }
    if (le32(44 + 4 * (d - p.header)) != (0x10000000u | p.header)) return "table block entry differs";
    return "";
  };
  return r;
}

}  // namespace conftest
