// The job file reader: every key into its field, the defaults, the FPGA names and one clear
// message (file, line, key) for each kind of job file that cannot be used.
#include "job_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The folder name carries the process id, so test processes running at once do not share files.
// Calls within one process return the same folder. Because create_directories accepts a folder
// that already exists, a test may call this again after another test has removed the folder or
// left it behind.
fs::path scratch_dir() {
  const fs::path dir = fs::temp_directory_path() / ("jobfile-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

// Replaces what an earlier test left at the path. Binary mode keeps the byte count exact, which
// the image size checks depend on, and the stream closes on return, so the file is complete before
// the reader opens it.
void write_file(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// What a job needs besides the table a test looks at: an operation and its scheme.
constexpr const char* kMinimalJob = "[job]\noperations = [\"idcheck\"]\n[special_features]\n\"Bad block handling type\" = 1\n";

// Turns the outcome of a load into text, so that a table of cases can compare it. "JOB.toml" is
// just the name the messages begin with; no such file is opened. An exception of another type is
// not caught here and fails the calling test.
std::string error_of(std::string_view text) {
  try {
    sim::load_job_text(text, "JOB.toml");
  } catch (const sim::JobFileError& e) {
    return e.what();
  }
  // Reached when the text loads without an error. No expected message begins like this, so a bad
  // job file that is accepted shows up as a mismatch.
  return "(no error)";
}

TEST(JobFile, FullFileFillsEveryField) {
  const fs::path dir = scratch_dir();
  // The file has to exist before the load, as a missing image is refused. 3000 bytes are one page
  // of 2048 and a second of 952. This passes because the job says layout = "main"; counted in
  // pages of 2048 + 64 = 2112 bytes, 3000 would not be a whole number.
  write_file(dir / "image.bin", std::string(3000, 'x'));  // main bytes only: two pages
  // Sockets 1 to 3 are inline tables under [sockets] and socket 4 has a header of its own; both
  // forms must end up in the same place. The numbers stay inside the [device] table: block 120 is
  // below 128, and byte 2111 is the last of a page of 2048 + 64 bytes.
  write_file(dir / "full.toml", R"(
[board]
type = 2
fpga = "streaming-2"

[device]
bus_width = 8
main_bytes = 2048
spare_bytes = 64
pages_per_block = 64
blocks = 128

[sockets]
1 = { bad_blocks = [12, 120], program_fail = [[100, 3], [101, 0]], program_no_stick = [[5, 6]] }
2 = { empty = true }
3 = { skip = true, erase_fail = [120, 7], stuck_busy = true, slow_busy = 20 }

[sockets.4]
read_bit_flips = [[1, 2, 2111, 0x81]]
id_words = [0x00EC, 0x00DA]
write_protect = true

[job]
image = { file = "image.bin", layout = "main" }
type = "read"
operations = ["idcheck", "blankcheck", "erase", "program", "verify", "read", "program-verify", "read-verify"]
byte_swap = true
work_space = 65536
host_memory = 2097152
read_socket = 2
stop_on_fail = true
blocks = 9

[special_features]
"Bad block handling type" = 1
"BB: max allowed" = 80
"QMP Partition 1 Start" = "0x10"
"Offset" = -1
)");
  // Loaded from disk and not as text, because the relative image path is to be resolved against
  // the folder of the job file.
  const sim::Job job = sim::load_job_file((dir / "full.toml").string());

  EXPECT_EQ(job.board.type, 2);
  EXPECT_EQ(job.board.fpga.kind, sim::FpgaKind::streaming);
  EXPECT_EQ(job.board.fpga.version, 0xF112);
  // The number after the dash in "streaming-2" becomes the revision, while the version 0xF112
  // follows from the name before it.
  EXPECT_EQ(job.board.fpga.revision, 2);

  const sim::NandGeometry& g = job.board.device;
  EXPECT_EQ(g.bus_width, 8u);
  EXPECT_EQ(g.main_bytes, 2048u);
  EXPECT_EQ(g.spare_bytes, 64u);
  EXPECT_EQ(g.pages_per_block, 64u);
  EXPECT_EQ(g.blocks, 128u);
  // The file gives no dies key, so this is the default of one die.
  EXPECT_EQ(g.dies, 1u);
  // The file names no record either. The reader finds it from the geometry, and a geometry that
  // matches no record is refused (see DeviceGeometryOfNoRecord).
  EXPECT_EQ(job.device_record, "x8-2048");

  // Host socket n is DUT 4 - n.
  const sim::SocketSetup& s1 = job.socket(3);
  // Lists are compared in the order they were written, and duplicates would count as well. Socket
  // 3 below lists its blocks as 120, 7 and must keep that order, so the reader may not sort them.
  EXPECT_EQ(s1.bad_blocks, (std::vector<u32>{12, 120}));
  EXPECT_EQ(s1.faults.program_fail, (std::vector<std::pair<u32, u32>>{{100, 3}, {101, 0}}));
  EXPECT_EQ(s1.faults.program_no_stick, (std::vector<std::pair<u32, u32>>{{5, 6}}));
  EXPECT_FALSE(s1.empty);
  EXPECT_FALSE(s1.skip);

  // Host socket 2 is DUT 4 - 2 = 2. Empty and skip are separate settings: an empty socket still
  // belongs to the job unless skip is set as well.
  EXPECT_TRUE(job.socket(2).empty);
  EXPECT_FALSE(job.socket(2).skip);

  const sim::SocketSetup& s3 = job.socket(1);
  EXPECT_TRUE(s3.skip);
  EXPECT_EQ(s3.faults.erase_fail, (std::vector<u32>{120, 7}));
  EXPECT_TRUE(s3.faults.stuck_busy);
  EXPECT_EQ(s3.faults.slow_busy_factor, 20u);

  const sim::SocketSetup& s4 = job.socket(0);
  ASSERT_EQ(s4.faults.read_bit_flips.size(), 1u);
  // The four numbers of one entry are block, page, byte and mask, in that order. They all differ
  // in [1, 2, 2111, 0x81], so two swapped fields would be noticed.
  EXPECT_EQ(s4.faults.read_bit_flips[0].block, 1u);
  EXPECT_EQ(s4.faults.read_bit_flips[0].page, 2u);
  EXPECT_EQ(s4.faults.read_bit_flips[0].byte, 2111u);
  EXPECT_EQ(s4.faults.read_bit_flips[0].mask, 0x81);
  EXPECT_EQ(s4.faults.id_words, (std::vector<u16>{0x00EC, 0x00DA}));
  EXPECT_TRUE(s4.faults.write_protect);
  EXPECT_TRUE(s4.bad_blocks.empty());

  // The image path is taken from the job file's folder, not the working folder.
  EXPECT_FALSE(job.image.random);
  EXPECT_EQ(fs::path(job.image.file), dir / "image.bin");
  EXPECT_EQ(job.image.layout, sim::ImageLayout::main);
  EXPECT_EQ(job.type, sim::JobType::read);
  EXPECT_EQ(job.operations, (std::vector<std::string>{"idcheck", "blankcheck", "erase", "program", "verify", "read",
                                                      "program-verify", "read-verify"}));
  EXPECT_TRUE(job.byte_swap);
  EXPECT_EQ(job.work_space, 65536u);
  EXPECT_EQ(job.host_memory, 2097152u);
  // read_socket keeps the host's number and read_dut() converts it. For socket 2 both are 2, so
  // this pair cannot show the conversion; the defaults test does, where the DUT is 3.
  EXPECT_EQ(job.read_socket, 2);
  EXPECT_EQ(job.read_dut(), 2);
  EXPECT_TRUE(job.stop_on_fail);
  EXPECT_EQ(job.blocks, 9u);

  ASSERT_EQ(job.special_features.size(), 4u);
  EXPECT_EQ(job.special_features.at("Bad block handling type"), sim::FeatureValue(u32{1}));
  EXPECT_EQ(job.special_features.at("BB: max allowed"), sim::FeatureValue(u32{80}));
  // A quoted number stays a string in the feature map, in the spelling of the file. It is not
  // turned into 16.
  EXPECT_EQ(job.special_features.at("QMP Partition 1 Start"), sim::FeatureValue(std::string("0x10")));
  // Integers are held as u32, so a negative one is kept as its two's complement pattern: -1
  // becomes 0xFFFFFFFF.
  EXPECT_EQ(job.special_features.at("Offset"), sim::FeatureValue(u32{0xFFFFFFFF}));

  fs::remove_all(dir);
}

TEST(JobFile, DefaultsWithoutBoardTable) {
  const sim::Job job = sim::load_job_text(R"(
[job]
image = { random = 7, blocks = 16 }
operations = ["erase"]
[special_features]
"Bad block handling type" = 0
)");
  // A Job that no file has touched. Comparing work_space and host_memory with it checks that the
  // reader leaves absent keys alone, without repeating the default numbers here.
  const sim::Job plain;
  EXPECT_EQ(job.board.type, 1);
  EXPECT_EQ(job.board.fpga.kind, sim::FpgaKind::accelerated);
  EXPECT_EQ(job.board.fpga.version, 0xF111);
  EXPECT_EQ(job.board.fpga.revision, 6);
  // This build's device in every socket, no bad blocks, no faults.
  EXPECT_EQ(job.board.device.bus_width, 16u);
  EXPECT_EQ(job.board.device.main_bytes, 4096u);
  EXPECT_EQ(job.board.device.spare_bytes, 128u);
  EXPECT_EQ(job.board.device.blocks, 4096u);
  // With no [device] table the record is still filled in, with the name of the default geometry.
  EXPECT_EQ(job.device_record, "x16-4096");
  for (int dut = 0; dut < 4; ++dut) {
    const sim::SocketSetup& s = job.socket(dut);
    EXPECT_FALSE(s.empty || s.skip) << dut;
    EXPECT_TRUE(s.bad_blocks.empty() && s.faults.program_fail.empty() && s.faults.erase_fail.empty()) << dut;
    EXPECT_FALSE(s.faults.stuck_busy || s.faults.write_protect) << dut;
    // The neutral value is 1, not 0, since this is a factor; the reader refuses slow_busy = 0.
    EXPECT_EQ(s.faults.slow_busy_factor, 1u) << dut;
  }
  // One bit for each DUT: with no socket skipped, the four low bits are set, which is 0x0F.
  EXPECT_EQ(job.participating_duts(), 0x0F);
  EXPECT_TRUE(job.image.random);
  EXPECT_EQ(job.image.seed, 7u);
  EXPECT_EQ(job.image.blocks, 16u);
  EXPECT_EQ(job.type, sim::JobType::program);
  EXPECT_FALSE(job.byte_swap);
  EXPECT_EQ(job.work_space, plain.work_space);
  EXPECT_EQ(job.host_memory, plain.host_memory);
  // 0 stands for "no read_socket key", as host sockets are numbered from 1. read_dut() then falls
  // back to host socket 1, which is DUT 4 - 1 = 3.
  EXPECT_EQ(job.read_socket, 0);
  EXPECT_EQ(job.read_dut(), 3);  // host socket 1
  EXPECT_FALSE(job.stop_on_fail);
  // An absent key leaves the optional without a value. It is not stored as 0, and a 0 written in
  // the file is refused.
  EXPECT_FALSE(job.blocks.has_value());
  EXPECT_EQ(job.special_features.size(), 1u);
}

TEST(JobFile, BoardTableWithoutFpgaKeepsTheDefaultFpga) {
  // The board table must come before kMinimalJob. That text ends inside [special_features], so a
  // bare key appended after it would be read as a special feature.
  const sim::Job job = sim::load_job_text(std::string("[board]\ntype = 0\n") + kMinimalJob);
  EXPECT_EQ(job.board.type, 0);
  EXPECT_EQ(job.board.fpga.kind, sim::FpgaKind::accelerated);
  EXPECT_EQ(job.board.fpga.revision, 6);
}

// One accepted FPGA name and the three values the reader must derive from it.
struct FpgaCase {
  const char* text;
  sim::FpgaKind kind;
  u16 version;
  u8 revision;
};

class JobFileFpga : public testing::TestWithParam<FpgaCase> {};

TEST_P(JobFileFpga, NameGivesKindVersionAndRevision) {
  const FpgaCase& c = GetParam();
  // The name goes between quotes in a [board] table, and kMinimalJob supplies the rest, so that
  // the load does not fail for lack of an operation or a scheme.
  const sim::Job job = sim::load_job_text(std::string("[board]\nfpga = \"") + c.text + "\"\n" + kMinimalJob);
  EXPECT_EQ(job.board.fpga.kind, c.kind);
  EXPECT_EQ(job.board.fpga.version, c.version);
  EXPECT_EQ(job.board.fpga.revision, c.revision);
}

// "standard" and "x16-tsop" take no suffix and give revision 0. The accelerated and streaming
// names end in their revision, and "accelerated-f110-3" also selects version 0xF110 where plain
// "accelerated-3" would be the 0xF111 form. "accelerated" without a revision is an error, tested
// below as BadFpga.
INSTANTIATE_TEST_SUITE_P(
    Names, JobFileFpga,
    testing::Values(FpgaCase{"standard", sim::FpgaKind::standard, 0x0008, 0},
                    FpgaCase{"x16-tsop", sim::FpgaKind::x16_tsop, 0xF019, 0},
                    FpgaCase{"accelerated-2", sim::FpgaKind::accelerated, 0xF111, 2},
                    FpgaCase{"accelerated-6", sim::FpgaKind::accelerated, 0xF111, 6},
                    FpgaCase{"accelerated-9", sim::FpgaKind::accelerated, 0xF111, 9},
                    FpgaCase{"accelerated-f110-3", sim::FpgaKind::accelerated, 0xF110, 3},
                    FpgaCase{"streaming-1", sim::FpgaKind::streaming, 0xF112, 1},
                    FpgaCase{"streaming-2", sim::FpgaKind::streaming, 0xF112, 2}),
    [](const testing::TestParamInfo<FpgaCase>& info) {
      // Test names in GoogleTest may not contain a dash, so "x16-tsop" becomes "x16_tsop". The
      // results must stay distinct within the suite, or registration fails.
      std::string name = info.param.text;
      for (char& c : name)
        if (c == '-') c = '_';
      return name;
    });

// A job file that cannot be used: the message names the file, the line and the key.
struct BadCase {
  // Becomes the last part of the test's name, so it must be unique in the table and made of
  // letters, digits or underscores.
  const char* name;
  const char* text;
  // Must be the beginning of the error, starting with "JOB.toml". The table may leave off the end
  // of a message, as the two TOML syntax cases do where the parser's own wording follows.
  const char* message;  // expected to appear in full
};

class JobFileBad : public testing::TestWithParam<BadCase> {};

TEST_P(JobFileBad, RaisesOneMessageWithFileLineAndKey) {
  // Position 0 demands a prefix, not just a match somewhere in the text. Many cases give no
  // operations and still expect another error, so faults in single keys must be raised before the
  // checks on the job as a whole; a change to that order breaks them.
  EXPECT_EQ(error_of(GetParam().text).find(GetParam().message), 0u) << error_of(GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JobFileBad,
    testing::Values(
        BadCase{"SyntaxError", "[job]\nbyte_swap = true\noperations = [\"erase\"\n",
                "JOB.toml:3: TOML syntax error: "},
        BadCase{"DuplicateKey", "[job]\nbyte_swap = true\nbyte_swap = false\n", "JOB.toml:3: TOML syntax error: "},
        BadCase{"UnknownTable", "[board]\ntype = 1\n\n[jobs]\nblocks = 3\n", "JOB.toml:4: key \"jobs\": unknown table"},
        BadCase{"UnknownTopLevelKey", "\nblocks = 3\n", "JOB.toml:2: key \"blocks\": unknown key"},
        BadCase{"UnknownKey", "[job]\nblocks = 3\nstop_on_fial = true\n",
                "JOB.toml:3: [job] key \"stop_on_fial\": unknown key"},
        BadCase{"UnknownSocketKey", "[sockets]\n2 = { bad_block = [3] }\n",
                "JOB.toml:2: [sockets.2] key \"bad_block\": unknown key"},
        BadCase{"UnknownImageKey", "[job]\nimage = { random = 1, blocks = 2, seed = 3 }\n",
                "JOB.toml:2: [job] key \"image.seed\": unknown key"},
        BadCase{"WrongTypeBool", "[job]\n\nbyte_swap = \"yes\"\n",
                "JOB.toml:3: [job] key \"byte_swap\": expected true or false, found a string"},
        BadCase{"WrongTypeInteger", "[job]\nwork_space = 1.5\n",
                "JOB.toml:2: [job] key \"work_space\": expected an integer of at least 0, found a floating-point"},
        BadCase{"WrongTypeFeature", "[special_features]\n\"Spare area\" = true\n",
                "JOB.toml:2: [special_features] key \"Spare area\": expected an integer or a string, found a boolean"},
        BadCase{"WrongTypeSocket", "[sockets]\n1 = 3\n",
                "JOB.toml:2: [sockets] key \"1\": expected a table, found an integer"},
        BadCase{"WrongTypeTable", "board = 1\n", "JOB.toml:1: key \"board\": expected a table, found an integer"},
        BadCase{"WrongTypePair", "[sockets]\n4 = { program_fail = [100, 3] }\n",
                "JOB.toml:2: [sockets.4] key \"program_fail\": expected [block, page] pairs, found an integer"},
        BadCase{"SocketZero", "[sockets]\n1 = {}\n0 = { empty = true }\n",
                "JOB.toml:3: [sockets] key \"0\": socket number outside 1 to 4"},
        BadCase{"SocketFive", "[sockets]\n\n\n\n\n\n\n\n\n\n\n5 = {}\n",
                "JOB.toml:12: [sockets] key \"5\": socket number outside 1 to 4"},
        BadCase{"SocketName", "[sockets]\nleft = {}\n",
                "JOB.toml:2: [sockets] key \"left\": not a socket number: sockets are numbered 1 to 4"},
        BadCase{"UnknownOperation", "[job]\noperations = [\"erase\",\n  \"prog\"]\n",
                "JOB.toml:3: [job] key \"operations\": unknown operation \"prog\""},
        BadCase{"BadFpga", "[board]\nfpga = \"accelerated\"\n",
                "JOB.toml:2: [board] key \"fpga\": unknown FPGA \"accelerated\""},
        BadCase{"BadFpgaRevision", "[board]\nfpga = \"streaming-x\"\n",
                "JOB.toml:2: [board] key \"fpga\": unknown FPGA \"streaming-x\""},
        BadCase{"BoardType", "[board]\ntype = 3\n",
                "JOB.toml:2: [board] key \"type\": 3 out of range: expected 1, 2 or 0"},
        BadCase{"JobType", "[job]\ntype = \"erase\"\n", "JOB.toml:2: [job] key \"type\": unknown job type \"erase\""},
        BadCase{"ReadSocketRange", "[job]\nread_socket = 5\n", "JOB.toml:2: [job] key \"read_socket\": 5 out of range"},
        BadCase{"ReadSocketSkipped", "[sockets]\n2 = { skip = true }\n[job]\nread_socket = 2\n",
                "JOB.toml:4: [job] key \"read_socket\": socket 2 is skipped"},
        BadCase{"BadBlockOutsideDevice", "[sockets]\n1 = { bad_blocks = [4096] }\n",
                "JOB.toml:2: [sockets.1] key \"bad_blocks\": block 4096 outside 0 to 4095"},
        BadCase{"BadBlockOfCutDevice", "[device]\nblocks = 256\n[sockets]\n1 = { erase_fail = [256] }\n",
                "JOB.toml:4: [sockets.1] key \"erase_fail\": block 256 outside 0 to 255"},
        BadCase{"FaultPageOutsideBlock", "[sockets]\n3 = { program_fail = [[1, 64]] }\n",
                "JOB.toml:2: [sockets.3] key \"program_fail\": page 64 outside 0 to 63"},
        BadCase{"BitFlipShape", "[sockets]\n3 = { read_bit_flips = [[1, 2, 3]] }\n",
                "JOB.toml:2: [sockets.3] key \"read_bit_flips\": expected [block, page, byte, mask] lists, found 3"},
        BadCase{"BitFlipMask", "[sockets]\n3 = { read_bit_flips = [[1, 2, 3, 256]] }\n",
                "JOB.toml:2: [sockets.3] key \"read_bit_flips\": mask 256 outside 0 to 255"},
        BadCase{"IdWord", "[sockets]\n3 = { id_words = [0x10000] }\n",
                "JOB.toml:2: [sockets.3] key \"id_words\": ID word 65536 outside 0 to 65535"},
        BadCase{"SlowBusyZero", "[sockets]\n3 = { slow_busy = 0 }\n",
                "JOB.toml:2: [sockets.3] key \"slow_busy\": 0 out of range"},
        BadCase{"ImageMissingBlocks", "[job]\nimage = { random = 1 }\n",
                "JOB.toml:2: [job] key \"image\": a generated image needs blocks = N"},
        BadCase{"ImageFileMissing", "[job]\nimage = \"no-such-image.bin\"\n",
                "JOB.toml:2: [job] key \"image\": image file \"no-such-image.bin\" not found"},
        BadCase{"DeviceBusWidth", "[device]\nbus_width = 12\n",
                "JOB.toml:2: [device] key \"bus_width\": expected 8 or 16"},
        BadCase{"DeviceDies", "[device]\nblocks = 128\ndies = 2\n",
                "JOB.toml:1: [device] no device record has this geometry (16-bit, 4096 + 128 bytes a page, 64 pages, "
                "128 blocks, 2 dies): the records are x16-4096, x16-4096-256, x16-4096-512, x8-512, x8-2048, x16-512, "
                "x16-2048, x8-512-1024, x8-512-1100, x8-2048-128p, x8-4096-224, x16-4096-224, x8-2048-2048, x8-2048-1024, x16-4096-128p, x16-2048-128p"},
        BadCase{"DeviceGeometryOfNoRecord", "[device]\nblocks = 64\n",
                "JOB.toml:1: [device] no device record has this geometry (16-bit, 4096 + 128 bytes a page, 64 pages, "
                "64 blocks)"},
        BadCase{"DeviceRecordUnknown", "[device]\nrecord = \"x8-4096\"\n",
                "JOB.toml:2: [device] key \"record\": unknown device record \"x8-4096\": the records are x16-4096"},
        BadCase{"DeviceKeyDiffersFromRecord", "[device]\nrecord = \"x8-512\"\nblocks = 256\n",
                "JOB.toml:3: [device] key \"blocks\": 256 differs from device record \"x8-512\" (8-bit, 512 + 16 "
                "bytes a page, 32 pages a block, 128 blocks)"},
        BadCase{"FaultOutsideRecordDevice", "[device]\nrecord = \"x8-512\"\n[sockets]\n1 = { bad_blocks = [128] }\n",
                "JOB.toml:4: [sockets.1] key \"bad_blocks\": block 128 outside 0 to 127"},
        BadCase{"SocketNamedTwice", "[sockets]\n1 = {}\n01 = { empty = true }\n",
                "JOB.toml:2: [sockets] key \"1\": socket 1 is named twice (\"01\" and \"1\")"},
        BadCase{"ImageBlocksAboveDevice", "[job]\nimage = { random = 1, blocks = 4294967295 }\n",
                "JOB.toml:2: [job] key \"image.blocks\": 4294967295 out of range: expected an integer from 1 to 4096"},
        BadCase{"ImageBlocksAboveCutDevice", "[device]\nblocks = 256\n[job]\nimage = { random = 1, blocks = 257 }\n",
                "JOB.toml:4: [job] key \"image.blocks\": 257 out of range: expected an integer from 1 to 256"},
        BadCase{"ImageBlocksZero", "[job]\nimage = { random = 1, blocks = 0 }\n",
                "JOB.toml:2: [job] key \"image.blocks\": 0 out of range: expected an integer from 1 to 4096"},
        BadCase{"JobBlocksAboveDevice", "[job]\nblocks = 4097\n",
                "JOB.toml:2: [job] key \"blocks\": 4097 out of range: expected an integer from 1 to 4096"},
        BadCase{"JobBlocksZero", "[job]\nblocks = 0\n",
                "JOB.toml:2: [job] key \"blocks\": 0 out of range: expected an integer from 1 to 4096"},
        BadCase{"ImageLayoutUnknown", "[job]\nimage = { file = \"a.bin\", layout = \"oob\" }\n",
                "JOB.toml:2: [job] key \"image.layout\": unknown layout \"oob\": expected page or main"},
        BadCase{"ImageLayoutOfRandom", "[job]\nimage = { random = 1, blocks = 2, layout = \"main\" }\n",
                "JOB.toml:2: [job] key \"image\": layout and pad apply to an image file"},
        BadCase{"ImageFileAndRandom", "[job]\nimage = { file = \"a.bin\", random = 1 }\n",
                "JOB.toml:2: [job] key \"image\": an image is a file or generated, not both"},
        BadCase{"ImageFolder", "[job]\nimage = \"/tmp\"\n", "JOB.toml:2: [job] key \"image\": image file \"/tmp\" is a folder"},
        BadCase{"ImageDevice", "[job]\nimage = { file = \"/dev/null\" }\n",
                "JOB.toml:2: [job] key \"image.file\": image file \"/dev/null\" is not a regular file (a device or "
                "other special file)"},
        BadCase{"NoOperations", "", "JOB.toml: [job] key \"operations\": the job names no operation"},
        BadCase{"EmptyOperations", "[job]\n\noperations = []\n",
                "JOB.toml:1: [job] key \"operations\": the job names no operation"},
        BadCase{"EverySocketSkipped",
                "[sockets]\n1 = { skip = true }\n2 = { skip = true }\n3 = { skip = true }\n4 = { skip = true }\n"
                "[job]\noperations = [\"erase\"]\n",
                "JOB.toml:1: [sockets] every socket is skipped"},
        BadCase{"ProgramWithoutImage", "[job]\noperations = [\"erase\", \"program\"]\n",
                "JOB.toml:1: [job] key \"image\": the operations cover the image's blocks: give an image or [job] "
                "blocks"},
        BadCase{"SchemeMissing", "[job]\noperations = [\"erase\"]\n",
                "JOB.toml: [special_features] key \"Bad block handling type\": missing: the job names its bad-block "
                "scheme"},
        BadCase{"SchemeAsText", "[job]\noperations = [\"erase\"]\n[special_features]\n\"Bad block handling type\" = \"one\"\n",
                "JOB.toml:4: [special_features] key \"Bad block handling type\": expected a number, found the string "
                "\"one\""},
        BadCase{"MaxAllowedAsText", "[special_features]\n\"BB: max allowed\" = \"eighty\"\n",
                "JOB.toml:2: [special_features] key \"BB: max allowed\": expected a number, found the string "
                "\"eighty\""}),
    [](const testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

TEST(JobFile, MissingFileNamesTheFile) {
  // scratch_dir() creates the folder, so the file itself is the one thing missing from the path.
  const std::string path = (scratch_dir() / "absent.toml").string();
  try {
    sim::load_job_file(path);
    // Reached when the load raises nothing. FAIL records a fatal failure and returns from the
    // test, so code after the try block does not run in that case.
    FAIL() << "no error";
  } catch (const sim::JobFileError& e) {
    // Nothing was parsed, so the message has no line number. The whole text is compared, including
    // the system's wording for a file that does not exist.
    EXPECT_EQ(std::string(e.what()), path + ": cannot read the job file: No such file or directory");
  }
}

TEST(JobFile, FileErrorsNameThePathAsGiven) {
  const fs::path dir = scratch_dir();
  write_file(dir / "bad.toml", "[job]\n\n\noperations = [\"burn\"]\n");
  try {
    sim::load_job_file((dir / "bad.toml").string());
    FAIL() << "no error";
  } catch (const sim::JobFileError& e) {
    EXPECT_EQ(std::string(e.what()).rfind((dir / "bad.toml").string() + ":4: [job] key \"operations\": ", 0), 0u)
        << e.what();
  }
  fs::remove_all(dir);
}

// An image file on a small device (x8-512: 528-byte pages, 32 pages, 128 blocks): taken or
// refused by its size, its layout and padding.
struct ImageFileCase {
  const char* name;
  u64 size;
  // Pasted unchanged after "image = ", so the value brings its own TOML quotes or braces.
  const char* image;    // the [job] image value, the file being "image.bin"
  // Holds what follows "JOB.toml:4: [job] key ", with DIR in place of the scratch folder, whose
  // name is not known until the test runs.
  const char* message;  // empty: the job is taken
};

class JobFileImage : public testing::TestWithParam<ImageFileCase> {};

TEST_P(JobFileImage, SizeLayoutAndPadding) {
  const ImageFileCase& c = GetParam();
  const fs::path dir = scratch_dir();
  // The cases differ in the size of the file and in the image value; the fill byte is the same
  // throughout.
  write_file(dir / "image.bin", std::string(c.size, '\x5A'));
  const std::string text = std::string("[device]\nrecord = \"x8-512\"\n[job]\nimage = ") + c.image +
                           "\noperations = [\"program\"]\n[special_features]\n\"Bad block handling type\" = 1\n";
  // Stays empty when the job is taken, so the one comparison below serves accepted and refused
  // cases alike.
  std::string error;
  try {
    // Text has no folder of its own, so the third argument says where "image.bin" is looked up.
    const sim::Job job = sim::load_job_text(text, "JOB.toml", dir);
    EXPECT_EQ(fs::path(job.image.file), dir / "image.bin");
  } catch (const sim::JobFileError& e) {
    error = e.what();
  }
  // A case without a message expects an empty string, with no prefix, to match the untouched
  // error.
  std::string expected = *c.message == '\0' ? "" : std::string("JOB.toml:4: [job] key ") + c.message;
  // Replaces the first DIR only, so a message may hold it once. For an accepted case the string is
  // empty, nothing is found and it stays empty.
  if (const auto at = expected.find("DIR"); at != std::string::npos) expected.replace(at, 3, dir.string());
  // The full message must match here, unlike the prefix check of JobFileBad, so byte and block
  // counts are checked to the end.
  EXPECT_EQ(error, expected);
  fs::remove_all(dir);
}

// 512 main bytes + 16 spare bytes, as in the x8-512 record. The expected messages contain sizes
// worked out from this, so the two must change together.
constexpr u64 kPage = 528;
constexpr u64 kBlock = 32 * kPage;
// The device holds 128 * 32 * 528 = 2162688 bytes. One page more makes 2163216, which reaches into
// a 129th block and is refused. With layout "main" a page counts 512 bytes and needs no pad: 700
// bytes are 512 + 188, two pages, and are taken. The key in the message follows the way the image
// was written: "image" for a plain string, "image.file" for a table.
INSTANTIATE_TEST_SUITE_P(
    Cases, JobFileImage,
    testing::Values(
        ImageFileCase{"WholePages", 3 * kPage, "\"image.bin\"", ""},
        ImageFileCase{"WholeDevice", 128 * kBlock, "\"image.bin\"", ""},
        ImageFileCase{"LargerThanDevice", 128 * kBlock + kPage, "\"image.bin\"",
                      "\"image\": image file \"DIR/image.bin\" of 2163216 bytes needs 129 blocks: larger than the "
                      "device (128 blocks)"},
        ImageFileCase{"NotWholePages", 3 * kPage + 1, "\"image.bin\"",
                      "\"image\": image file \"DIR/image.bin\" holds 1585 bytes, not a whole number of 528-byte pages "
                      "(main and spare bytes): give pad = true to fill the last page with 0xFF, or layout = \"main\" "
                      "for a file of main bytes only"},
        ImageFileCase{"NotWholePagesPadded", 3 * kPage + 1, "{ file = \"image.bin\", pad = true }", ""},
        ImageFileCase{"MainBytesNotWholePages", 700, "{ file = \"image.bin\", layout = \"main\" }", ""},
        ImageFileCase{"MainBytesOfTheWholeDevice", 128 * 32 * 512, "{ file = \"image.bin\", layout = \"main\" }", ""},
        ImageFileCase{"MainBytesLargerThanDevice", 128 * 32 * 512 + 1, "{ file = \"image.bin\", layout = \"main\" }",
                      "\"image.file\": image file \"DIR/image.bin\" of 2097153 bytes needs 129 blocks: larger than "
                      "the device (128 blocks)"},
        ImageFileCase{"Empty", 0, "\"image.bin\"", "\"image\": image file \"DIR/image.bin\" is empty"}),
    [](const testing::TestParamInfo<ImageFileCase>& info) { return std::string(info.param.name); });

// The scheme a job names must be registered when the reader is told the registry.
TEST(JobFile, SchemeMustBeRegisteredWhenTheRegistryIsGiven) {
  const std::string text = "[job]\noperations = [\"erase\"]\n[special_features]\n\"Bad block handling type\" = \"0x3C\"\n";
  // The identifiers taken as registered. "0x3C" is 60, so the string must be read as a number for
  // this check, although the feature map keeps it as written.
  const sim::JobFileContext registry{{0, 1, 60}};
  EXPECT_EQ(sim::load_job_text(text, "JOB.toml", {}, registry).special_features.at("Bad block handling type"),
            sim::FeatureValue(std::string("0x3C")));
  // The same job against a list without 60, so the registry is the only difference between the two
  // loads. Loads that pass no context, as in the tests above, are not held to a list.
  const sim::JobFileContext other{{0, 1}};
  try {
    sim::load_job_text(text, "JOB.toml", {}, other);
    FAIL() << "no error";
  } catch (const sim::JobFileError& e) {
    // The identifier appears in decimal, 60, although the file spells it in hexadecimal.
    EXPECT_EQ(std::string(e.what()), "JOB.toml:4: [special_features] key \"Bad block handling type\": no registered "
                                     "scheme has the identifier 60 (nandjob schemes lists them)");
  }
}

// "-" reads the job from standard input; its image paths are the working folder's.
TEST(JobFile, DashReadsStandardInput) {
  // The image is missing on purpose: the resulting error shows both the name used for standard
  // input and the path the image was looked up by. The job has no scheme either, but the image
  // error is raised first.
  std::istringstream in(std::string("[job]\nimage = \"no-such.bin\"\n") + "operations = [\"erase\"]\n");
  // Makes std::cin read from the string and keeps its own buffer for later.
  std::streambuf* saved = std::cin.rdbuf(in.rdbuf());
  std::string error;
  try {
    sim::load_job_file("-");
  } catch (const sim::JobFileError& e) {
    error = e.what();
  }
  // Must happen before the test returns: the string stream is destroyed then, and std::cin would
  // be left pointing at its buffer. Setting the buffer also clears the end-of-file state the load
  // may have left.
  std::cin.rdbuf(saved);
  // The image name stands without a folder in front of it, so it was taken relative to the working
  // folder.
  EXPECT_EQ(error, "<stdin>:2: [job] key \"image\": image file \"no-such.bin\" not found");
}

// The job files shipped in examples/ are read as they stand.
TEST(JobFile, ExamplesLoad) {
  // NAND_SOURCE_DIR is a string literal joined to the path at compile time, so the test does not
  // depend on the folder it is started from.
  const sim::Job def = sim::load_job_file(NAND_SOURCE_DIR "/examples/default.toml");
  EXPECT_EQ(def.participating_duts(), 0x0F);
  int with_bad_blocks = 0;
  // Adds 1 for each socket with a bad-block list that is not empty. It counts sockets, not blocks,
  // so the example may change its block numbers but not how many sockets have some.
  for (int dut = 0; dut < 4; ++dut) with_bad_blocks += !def.socket(dut).bad_blocks.empty();
  EXPECT_EQ(with_bad_blocks, 2);
  EXPECT_EQ(def.special_features.at("Bad block handling type"), sim::FeatureValue(u32{1}));
  EXPECT_EQ(def.operations, (std::vector<std::string>{"idcheck", "blankcheck", "erase", "program", "verify", "read"}));
  EXPECT_TRUE(def.image.random);

  const sim::Job faults = sim::load_job_file(NAND_SOURCE_DIR "/examples/faults.toml");
  bool program_fault = false;
  // One socket with a program fault is enough; which socket and which page is left to the example.
  for (int dut = 0; dut < 4; ++dut) program_fault = program_fault || !faults.socket(dut).faults.program_fail.empty();
  EXPECT_TRUE(program_fault);

  const sim::Job small = sim::load_job_file(NAND_SOURCE_DIR "/examples/small-device.toml");
  EXPECT_EQ(small.device_record, "x8-2048");
  // Every job file there is one a user can run.
  for (const auto& e : fs::directory_iterator(NAND_SOURCE_DIR "/examples")) {
    // Other files in the folder, such as images, are passed over. A new .toml file is picked up
    // without a change here.
    if (e.path().extension() != ".toml") continue;
    EXPECT_NO_THROW(sim::load_job_file(e.path().string())) << e.path();
  }
}

TEST(JobFile, OperationNamesAreTheEightOfAJob) {
  std::vector<std::string> names;
  for (std::string_view n : sim::job_operation_names()) names.emplace_back(n);
  // Compares whole vectors, so a changed order fails as well as an added or missing name.
  EXPECT_EQ(names, (std::vector<std::string>{"idcheck", "blankcheck", "erase", "program", "verify", "read",
                                             "program-verify", "read-verify"}));
}

}  // namespace
