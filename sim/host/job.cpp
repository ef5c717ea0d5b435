// Job helpers: the sockets that take part, the socket read from, FPGA kind names.
#include "job.h"

#include <charconv>
#include <cstdio>

namespace sim {

// Answers which sockets a job uses and converts between FPGA names and configurations. Socket
// masks and results use DUT indices, while read_socket uses host numbers, so read_dut converts
// with 4 - n. parse_fpga and fpga_name must change together, since each spells out the same names
// and versions; the numbers inside the names go through parse_number.
u8 Job::participating_duts() const {
  u8 mask = 0;
  for (int dut = 0; dut < 4; ++dut)
    if (!socket(dut).skip) mask = static_cast<u8>(mask | (1u << dut));
  return mask;
}

int Job::read_dut() const {
  // An explicit choice is returned without looking at its skip flag; the job file reader refuses a
  // skipped one beforehand.
  if (read_socket >= 1 && read_socket <= 4) return 4 - read_socket;
  // Host socket 1 is DUT 3: the lowest-numbered host socket is the highest DUT index.
  for (int dut = 3; dut >= 0; --dut)
    if (!socket(dut).skip) return dut;
  return -1;
}

std::optional<u32> parse_number(std::string_view text) {
  int base = 10;
  // A bare "0x" has only 2 characters and stays decimal, where parsing stops at the x and the
  // whole-text test below refuses it.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  u32 value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // Overflow sets ec, and trailing characters leave end short of the text's end: "4294967296" and
  // "12a" both give nothing.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

namespace {

std::optional<u8> parse_revision(std::string_view text) {
  const auto n = parse_number(text);
  if (!n || *n > 0xFF) return std::nullopt;
  return static_cast<u8>(*n);
}

}  // namespace

std::optional<FpgaConfig> parse_fpga(std::string_view text) {
  FpgaConfig c;
  c.revision = 0;
  if (text == "standard") {
    c.kind = FpgaKind::standard;
    c.version = 0x0008;
    return c;
  }
  if (text.starts_with("standard-")) {
    const auto v = parse_number(text.substr(9));
    if (!v || *v > 0xFFFF) return std::nullopt;
    c.kind = FpgaKind::standard;
    c.version = static_cast<u16>(*v);
    return c;
  }
  if (text == "x16-tsop") {
    c.kind = FpgaKind::x16_tsop;
    c.version = 0xF019;
    return c;
  }
  struct Prefix {
    std::string_view prefix;
    FpgaKind kind;
    u16 version;
  };
  // The longer prefix first: "accelerated-f110-" also starts with "accelerated-".
  static constexpr Prefix prefixes[] = {
      {"accelerated-f110-", FpgaKind::accelerated, 0xF110},
      {"accelerated-", FpgaKind::accelerated, 0xF111},
      {"streaming-", FpgaKind::streaming, 0xF112},
  };
  for (const Prefix& p : prefixes) {
    if (!text.starts_with(p.prefix)) continue;
    const auto rev = parse_revision(text.substr(p.prefix.size()));
    // A bad revision ends the search, so "accelerated-f110-x" is not tried against the shorter
    // prefix.
    if (!rev) return std::nullopt;
    c.kind = p.kind;
    c.version = p.version;
    c.revision = *rev;
    return c;
  }
  return std::nullopt;
}

std::string fpga_name(const FpgaConfig& fpga) {
  char text[40];
  switch (fpga.kind) {
    case FpgaKind::standard:
      // "standard-0x0008" parses to this same configuration, so it comes back as plain "standard".
      if (fpga.version == 0x0008) return "standard";
      std::snprintf(text, sizeof text, "standard-0x%04X", fpga.version);
      return text;
    case FpgaKind::x16_tsop:
      return "x16-tsop";
    case FpgaKind::accelerated:
      std::snprintf(text, sizeof text, fpga.version == 0xF110 ? "accelerated-f110-%u" : "accelerated-%u",
                    static_cast<unsigned>(fpga.revision));
      return text;
    case FpgaKind::streaming:
      std::snprintf(text, sizeof text, "streaming-%u", static_cast<unsigned>(fpga.revision));
      return text;
  }
  return "?";
}

}  // namespace sim
