// The page formats: the interleaved sector layout, the two MTK spare layouts and the two-bit
// bad-block table page. Pages are checked against readers and writers written here from each
// format's definition; the table page is decoded as a Linux-style driver on the target reads
// it from the device.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "BadBlockMgr.h"
#include "InterleavedSectors.h"
#include "MtkSpareLayout.h"
#include "TwoBitBbtPage.h"
#include "code_refs.h"

namespace {

using codetest::Bytes;
using codetest::CodeHost;
using codetest::hex;
using codetest::random_bytes;

// Page geometries in bytes: the fixture geometries (16-bit 256 + 8 and 1024 + 32 words are
// 512 + 16 and 2048 + 64 bytes) and this build's page.
struct PageBytes {
  const char* name;
  u32 main;
  u32 spare;
  u32 page() const { return main + spare; }
};

void PrintTo(const PageBytes& g, std::ostream* os) { *os << g.name; }

const PageBytes kX8Small{"x8_512_16", 512, 16};
const PageBytes kX8Large{"x8_2048_64", 2048, 64};
const PageBytes kX16Small{"x16_256w_8w", 512, 16};
const PageBytes kX16Large{"x16_1024w_32w", 2048, 64};
const PageBytes kBuild{"build_2048w_64w", 4096, 128};

// ---------------------------------------------------------------------------------------------
// Interleaved sectors. Interleaved byte p lies in sector k = p / 528 at offset r = p % 528:
// r < 512 holds main byte 512k + r, r >= 512 spare byte 16k + r - 512. (M + S) / 528 whole
// sectors are converted.

Bytes ref_interleaved(const Bytes& plain, const PageBytes& g, u8 untouched) {
  Bytes out(g.page(), untouched);
  const u32 sectors = g.page() / 528;
  for (u32 p = 0; p < 528 * sectors; ++p) {
    const u32 k = p / 528, r = p % 528;
    out[p] = r < 512 ? plain[512 * k + r] : plain[g.main + 16 * k + (r - 512)];
  }
  return out;
}

class InterleavedPages : public ::testing::TestWithParam<PageBytes> {};

TEST_P(InterleavedPages, CopyFormAndInverse) {
  const PageBytes& g = GetParam();
  CodeHost host;
  for (u32 seed = 1; seed <= 5; ++seed) {
    const Bytes plain = random_bytes(g.page(), seed);
    Bytes out(g.page(), 0xA5);
    Interleave::PlainToInterleaved(plain.data(), out.data(), g.main, g.spare, host.caller());
    ASSERT_EQ(out, ref_interleaved(plain, g, 0xA5));
    // The inverse writes back every byte the sectors hold, and nothing else.
    Bytes back(g.page(), 0x5A);
    Interleave::InterleavedToPlain(out.data(), back.data(), g.main, g.spare, host.caller());
    const u32 sectors = g.page() / 528;
    for (u32 i = 0; i < g.page(); ++i) {
      const bool held = i < g.main ? i < 512 * sectors : i - g.main < 16 * sectors;
      ASSERT_EQ(back[i], held ? plain[i] : 0x5A) << "byte " << i;
    }
  }
}

// 2048 + 128 has four whole sectors: spare bytes 64-127 are left where they are.
INSTANTIATE_TEST_SUITE_P(Pages, InterleavedPages,
                         ::testing::Values(kX8Small, kX8Large, kX16Small, kX16Large, kBuild,
                                           PageBytes{"x8_2048_128", 2048, 128}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InterleaveLayout, PositionsOfPlainBytes) {
  CodeHost host;
  const Bytes plain = random_bytes(2112, 4);
  Bytes out(2112);
  Interleave::PlainToInterleaved(plain.data(), out.data(), 2048, 64, host.caller());
  for (u32 d = 0; d < 2048; ++d) ASSERT_EQ(out[Interleave::MainBytePos(d)], plain[d]) << d;
  for (u32 s = 0; s < 64; ++s) ASSERT_EQ(out[Interleave::SpareBytePos(s)], plain[2048 + s]) << s;
}

TEST(InterleaveLayout, InPlaceFormEqualsTheCopyForm) {
  CodeHost host;
  for (u32 seed = 1; seed <= 20; ++seed) {
    const Bytes plain = random_bytes(2112, seed);
    Bytes in_place = plain;
    Interleave::PlainToInterleavedInPlace(in_place.data(), 2112, host.caller());
    ASSERT_EQ(in_place, ref_interleaved(plain, kX8Large, 0)) << "seed " << seed;
  }
}

// ---------------------------------------------------------------------------------------------
// MTK spare layouts, written here from their tables with the reference codes. The writers
// take the page in bytes, so the 16-bit fixture pages are the same two rows.

void put_spare(Bytes& spare, u32 at, const Bytes& v) {
  for (std::size_t i = 0; i < v.size(); ++i) spare[at + i] = v[i];
}

Bytes ref_checksummed(Bytes spare) {
  if (spare.size() < 2) return spare;
  u32 sum = 0;
  for (u32 i = 0; i + 2 < spare.size(); i += 2) sum += spare[i] | spare[i + 1] << 8;
  spare[spare.size() - 2] = static_cast<u8>(sum);
  spare[spare.size() - 1] = static_cast<u8>(sum >> 8);
  return spare;
}

Bytes ref_mtk_spare(int version, bool marker, const Bytes& page, const PageBytes& g, u32 value) {
  const u8* main = page.data();
  Bytes spare(page.begin() + g.main, page.end());
  const bool large = g.main == 2048;
  const Bytes v{static_cast<u8>(value), static_cast<u8>(value >> 8), static_cast<u8>(value >> 16),
                static_cast<u8>(value >> 24)};
  if (version == 1) {
    if (!marker) {
      for (u32 i = 0; i < (large ? 4u : 1u); ++i)
        put_spare(spare, large ? 44 + 4 * i : 8, codetest::ref_get_ecc_val(main + 512 * i));
      return ref_checksummed(spare);
    }
    if (large) {
      put_spare(spare, 8, codetest::ref_get_ecc_val(main));
      put_spare(spare, 24, codetest::ref_get_ecc_val(main + 512));
      put_spare(spare, 4, v);
    } else {
      put_spare(spare, 0, codetest::ref_get_ecc_val(main));
      put_spare(spare, 12, v);
    }
    return spare;
  }
  const u32 sectors = large ? (marker ? 2 : 4) : 1;
  for (u32 i = 0; i < sectors; ++i) {
    put_spare(spare, 16 * i + 8, codetest::ref_ecc256(main + 512 * i));
    put_spare(spare, 16 * i + 11, codetest::ref_ecc256(main + 512 * i + 256));
    if (marker) put_spare(spare, 16 * i + 14, codetest::ref_ecc8(spare.data() + 16 * i));
  }
  return spare;
}

struct MtkRow {
  const char* name;
  PageBytes page;
  int version;
  bool marker;
};

void PrintTo(const MtkRow& r, std::ostream* os) { *os << r.name; }

class MtkLayout : public ::testing::TestWithParam<MtkRow> {};

TEST_P(MtkLayout, WritesTheLayoutOverTheImageSpare) {
  const MtkRow& r = GetParam();
  CodeHost host;
  for (u32 seed = 1; seed <= 20; ++seed) {
    const Bytes page = random_bytes(r.page.page(), seed);
    const u32 value = 0x12345678u * seed;
    Bytes spare(page.begin() + r.page.main, page.end());
    if (r.version == 1)
      MtkSpare::SetSpareAreaValues(page.data(), spare.data(), r.marker, static_cast<int>(value), r.page.main,
                                   r.page.spare, host.caller());
    else
      MtkSpare::SetSpareAreaValues_Ver2(page.data(), spare.data(), r.marker, r.page.main, r.page.spare, host.caller());
    ASSERT_EQ(codetest::to_hex(spare), codetest::to_hex(ref_mtk_spare(r.version, r.marker, page, r.page, value)))
        << "seed " << seed;
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, MtkLayout,
                         ::testing::Values(MtkRow{"v1_small", kX8Small, 1, false}, MtkRow{"v1_small_marker", kX8Small, 1, true},
                                           MtkRow{"v1_large", kX8Large, 1, false}, MtkRow{"v1_large_marker", kX8Large, 1, true},
                                           MtkRow{"v2_small", kX8Small, 2, false}, MtkRow{"v2_small_marker", kX8Small, 2, true},
                                           MtkRow{"v2_large", kX8Large, 2, false}, MtkRow{"v2_large_marker", kX8Large, 2, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// The two-bit table page, read as the target's driver finds it on the device. On a 16-bit
// device the big-endian programmer writes bus word k as buffer bytes 2k, 2k + 1 (high byte
// first); the little-endian target reads the word back into its bytes low byte first. Table
// bytes 0-511 lie at raw bytes 0-511 and 512-1023 at 528-1039; block b has bits 2 (b % 4)
// and 2 (b % 4) + 1 of table byte b / 4: 00 bad, 11 good.

struct Device {
  const char* name;
  u32 main;
  u32 spare;
  u32 word_bytes;
  u32 blocks;
  u32 page() const { return main + spare; }
  BbtPage::Device form() const { return {page(), main, word_bytes, blocks}; }
};

const Device kTableX8{"x8_2048_64", 2048, 64, 1, 4096};
const Device kTableX8Few{"x8_2048_64_128b", 2048, 64, 1, 128};
const Device kTableX16{"x16_1024w_32w", 2048, 64, 2, 4096};
const Device kTableBuild{"build_2048w_64w", 4096, 128, 2, 4096};

// The bus words the device holds, from the buffer handed to the engine.
std::vector<u16> device_words(const Bytes& buffer, const Device& d) {
  std::vector<u16> w;
  if (d.word_bytes == 1) {
    for (u8 b : buffer) w.push_back(b);
  } else {
    for (std::size_t k = 0; k + 1 < buffer.size(); k += 2) w.push_back(static_cast<u16>(buffer[k] << 8 | buffer[k + 1]));
  }
  return w;
}

// The page's bytes as the target reads them.
Bytes raw_page(const std::vector<u16>& words, const Device& d) {
  Bytes raw;
  for (u16 w : words) {
    raw.push_back(static_cast<u8>(w & 0xFF));
    if (d.word_bytes == 2) raw.push_back(static_cast<u8>(w >> 8));
  }
  return raw;
}

// The engine's read of a page the target wrote: bus words from the raw bytes.
std::vector<u16> words_of_raw(const Bytes& raw, const Device& d) {
  std::vector<u16> w;
  if (d.word_bytes == 1) {
    for (u8 b : raw) w.push_back(b);
  } else {
    for (std::size_t k = 0; k + 1 < raw.size(); k += 2) w.push_back(static_cast<u16>(raw[k] | raw[k + 1] << 8));
  }
  return w;
}

u32 table_pos(u32 table_byte) { return table_byte < 512 ? table_byte : table_byte + 16; }

struct Decoded {
  Bytes pattern;
  u8 version = 0;
  u8 byte517 = 0;
  std::set<u32> bad;
  bool only_00_or_11 = true;
};

Decoded decode(const Bytes& raw, const Device& d) {
  Decoded t;
  t.pattern.assign(raw.begin() + 512, raw.begin() + 516);
  t.version = raw[516];
  t.byte517 = raw[517];
  for (u32 b = 0; b < d.blocks; ++b) {
    const u32 pair = (raw[table_pos(b / 4)] >> (2 * (b % 4))) & 3;
    if (pair == 0) t.bad.insert(b);
    if (pair != 0 && pair != 3) t.only_00_or_11 = false;
  }
  return t;
}

struct TableRow {
  const char* name;
  Device device;
  std::vector<u32> bad;
  bool mirror;
};

void PrintTo(const TableRow& r, std::ostream* os) { *os << r.name; }

class TablePage : public ::testing::TestWithParam<TableRow> {};

std::vector<BadBlockMgr::BadBlkTable> list_of(const std::vector<u32>& blocks) {
  std::vector<BadBlockMgr::BadBlkTable> l;
  for (u32 b : blocks) l.push_back({b, 0});
  return l;
}

Bytes build(const Device& d, const std::vector<u32>& bad, bool mirror, CodeHost& host) {
  Bytes page(d.page(), 0x00);
  const auto list = list_of(bad);
  BbtPage::Build(page.data(), d.form(), list.data(), static_cast<u32>(list.size()), mirror, host.caller());
  return page;
}

TEST_P(TablePage, DecodesOnTheDeviceWithItsCheckBytes) {
  const TableRow& r = GetParam();
  CodeHost host;
  const Bytes buffer = build(r.device, r.bad, r.mirror, host);
  const Decoded t = decode(raw_page(device_words(buffer, r.device), r.device), r.device);
  EXPECT_EQ(t.pattern, r.mirror ? hex("31 74 62 42") : hex("42 62 74 30"));
  EXPECT_EQ(t.version, 0x01);
  EXPECT_EQ(t.byte517, 0xFF);
  EXPECT_TRUE(t.only_00_or_11);
  EXPECT_EQ(t.bad, std::set<u32>(r.bad.begin(), r.bad.end()));
  // Sectors 0 and 1 carry their check bytes, computed over the buffer as programmed; the
  // rest of sector 1's spare and everything after sector 1 is erased.
  EXPECT_EQ(Bytes(buffer.begin() + 519, buffer.begin() + 528), codetest::ref_nfc(buffer.data()));
  EXPECT_EQ(Bytes(buffer.begin() + 1047, buffer.begin() + 1056), codetest::ref_nfc(buffer.data() + 528));
  for (u32 i = 1040; i < 1047; ++i) ASSERT_EQ(buffer[i], 0xFF) << i;
  for (u32 i = 1056; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xFF) << i;
  EXPECT_TRUE(host.event_log().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Pages, TablePage,
    ::testing::Values(TableRow{"x8_none", kTableX8, {}, false}, TableRow{"x8_mirror_none", kTableX8, {}, true},
                      TableRow{"x8_edges", kTableX8, {0, 5, 6, 2047, 2048, 4095}, false},
                      TableRow{"x8_mirror_edges", kTableX8, {1, 2047, 2048, 3000}, true},
                      TableRow{"x8_few_blocks", kTableX8Few, {7, 64, 127}, false},
                      TableRow{"x8_repeated", kTableX8, {9, 9, 10, 9}, false},
                      TableRow{"x16_edges", kTableX16, {0, 5, 6, 2047, 2048, 4095}, false},
                      TableRow{"x16_mirror", kTableX16, {100, 2049}, true},
                      TableRow{"build_edges", kTableBuild, {3, 2047, 2048, 4094, 4095}, false},
                      TableRow{"build_mirror", kTableBuild, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Building in steps gives the page of the one call.
TEST(TablePageSteps, GiveThePageOfTheOneCall) {
  CodeHost host;
  const std::vector<u32> bad{4, 2047, 2048, 4001};
  for (const Device& d : {kTableX8, kTableX16}) {
    Bytes page(d.page(), 0x00);
    BbtPage::Begin(page.data(), d.form(), false, host.caller());
    for (u32 b : bad) BbtPage::MarkBad(page.data(), b);
    BbtPage::Finish(page.data(), d.form());
    EXPECT_EQ(page, build(d, bad, false, host)) << d.name;
  }
}

// ---- reading a table page back ----

// A raw page as a target driver writes it, not made by the code under test.
Bytes target_page(const Device& d, const std::vector<u32>& bad, const Bytes& pattern) {
  Bytes raw(d.page(), 0xFF);
  std::copy(pattern.begin(), pattern.end(), raw.begin() + 512);
  raw[516] = 0x01;
  for (u32 b : bad) raw[table_pos(b / 4)] &= static_cast<u8>(~(3u << (2 * (b % 4))));
  return raw;
}

struct ReadRow {
  const char* name;
  Device device;
  Bytes raw;
  bool table;
  std::vector<u32> bad;
};

void PrintTo(const ReadRow& r, std::ostream* os) { *os << r.name; }

class TablePageRead : public ::testing::TestWithParam<ReadRow> {};

TEST_P(TablePageRead, FindsTheMainTableAndItsBadBlocks) {
  const ReadRow& r = GetParam();
  CodeHost host;
  const std::vector<u16> words = words_of_raw(r.raw, r.device);
  Bytes bytes(r.device.page(), 0xEE);
  const bool table = BbtPage::Read(words.data(), bytes.data(), r.device.form(), host.caller());
  EXPECT_EQ(table, r.table);
  EXPECT_EQ(bytes, r.raw);  // the page's bytes as the target wrote them
  std::vector<u32> bad;
  BbtPage::ForEachBad(bytes.data(), r.device.form(), [&](u32 b) { bad.push_back(b); });
  EXPECT_EQ(bad, r.bad);
}

const Bytes kMain = hex("42 62 74 30");

Bytes with(Bytes raw, std::initializer_list<std::pair<std::size_t, u8>> set) {
  for (auto [i, v] : set) raw[i] = v;
  return raw;
}

Bytes garbage_check_bytes(Bytes raw) {
  for (std::size_t i = 518; i < 528; ++i) raw[i] = static_cast<u8>(i);
  return raw;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, TablePageRead,
    ::testing::Values(
        ReadRow{"x8_main", kTableX8, target_page(kTableX8, {3, 2047, 2048, 4095}, kMain), true, {3, 2047, 2048, 4095}},
        ReadRow{"x8_mirror_is_no_table", kTableX8, target_page(kTableX8, {3}, hex("31 74 62 42")), false, {3}},
        ReadRow{"x8_version_02", kTableX8, with(target_page(kTableX8, {}, kMain), {{516, 0x02}}), false, {}},
        ReadRow{"x8_byte517_not_ff", kTableX8, with(target_page(kTableX8, {}, kMain), {{517, 0xFE}}), false, {}},
        ReadRow{"x8_byte518_and_check_not_read", kTableX8, garbage_check_bytes(target_page(kTableX8, {8}, kMain)), true, {8}},
        // Pairs 01 and 10 read as good; byte 0 = 10 01 00 11: block 1 bad only.
        ReadRow{"x8_pairs_01_10_good", kTableX8, with(target_page(kTableX8, {}, kMain), {{0, 0x93}}), true, {1}},
        // 4094 blocks: of the last byte's pairs only blocks 4092 and 4093 are the device's.
        ReadRow{"x8_blocks_beyond_device", Device{"x8_4094b", 2048, 64, 1, 4094},
                with(target_page(kTableX8, {}, kMain), {{1039, 0x00}}), true, {4092, 4093}},
        // 128 blocks: table bytes from 32 on describe no block.
        ReadRow{"x8_few_blocks", kTableX8Few, with(target_page(kTableX8Few, {127}, kMain), {{32, 0x00}, {600, 0x00}}), true,
                {127}},
        ReadRow{"x16_main", kTableX16, target_page(kTableX16, {0, 2047, 2048}, kMain), true, {0, 2047, 2048}},
        ReadRow{"x16_mirror", kTableX16, target_page(kTableX16, {}, hex("31 74 62 42")), false, {}},
        ReadRow{"build_main", kTableBuild, target_page(kTableBuild, {5, 6, 4095}, kMain), true, {5, 6, 4095}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TablePageRead, BuiltPagesReadBackTheirLists) {
  CodeHost host;
  const std::vector<u32> bad{0, 1, 2, 3, 777, 2047, 2048, 4095};
  for (const Device& d : {kTableX8, kTableX16, kTableBuild}) {
    const Bytes buffer = build(d, bad, false, host);
    const std::vector<u16> words = device_words(buffer, d);
    Bytes bytes(d.page());
    ASSERT_TRUE(BbtPage::Read(words.data(), bytes.data(), d.form(), host.caller())) << d.name;
    std::vector<u32> got;
    BbtPage::ForEachBad(bytes.data(), d.form(), [&](u32 b) { got.push_back(b); });
    EXPECT_EQ(got, bad) << d.name;
  }
}

// The engine's words into bytes: width 8 takes the byte an 8-bit bus carried (the low byte
// of each element), width 16 each word high byte first; width 0 is the bus, 0 words the page.
TEST(TablePageRead, FlexmemcpyWidths) {
  CodeHost host;
  const std::vector<u16> words{0x0012, 0x34AB, 0xFF00, 0x00FF};
  Bytes out(8, 0xEE);
  BbtPage::Flexmemcpy(out.data(), words.data(), 4, 8, kTableX16.form(), host.caller());
  EXPECT_EQ(out, hex("12 AB 00 FF EE EE EE EE"));
  BbtPage::Flexmemcpy(out.data(), words.data(), 4, 16, kTableX8.form(), host.caller());
  EXPECT_EQ(out, hex("00 12 34 AB FF 00 00 FF"));

  const Device tiny{"tiny", 4, 2, 2, 4};  // three words
  Bytes bus(6, 0xEE);
  BbtPage::Flexmemcpy(bus.data(), words.data(), 0, 0, tiny.form(), host.caller());
  EXPECT_EQ(bus, hex("00 12 34 AB FF 00"));
  const Device tiny8{"tiny8", 2, 1, 1, 4};
  Bytes bus8(4, 0xEE);
  BbtPage::Flexmemcpy(bus8.data(), words.data(), 0, 0, tiny8.form(), host.caller());
  EXPECT_EQ(bus8, hex("12 AB 00 EE"));
}

// ---------------------------------------------------------------------------------------------
// The worked examples of the three formats: each row makes bytes with the code under test and
// names what given places must hold.

struct PageExample {
  const char* name;
  std::function<Bytes(CodeHost&)> make;
  std::vector<std::pair<u32, Bytes>> want;  // offset, bytes there
};

void PrintTo(const PageExample& e, std::ostream* os) { *os << e.name; }

class PageFormatWorkedExample : public ::testing::TestWithParam<PageExample> {};

TEST_P(PageFormatWorkedExample, HoldsThePublishedBytes) {
  const PageExample& e = GetParam();
  CodeHost host;
  const Bytes got = e.make(host);
  for (const auto& [at, bytes] : e.want) {
    ASSERT_LE(at + bytes.size(), got.size());
    EXPECT_EQ(codetest::to_hex(Bytes(got.begin() + at, got.begin() + at + bytes.size())), codetest::to_hex(bytes))
        << "at " << at;
  }
}

// Main byte d = d % 251, spare byte s = C0 + s.
Bytes counted_page(u32 main, u32 spare) {
  Bytes p(main + spare);
  for (u32 d = 0; d < main; ++d) p[d] = static_cast<u8>(d % 251);
  for (u32 s = 0; s < spare; ++s) p[main + s] = static_cast<u8>(0xC0 + s);
  return p;
}

Bytes interleaved(const Bytes& plain, u32 main, u32 spare, CodeHost& host) {
  Bytes out(plain.size());
  Interleave::PlainToInterleaved(plain.data(), out.data(), main, spare, host.caller());
  return out;
}

Bytes mtk_v1(const Bytes& main, Bytes spare, bool marker, int value, CodeHost& host) {
  MtkSpare::SetSpareAreaValues(main.data(), spare.data(), marker, value, static_cast<u32>(main.size()),
                               static_cast<u32>(spare.size()), host.caller());
  return spare;
}

Bytes run_of(std::size_t n, u8 v) { return Bytes(n, v); }
Bytes slice(const Bytes& b, std::size_t from, std::size_t n) { return Bytes(b.begin() + from, b.begin() + from + n); }

const Bytes kMarkerImageSpare = random_bytes(64, 8);

INSTANTIATE_TEST_SUITE_P(
    Table, PageFormatWorkedExample,
    ::testing::Values(
        // Interleaved sectors: position 2048, the page's factory mark, holds main byte 2000
        // (sector 3, offset 464); physical bytes 512-527 hold spare bytes 0-15.
        PageExample{"interleave_mark_and_spare", [](CodeHost& h) { return interleaved(counted_page(2048, 64), 2048, 64, h); },
                    {{2048, {static_cast<u8>(2000 % 251)}}, {512, hex("C0 C1 C2 C3 C4 C5 C6 C7 C8 C9 CA CB CC CD CE CF")}}},
        PageExample{"interleave_one_sector_is_plain", [](CodeHost& h) { return interleaved(counted_page(512, 16), 512, 16, h); },
                    {{0, counted_page(512, 16)}}},
        PageExample{"interleave_and_back",
                    [](CodeHost& h) {
                      const Bytes plain = counted_page(2048, 64);
                      const Bytes in = interleaved(plain, 2048, 64, h);
                      Bytes back(plain.size());
                      Interleave::InterleavedToPlain(in.data(), back.data(), 2048, 64, h.caller());
                      return back;
                    },
                    {{0, counted_page(2048, 64)}}},
        // MTK layout version 1: an erased large page as an ordinary page: ECC 00 at 44-59,
        // checksum E9 FF (23 words FFFF and 8 words 0000: 16FFE9); the rest stays FF.
        PageExample{"mtk_v1_erased_large_page", [](CodeHost& h) { return mtk_v1(run_of(2048, 0xFF), run_of(64, 0xFF), false, 0, h); },
                    {{0, run_of(44, 0xFF)}, {44, run_of(16, 0x00)}, {60, hex("FF FF E9 FF")}}},
        // A marker page keeps spare bytes 0-3, 12-23 and 28-63; the value goes to 4-7.
        PageExample{"mtk_v1_marker_page_keeps_the_image_spare",
                    [](CodeHost& h) { return mtk_v1(random_bytes(2048, 9), kMarkerImageSpare, true, 0x0A0B0C0D, h); },
                    {{0, slice(kMarkerImageSpare, 0, 4)},
                     {4, hex("0D 0C 0B 0A")},
                     {12, slice(kMarkerImageSpare, 12, 12)},
                     {28, slice(kMarkerImageSpare, 28, 36)}}},
        // The two-bit table page of an 8-bit socket without bad blocks: the table bytes FF,
        // sector 0's check bytes the self-check values, sector 1's FF.
        PageExample{"table_without_bad_blocks", [](CodeHost& h) { return build(kTableX8, {}, false, h); },
                    {{0, run_of(512, 0xFF)},
                     {512, hex("42 62 74 30 01 FF FF C8 7C A1 AC F5 D9 62 B7 EB")},
                     {528, run_of(512, 0xFF)},
                     {1047, run_of(9, 0xFF)}}},
        // Bad block 2047 clears bits 6-7 of page byte 511; 2048 bits 0-1 of byte 528, not of
        // byte 512, which holds the pattern.
        PageExample{"table_blocks_2047_and_2048", [](CodeHost& h) { return build(kTableX8, {2047, 2048}, false, h); },
                    {{511, hex("3F")}, {512, hex("42 62 74 30 01")}, {528, hex("FC")}}},
        // 16-bit: the pattern in swapped pairs, byte 518 the first self-check value moved by
        // the swap.
        PageExample{"table_16_bit_pattern", [](CodeHost& h) { return build(kTableX16, {}, false, h); },
                    {{512, hex("62 42 30 74 FF 01 C8")}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
