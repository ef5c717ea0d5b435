// What the shared codes and formats refuse: geometries they cannot serve, the table page's
// failed self-check and a copy width it does not know. Each refusal raises through the
// calling scheme's host, naming the scheme's file and line, and writes nothing first.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "InterleavedSectors.h"
#include "MtkSpareLayout.h"
#include "Rs10Code.h"
#include "TwoBitBbtPage.h"
#include "code_refs.h"
#include "host_errors.h"

namespace {

using codetest::Bytes;
using codetest::CodeHost;

// Runs a table of calls that must each be turned down, and checks the whole of what the caller
// sees. Every row pairs a call with the error code, the message and the event-log line it must
// leave. The test body hands the call a fresh host and a pattern-filled buffer, catches the error
// it raises, then compares error, buffer and log. Small helpers above the table build the devices
// and source pages, so that a row shows little more than the geometry under test. A new refusal
// needs only a new row.
struct Refusal {
  const char* name;
  // 552 in all rows but the copy width, which raises 553.
  u32 code;
  // Compared as a whole, numbers and any trailing newline included, so rewording a message in the
  // shared code means changing it here too.
  const char* message;
  const char* log_line;  // null: nothing posted
  // Gets the host's caller, through which the error must be raised, and the buffer to use as
  // output. Rows whose call has no output leave the buffer unnamed, and the buffer check then
  // holds trivially.
  std::function<void(const CodeCaller&, Bytes& buffer)> call;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name; without
// it a failure would dump the struct's raw bytes.
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class Refusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(Refusals, RaiseThroughTheSchemesHostAndWriteNothing) {
  const Refusal& r = GetParam();
  CodeHost host;
  // 0x5A differs from the 00 and FF bytes of the source pages built below, so even a partial copy
  // would show. 8192 bytes also leave room for the largest page a row names, 4096 + 128 = 4224.
  Bytes buffer(8192, 0x5A);
  const auto e = sim::test::host_error_of([&] { r.call(host.caller(), buffer); });
  // Has to be an ASSERT, since the lines below dereference e.
  ASSERT_TRUE(e.has_value()) << "no error raised";
  EXPECT_EQ(e->code, r.code);
  EXPECT_EQ(e->message, r.message);
  EXPECT_EQ(e->file, CodeHost::kFile);
  EXPECT_EQ(e->line, CodeHost::kLine);
  EXPECT_EQ(buffer, Bytes(8192, 0x5A));
  // With a line given, the log must hold exactly that one entry; with null it must be empty, so an
  // extra post fails either way.
  if (r.log_line != nullptr)
    EXPECT_EQ(host.event_log(), std::vector<std::string>{r.log_line});
  else
    EXPECT_TRUE(host.event_log().empty());
}

// The first value is the whole page, main plus spare: 512 + 16 gives the 528 that the message
// quotes.
BbtPage::Device table_device(u32 main, u32 spare, u32 word_bytes, u32 blocks) {
  return {main + spare, main, word_bytes, blocks};
}

// The list names blocks 3 and 5000, and the 2 passed after it must match its length. Block 5000
// lies outside the 128-block devices, yet the expected error there is about the page size, not the
// list.
void build_table(const BbtPage::Device& d, const CodeCaller& c, Bytes& buffer) {
  const BadBlockMgr::BadBlkTable bad[] = {{3, 0}, {5000, 0}};
  BbtPage::Build(buffer.data(), d, bad, 2, false, c);
}

void read_table(const BbtPage::Device& d, const CodeCaller& c, Bytes& buffer) {
  // One u16 per device word, whatever the width: 528 entries for the x8 page of 528 bytes, 4224 /
  // 2 = 2112 for the x16 page of 4224.
  const std::vector<u16> words(d.page_bytes / d.word_bytes, 0xFFFF);
  BbtPage::Read(words.data(), buffer.data(), d, c);
}

// The source is exactly main + spare bytes long, and the shared buffer is the destination.
void to_interleaved(u32 main, u32 spare, const CodeCaller& c, Bytes& buffer) {
  const Bytes plain(main + spare, 0x00);
  Interleave::PlainToInterleaved(plain.data(), buffer.data(), main, spare, c);
}

// 2048 main bytes make four sectors, which need 4 * 16 = 64 spare bytes, and 32 are there. Both
// directions and the set-up check must give this same text.
const char* const kInterleave2048_32 =
    "Interleaved sectors do not fit a page of 2048 + 32 bytes (512 main and 16 spare bytes per sector)";
// The size is in bytes for both bus widths, so the x8 and the x16 row share it.
const char* const kSmallTablePage = "Two-bit table page does not fit a page of 528 bytes (2112 needed)";
const char* const kManyBlocks = "Two-bit table page does not fit 8192 blocks (4096 at most)";

// The row names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, Refusals,
    ::testing::Values(
        // The two-bit table page: a page under 2,112 bytes, more than 4,096 blocks.
        Refusal{"table_build_x8_512", 552, kSmallTablePage, nullptr,
                [](const CodeCaller& c, Bytes& b) { build_table(table_device(512, 16, 1, 128), c, b); }},
        Refusal{"table_build_x16_256w", 552, kSmallTablePage, nullptr,
                [](const CodeCaller& c, Bytes& b) { build_table(table_device(512, 16, 2, 128), c, b); }},
        Refusal{"table_build_8192_blocks", 552, kManyBlocks, nullptr,
                [](const CodeCaller& c, Bytes& b) { build_table(table_device(2048, 64, 1, 8192), c, b); }},
        Refusal{"table_read_x8_512", 552, kSmallTablePage, nullptr,
                [](const CodeCaller& c, Bytes& b) { read_table(table_device(512, 16, 1, 128), c, b); }},
        Refusal{"table_read_8192_blocks", 552, kManyBlocks, nullptr,
                [](const CodeCaller& c, Bytes& b) { read_table(table_device(4096, 128, 2, 8192), c, b); }},
        Refusal{"table_setup_check", 552, kManyBlocks, nullptr,
                [](const CodeCaller& c, Bytes&) { BbtPage::CheckDevice(table_device(4096, 128, 2, 8192), c); }},
        // The self-check: the first differing byte is posted, then 552.
        Refusal{"table_self_check", 552, "Bbt0 Signature has wrong ECC value.", "BB-TABLE ECC Calculation Error! 3 AC 0 ",
                [](const CodeCaller& c, Bytes&) {
                  // Starts from a matching copy, so that only the two bytes changed below differ.
                  u8 computed[9];
                  std::copy(BbtPage::kMainSelfCheck, BbtPage::kMainSelfCheck + 9, computed);
                  computed[3] = 0x00;
                  // A second difference, which must not be posted: the expected line gives only
                  // index 3, the reference byte AC and the computed 0.
                  computed[5] = 0x00;
                  BbtPage::SelfCheck(BbtPage::kMainSelfCheck, computed, c);
                }},
        Refusal{"flexmemcpy_width_32", 553, "Flexmemcpy Error\n", nullptr,
                [](const CodeCaller& c, Bytes& b) {
                  // The device would pass the page and block limits (2112 bytes, 1024 blocks),
                  // which leaves the width of 32 as the only thing to refuse.
                  const u16 words[4] = {};
                  BbtPage::Flexmemcpy(b.data(), words, 4, 32, table_device(2048, 64, 1, 1024), c);
                }},
        // Interleaved sectors: fewer than 16 spare bytes per 512 main bytes, a main area that
        // is not whole sectors, the in-place form on another page than 2048 + 64.
        Refusal{"interleave_2048_32", 552, kInterleave2048_32, nullptr,
                [](const CodeCaller& c, Bytes& b) { to_interleaved(2048, 32, c, b); }},
        Refusal{"interleave_4096_64", 552,
                "Interleaved sectors do not fit a page of 4096 + 64 bytes (512 main and 16 spare bytes per sector)", nullptr,
                [](const CodeCaller& c, Bytes& b) { to_interleaved(4096, 64, c, b); }},
        Refusal{"interleave_main_256", 552,
                "Interleaved sectors do not fit a page of 256 + 8 bytes (512 main and 16 spare bytes per sector)", nullptr,
                [](const CodeCaller& c, Bytes& b) { to_interleaved(256, 8, c, b); }},
        Refusal{"deinterleave_2048_32", 552, kInterleave2048_32, nullptr,
                [](const CodeCaller& c, Bytes& b) {
                  // 2080 = 2048 + 32, a full page of the refused geometry.
                  const Bytes in(2080, 0x00);
                  Interleave::InterleavedToPlain(in.data(), b.data(), 2048, 32, c);
                }},
        Refusal{"interleave_in_place_528", 552, "In-place interleave does not fit a page of 528 bytes (2112 only)", nullptr,
                [](const CodeCaller& c, Bytes& b) { Interleave::PlainToInterleavedInPlace(b.data(), 528, c); }},
        Refusal{"interleave_in_place_4224", 552, "In-place interleave does not fit a page of 4224 bytes (2112 only)", nullptr,
                [](const CodeCaller& c, Bytes& b) { Interleave::PlainToInterleavedInPlace(b.data(), 4224, c); }},
        Refusal{"interleave_setup_check", 552, kInterleave2048_32, nullptr,
                [](const CodeCaller& c, Bytes&) { Interleave::CheckPage(2048, 32, c); }},
        // The field class: degrees beyond its 1,024 powers, degrees without a polynomial.
        Refusal{"field_degree_11", 552, "BinaryGaloisField: degree 11 does not fit (2 to 10, 1024 powers)", nullptr,
                [](const CodeCaller& c, Bytes&) { BinaryGaloisField f(11, c); }},
        Refusal{"field_degree_16", 552, "BinaryGaloisField: degree 16 does not fit (2 to 10, 1024 powers)", nullptr,
                [](const CodeCaller& c, Bytes&) { BinaryGaloisField f(16, c); }},
        Refusal{"field_degree_1", 552, "BinaryGaloisField: degree 1 does not fit (2 to 10, 1024 powers)", nullptr,
                [](const CodeCaller& c, Bytes&) { BinaryGaloisField f(1, c); }},
        // The MTK layouts: every page but 512 + 16 and 2048 + 64 bytes.
        Refusal{"mtk_v1_build_page", 552, "MTK spare layout does not fit a page of 4096 + 128 bytes (512 + 16 or 2048 + 64 only)",
                nullptr,
                [](const CodeCaller& c, Bytes& b) {
                  // Main and spare areas are adjacent parts of the one buffer, so a write to
                  // either would break the pattern.
                  MtkSpare::SetSpareAreaValues(b.data(), b.data() + 4096, false, 0, 4096, 128, c);
                }},
        Refusal{"mtk_v1_marker_512_32", 552, "MTK spare layout does not fit a page of 512 + 32 bytes (512 + 16 or 2048 + 64 only)",
                nullptr,
                [](const CodeCaller& c, Bytes& b) { MtkSpare::SetSpareAreaValues(b.data(), b.data() + 512, true, 7, 512, 32, c); }},
        Refusal{"mtk_v2_2048_128", 552, "MTK spare layout does not fit a page of 2048 + 128 bytes (512 + 16 or 2048 + 64 only)",
                nullptr,
                [](const CodeCaller& c, Bytes& b) {
                  // The main size is one the layout serves and only the spare size is off, so the
                  // two must be checked as a pair.
                  MtkSpare::SetSpareAreaValues_Ver2(b.data(), b.data() + 2048, false, 2048, 128, c);
                }},
        Refusal{"mtk_setup_check_1024", 552, "MTK spare layout does not fit a page of 1024 + 32 bytes (512 + 16 or 2048 + 64 only)",
                nullptr, [](const CodeCaller& c, Bytes&) { MtkSpare::CheckPage(1024, 32, c); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
