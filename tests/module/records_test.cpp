// This build's device records and the module's two data blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "DevRecords.h"
#include "lm_alg.h"

extern DEVPARMS _parms;
extern DEVPINS _pins[130];
extern DEVSECTORS _sects[2];
extern StdNandParamsPins alg_params;

namespace {

TEST(DeviceRecords, ParametersAsTabled) {
  EXPECT_EQ(_parms.host_0, 1u);
  EXPECT_EQ(_parms.host_8, 25600);
  EXPECT_EQ(_parms.maker_id, 0x00AD);
  EXPECT_EQ(_parms.device_id, 0x00B3);
  EXPECT_EQ(_parms.data_width, 16);
  EXPECT_EQ(_parms.dev_size, 0x21000000u);
  EXPECT_EQ(_parms.num_sectors, 4096u);
  EXPECT_EQ(_parms.num_pins, 130);
  EXPECT_EQ(_parms.vcc1, 180);
  EXPECT_EQ(_parms.vcc2, 800);
  EXPECT_EQ(_parms.vcc3, 175);
  EXPECT_EQ(_parms.host_32, 0u);
  EXPECT_EQ(_parms.erase_timeout, 3000u);
  EXPECT_EQ(_parms.prog_timeout, 500u);
  EXPECT_EQ(_parms.host_44, 3u);
  EXPECT_EQ(_parms.bb_mark_override, 0x8000u);
  EXPECT_EQ(_parms.read_options, 1u);
  EXPECT_EQ(_parms.cmd_options, 0u);
  EXPECT_EQ(_parms.dev_options, 0u);
  for (u32 w : _parms.host_64) EXPECT_EQ(w, 0u);
  // dev_size counts every word of every page: blocks x pages x (main + spare).
  EXPECT_EQ(_parms.dev_size, alg_params.dev_blocks * alg_params.pages_per_blk *
                                 (alg_params.main_words + alg_params.spare_words));
}

TEST(DeviceRecords, PinTable) {
  std::vector<u32> control;
  std::vector<u32> data;
  int kind10 = 0;
  int kind11 = 0;
  int empty = 0;
  for (const DEVPINS& p : _pins) {
    if (p.kind == 1) control.push_back(p.pin);
    else if (p.kind == 4) data.push_back(p.pin);
    else if (p.kind == 10 && p.pin == 1) ++kind10;
    else if (p.kind == 11 && p.pin == 3) ++kind11;
    else if (p.kind == 0 && p.pin == 0x1F) ++empty;
    else ADD_FAILURE() << "unexpected pin entry {" << p.pin << ", " << p.kind << "}";
  }
  EXPECT_EQ(control, (std::vector<u32>{0xBB, 0xBD, 0x08, 0x06, 0x0C, 0xBC, 0x0F}));
  std::vector<u32> expected_data;
  for (u32 p = 0x20; p <= 0x27; ++p) expected_data.push_back(p);
  for (u32 p = 0x60; p <= 0x67; ++p) expected_data.push_back(p);
  EXPECT_EQ(data, expected_data);
  EXPECT_EQ(kind10, 2);
  EXPECT_EQ(kind11, 2);
  EXPECT_EQ(empty, 103);
}

TEST(DeviceRecords, SectorsAreTheFirstAndLastBlock) {
  const u32 block_words = 64 * 2112;
  EXPECT_EQ(_sects[0].first, 0u);
  EXPECT_EQ(_sects[0].last, 0x20FFFu);
  EXPECT_EQ(_sects[0].last - _sects[0].first + 1, block_words);
  EXPECT_EQ(_sects[1].first, 0x20FDF000u);
  EXPECT_EQ(_sects[1].last, 0x20FFFFFFu);
  EXPECT_EQ(_sects[1].first, 4095u * block_words);
  EXPECT_EQ(_sects[1].last - _sects[1].first + 1, block_words);
}

TEST(DeviceRecords, EngineParameters) {
  const StdNandParamsPins& p = alg_params;
  EXPECT_EQ(p.dev_blocks, 4096u);
  EXPECT_EQ(p.img_blocks, 4096u);
  EXPECT_EQ(p.pages_per_blk, 64u);
  EXPECT_EQ(p.blk_bad_max, 80u);
  EXPECT_EQ(p.main_words, 2048u);
  EXPECT_EQ(p.spare_words, 64u);
  EXPECT_EQ(p.ale_style, 3u);
  EXPECT_EQ(p.read_timeout, 300u);
  EXPECT_EQ(p.reset_timeout, 500u);
  EXPECT_EQ(p.pin_we, 0x06u);
  EXPECT_EQ(p.pin_oe, 0xBBu);
  EXPECT_EQ(p.pin_ale, 0xBCu);
  EXPECT_EQ(p.pin_cle, 0xBDu);
  EXPECT_EQ(p.pin_ce, 0x08u);
  EXPECT_EQ(p.pin_se, 0u);
  EXPECT_EQ(p.scheme_key, nullptr);
  EXPECT_EQ(p.blk_offset, 0u);
  EXPECT_EQ(p.option0 | p.sm_wait_states | p.option2 | p.option3, 0);
}

bool IsDigits(const std::string& s, std::size_t min, std::size_t max) {
  return s.size() >= min && s.size() <= max && s.find_first_not_of("0123456789") == std::string::npos;
}

std::vector<std::string> Split(const std::string& s, char c) {
  std::vector<std::string> parts;
  std::istringstream in(s);
  for (std::string part; std::getline(in, part, c);) parts.push_back(part);
  return parts;
}

// "Compiler=" NAME " " MAJOR.MINOR.PATCH
bool IsCompilerLine(const std::string& line) {
  if (line.rfind("Compiler=", 0) != 0) return false;
  const std::size_t space = line.rfind(' ');
  if (space == std::string::npos || space <= 9) return false;
  const auto version = Split(line.substr(space + 1), '.');
  if (version.size() != 3) return false;
  for (const std::string& v : version)
    if (!IsDigits(v, 1, 3)) return false;
  return true;
}

// "Builddate=" MONTH " " DAY " " YEAR " " HH:MM:SS, the month's full name, the day unpadded
bool IsBuildDateLine(const std::string& line) {
  if (line.rfind("Builddate=", 0) != 0) return false;
  const auto f = Split(line.substr(10), ' ');
  if (f.size() != 4) return false;
  static const std::vector<std::string> months = {"January", "February", "March",     "April",   "May",      "June",
                                                  "July",    "August",   "September", "October", "November", "December"};
  if (std::find(months.begin(), months.end(), f[0]) == months.end()) return false;
  if (!IsDigits(f[1], 1, 2) || f[1][0] == '0' || !IsDigits(f[2], 4, 4)) return false;
  const auto t = Split(f[3], ':');
  return t.size() == 3 && IsDigits(t[0], 2, 2) && IsDigits(t[1], 2, 2) && IsDigits(t[2], 2, 2);
}

bool AllZero(const char* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] != 0) return false;
  return true;
}

TEST(LoadModuleBlocks, ConfigurationBlock) {
  const LmConfiguration& c = lm_configuration;
  EXPECT_EQ(sizeof c, 4164u);
  EXPECT_EQ(c.magic, 0x2BAD4ADAu);
  EXPECT_EQ(c.text_capacity, 0x1000u);
  EXPECT_EQ(c.text_length, 270u);
  EXPECT_EQ(c.reserved_12[0] | c.reserved_12[1] | c.reserved_24[0] | c.reserved_24[1] | c.reserved_24[2], 0u);
  EXPECT_STREQ(c.name, "OSE load module");
  EXPECT_TRUE(AllZero(c.name + 15, sizeof c.name - 15));
  const std::string text(c.text, c.text_length);
  EXPECT_EQ(text,
            "OSE_LM_IDENTITY=7281905E\n"
            "OSE_LM_STACK_SIZES=64,128,256,512,0x400,0x800,0x1000,0x2000\n"
            "OSE_LM_SIGNAL_SIZES=8,16,32,64,128,0x100,0x400,0x1000\n"
            "OSE_LM_POOL_SIZE=0x8000\n"
            "OSE_LM_SUPERVISOR_MODE=YES\n"
            "OSE_LM_MAIN_NAME=7281905E\n"
            "OSE_LM_MAIN_STACK_SIZE=0x1000\n"
            "OSE_LM_MAIN_PRIORITY=20\n");
  EXPECT_TRUE(AllZero(c.text + c.text_length, sizeof c.text - c.text_length));
}

TEST(LoadModuleBlocks, IdentificationBlock) {
  const AlgoSignature& s = algo_signature;
  EXPECT_EQ(sizeof s, 1040u);
  EXPECT_STREQ(s.maker, "Morvanta Corporation Algorithm");
  EXPECT_TRUE(AllZero(s.maker + 30, sizeof s.maker - 30));

  const std::size_t length = strnlen(s.text, sizeof s.text);
  ASSERT_LT(length, sizeof s.text);
  EXPECT_TRUE(AllZero(s.text + length, sizeof s.text - length));
  const std::string text(s.text, length);
  EXPECT_NE(text.back(), '\n');  // the last line has no line feed

  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "OS=OSE 4.3.1");
  EXPECT_TRUE(IsCompilerLine(lines[1])) << lines[1];
  EXPECT_TRUE(IsBuildDateLine(lines[2])) << lines[2];
  EXPECT_EQ(lines[3], "Encryption=1");
  EXPECT_EQ(lines[4].rfind("Signature=", 0), 0u);
  EXPECT_EQ(lines[4].size(), 10u + 58u);
  EXPECT_EQ(lines[4].find_first_not_of("0123456789ABCDEF", 10), std::string::npos) << lines[4];
  // Fixed lines take 127 bytes; the rest is the tool chain and the build date.
  EXPECT_EQ(length, 127 + (lines[1].size() + 1) + (lines[2].size() - 32));
}

}  // namespace
