// The job runner's command line: a job it cannot use ends with exit status 2, one message
// naming the file, the line and the key, and nothing written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "DevRecords.h"
#include "device_catalog.h"
#include "job_run.h"
#include "runner.h"

namespace fs = std::filesystem;

// The device file's own two records, linked in from elsewhere. The catalog test takes them as its
// reference values and works on copies, so later tests in this process still see them unchanged.
extern DEVPARMS _parms;
extern StdNandParamsPins alg_params;

namespace {

// What one call of nandjob_main leaves behind: its return value and the two streams, kept apart so
// that a test can tell a message from regular output.
struct Result {
  int status;
  std::string out;
  std::string err;
};

// Calls nandjob_main in this process, with string streams in place of the terminal. The arguments
// are taken by value because the program name is put in front of them and argv points into their
// buffers.
Result run_nandjob(std::vector<std::string> args) {
  args.insert(args.begin(), "nandjob");
  std::vector<char*> argv;
  // The pointers are collected only after the insert. Inserting later would move the strings and
  // leave argv pointing at old storage.
  for (std::string& a : args) argv.push_back(a.data());
  // The null closes argv as it does for a real main and is not counted: {"run", job} gives an argc
  // of 3 and four pointers.
  argv.push_back(nullptr);
  std::ostringstream out;
  std::ostringstream err;
  const int status = nandjob_main(static_cast<int>(args.size()), argv.data(), out, err);
  return {status, out.str(), err.str()};
}

class Runner : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run side by side out of each other's folder. Tests
    // within one process share the path, so TearDown must empty it before the next one starts.
    dir_ = fs::temp_directory_path() / ("nandjob-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes the text to job.toml and returns its path. The stream is a temporary, closed at the end
  // of its statement, so the file is complete before nandjob opens it. A second call in the same
  // test replaces the first job.
  std::string write_job(std::string_view text) {
    const fs::path path = dir_ / "job.toml";
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }

  fs::path dir_;
};

struct BadJob {
  const char* name;
  const char* text;
  // Starts with ":<line>:", since the test joins it directly to the path, and has no newline,
  // which the test adds.
  const char* message;  // after "nandjob: <path>"
};

class RunnerBadJob : public Runner, public testing::WithParamInterface<BadJob> {};

// Standard error is compared whole, so a second message would fail the row as surely as a wrong
// one. Two rows have no "read" among their operations although --read is given: they also show
// that the job file's own error is reported first.
TEST_P(RunnerBadJob, ExitsTwoWithOneMessageAndWritesNothing) {
  const std::string job = write_job(GetParam().text);
  const fs::path dump = dir_ / "dump";
  const fs::path read = dir_ / "read.bin";
  const Result r = run_nandjob({"run", job, "--dump", dump.string(), "--read", read.string()});
  EXPECT_EQ(r.status, NANDJOB_CANNOT_RUN);
  EXPECT_EQ(r.err, "nandjob: " + job + GetParam().message + "\n");
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(fs::exists(dump));
  EXPECT_FALSE(fs::exists(read));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunnerBadJob,
    testing::Values(
        BadJob{"Syntax", "[job]\noperations = [\"read\"\n", ":2: TOML syntax error: "
                                                            "Error while parsing array: encountered end-of-file"},
        BadJob{"UnknownKey", "[job]\noperations = [\"read\"]\nread_sokcet = 1\n",
               ":3: [job] key \"read_sokcet\": unknown key"},
        BadJob{"WrongType", "[job]\noperations = [\"read\"]\nstop_on_fail = 1\n",
               ":3: [job] key \"stop_on_fail\": expected true or false, found an integer"},
        BadJob{"SocketFive", "[sockets]\n5 = {}\n[job]\noperations = [\"read\"]\n",
               ":2: [sockets] key \"5\": socket number outside 1 to 4"},
        BadJob{"UnknownOperation", "[job]\noperations = [\"read\", \"burn\"]\n",
               ":2: [job] key \"operations\": unknown operation \"burn\": expected idcheck, blankcheck, erase, "
               "program, verify, read, program-verify, read-verify"},
        BadJob{"BadFpga", "[board]\nfpga = \"turbo\"\n[job]\noperations = [\"read\"]\n",
               ":2: [board] key \"fpga\": unknown FPGA \"turbo\": expected standard, x16-tsop, accelerated-N, "
               "accelerated-f110-N or streaming-N"},
        BadJob{"ImageLargerThanDevice", "[job]\nimage = { random = 1, blocks = 5000 }\noperations = [\"program\"]\n",
               ":2: [job] key \"image.blocks\": 5000 out of range: expected an integer from 1 to 4096"},
        BadJob{"DeviceOfNoRecord", "[device]\nblocks = 64\n[job]\noperations = [\"erase\"]\n",
               ":1: [device] no device record has this geometry (16-bit, 4096 + 128 bytes a page, 64 pages, 64 "
               "blocks): the records are x16-4096, x16-4096-256, x16-4096-512, x8-512, x8-2048, x16-512, x16-2048, "
               "x8-512-1024, x8-512-1100, x8-2048-128p, x8-4096-224, x16-4096-224, x8-2048-2048, x8-2048-1024, x16-4096-128p, x16-2048-128p (nandjob devices lists their "
               "geometry)"},
        BadJob{"SchemeNotRegistered",
               "[job]\noperations = [\"read\"]\nblocks = 1\n[special_features]\n\"Bad block handling type\" = 255\n",
               ":5: [special_features] key \"Bad block handling type\": no registered scheme has the identifier 255 "
               "(nandjob schemes lists them)"}),
    [](const testing::TestParamInfo<BadJob>& info) { return std::string(info.param.name); });

// The dump folder must not appear either: the job file is read before any output is prepared.
TEST_F(Runner, MissingJobFileExitsTwoAndWritesNothing) {
  const fs::path dump = dir_ / "dump";
  const std::string job = (dir_ / "absent.toml").string();
  const Result r = run_nandjob({"run", job, "--dump", dump.string()});
  EXPECT_EQ(r.status, NANDJOB_CANNOT_RUN);
  EXPECT_EQ(r.err, "nandjob: " + job + ": cannot read the job file: No such file or directory\n");
  EXPECT_FALSE(fs::exists(dump));
}

// Input without end, and a table header deep enough to overflow the TOML parser's stack,
// are refused with a message before anything is parsed.
TEST_F(Runner, EndlessOrDeepJobFilesAreRefusedBeforeParsing) {
  // This device never reports an end of file, so the reader has to stop by its own limit. One that
  // read to the end first would never return.
  Result r = run_nandjob({"run", "/dev/zero"});
  EXPECT_EQ(r.status, NANDJOB_CANNOT_RUN);
  EXPECT_EQ(r.err, "nandjob: /dev/zero: cannot read the job file: it holds more than 1048576 bytes, and a job file is a "
                   "few hundred\n");
  // One part here and 49,999 from the loop make 50,000 parts in about 100,000 bytes. That is far
  // below the size limit, so it is the limit on parts that must refuse the file.
  std::string header = "[a";
  for (int i = 1; i < 50000; ++i) header += ".a";
  const std::string job = write_job(header + "]\n");
  r = run_nandjob({"run", job});
  EXPECT_EQ(r.status, NANDJOB_CANNOT_RUN);
  EXPECT_EQ(r.err, "nandjob: " + job + ":1: a key or table header of more than 32 dotted parts: not a job file\n");
}

TEST_F(Runner, ReadFileWithoutReadOperationIsRefusedBeforeTheJob) {
  // The job is usable in itself; only its combination with --read is refused, because "erase"
  // alone gives nothing to read back. The absent dump shows that the job did not run first.
  const std::string job = write_job(
      "[special_features]\n\"Bad block handling type\" = 1\n[job]\nimage = { random = 1, blocks = 1 }\n"
      "operations = [\"erase\"]\n");
  const fs::path read = dir_ / "read.bin";
  const fs::path dump = dir_ / "dump";
  const Result r = run_nandjob({"run", job, "--read", read.string(), "--dump", dump.string()});
  EXPECT_EQ(r.status, NANDJOB_CANNOT_RUN);
  EXPECT_NE(r.err.find("--read needs a job whose operations include \"read\""), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(read));
  EXPECT_FALSE(fs::exists(dump));
}

TEST_F(Runner, CommandLineErrorsExitTwo) {
  EXPECT_EQ(run_nandjob({}).status, NANDJOB_CANNOT_RUN);
  EXPECT_EQ(run_nandjob({"burn"}).status, NANDJOB_CANNOT_RUN);
  EXPECT_EQ(run_nandjob({"run"}).status, NANDJOB_CANNOT_RUN);
  EXPECT_EQ(run_nandjob({"run", write_job(""), "--bogus"}).status, NANDJOB_CANNOT_RUN);
  // Asking for help is a success, and its text belongs on standard output.
  const Result help = run_nandjob({"--help"});
  EXPECT_EQ(help.status, NANDJOB_PASSED);
  EXPECT_NE(help.out.find("run"), std::string::npos);
  EXPECT_NE(help.out.find("schemes"), std::string::npos);
}

TEST_F(Runner, CommandLineNamesWhatItKnows) {
  const Result version = run_nandjob({"--version"});
  EXPECT_EQ(version.status, NANDJOB_PASSED);
  EXPECT_EQ(version.out, "nandjob 1.0\n");
  const Result unknown = run_nandjob({"burn", "job.toml"});
  EXPECT_EQ(unknown.status, NANDJOB_CANNOT_RUN);
  EXPECT_EQ(unknown.err, "nandjob: unknown command \"burn\": expected run, schemes or devices (nandjob --help)\n");
  const Result devices = run_nandjob({"devices"});
  EXPECT_EQ(devices.status, NANDJOB_PASSED);
  // Searching backwards from position 0 can match only at the very start, so this build's device
  // must be the first line. A word is two bytes on a 16-bit device: 4096 + 128 bytes are 2048 + 64
  // words. On the 8-bit records below, both pairs are equal.
  EXPECT_EQ(devices.out.rfind("x16-4096       16-bit, 4096 + 128 bytes a page, 64 pages a block, 4096 blocks (2048 + 64 "
                              "words), bad-block mark at spare byte 0, this build's device (the default)\n",
                              0),
            0u)
      << devices.out;
  // Small pages carry their factory mark in spare byte 5, larger ones in byte 0.
  EXPECT_NE(devices.out.find("\nx8-512         8-bit, 512 + 16 bytes a page, 32 pages a block, 128 blocks (512 + 16 "
                             "words), bad-block mark at spare byte 5\n"),
            std::string::npos)
      << devices.out;
  // The leading newline ties the match to the start of a line, and the padding after the name
  // keeps longer names such as x8-2048-128p from matching.
  EXPECT_NE(devices.out.find("\nx8-2048        8-bit, 2048 + 64 bytes a page, 64 pages a block, 128 blocks (2048 + 64 "
                             "words), bad-block mark at spare byte 0\n"),
            std::string::npos)
      << devices.out;
}

// Applying this build's entry of the catalog leaves the device file's records as they are.
TEST(DeviceCatalog, BuildEntryIsTheDeviceFile) {
  DEVPARMS parms = _parms;
  StdNandParamsPins params = alg_params;
  // Other values in every field the catalog writes: each must come back.
  parms.data_width = 8;
  parms.dev_size = 1;
  parms.read_options = 7;
  parms.bb_mark_override = 0;
  // Clears the whole record, so the values compared below can only have come from apply.
  params = {};
  sim::build_device_record().apply(parms, params);
  EXPECT_EQ(parms.data_width, _parms.data_width);
  EXPECT_EQ(parms.dev_size, _parms.dev_size);
  EXPECT_EQ(parms.read_options, _parms.read_options);
  EXPECT_EQ(parms.bb_mark_override, _parms.bb_mark_override);
  EXPECT_EQ(params.dev_blocks, alg_params.dev_blocks);
  EXPECT_EQ(params.img_blocks, alg_params.img_blocks);
  EXPECT_EQ(params.pages_per_blk, alg_params.pages_per_blk);
  EXPECT_EQ(params.main_words, alg_params.main_words);
  EXPECT_EQ(params.spare_words, alg_params.spare_words);
  EXPECT_EQ(params.ale_style, alg_params.ale_style);
  // A default-constructed geometry has to be the same device, or a job without a [device] table
  // would not match this build's record.
  EXPECT_TRUE(sim::build_device_record().describes(sim::NandGeometry{}));
}

// However far the engine gets, every socket has its result line and the job its device time.
TEST_F(Runner, JobPrintsOneLinePerSocketAndTheDeviceTime) {
  // Socket 3 is skipped on purpose, to show that it still gets a result line.
  const std::string job = write_job(R"(
[sockets]
3 = { skip = true }
[job]
image = { random = 1, blocks = 2 }
operations = ["idcheck"]
[special_features]
"Bad block handling type" = 1
)");
  const Result r = run_nandjob({"run", job});
  for (int socket = 1; socket <= 4; ++socket)
    EXPECT_NE(r.out.find("socket " + std::to_string(socket) + ": "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("socket 3: skipped\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("simulated device time: "), std::string::npos) << r.out;
  // An algorithm error names its code, file and line.
  if (r.status == NANDJOB_CANNOT_RUN) {
    // The status is left open, but if the job could not run, the message must come from the
    // algorithm and not from a refused job file.
    EXPECT_NE(r.err.find("algorithm error during "), std::string::npos) << r.err;
  }
}

// --dump writes one file per populated socket, named by the host's socket number; an
// empty socket has no device and so no file. A file holds whole blocks.
TEST_F(Runner, DumpWritesTheFilesOfThePopulatedSockets) {
  const std::string job = write_job(R"(
[device]
record = "x8-512"
[sockets]
2 = { empty = true }
[job]
image = { random = 3, blocks = 2 }
operations = ["idcheck"]
[special_features]
"Bad block handling type" = 1
)");
  // Neither of these two folders exists yet, so the runner has to create the whole path.
  const fs::path dump = dir_ / "out" / "dump";
  const Result r = run_nandjob({"run", job, "--dump", dump.string()});
  EXPECT_NE(r.status, NANDJOB_STOPPED);
  for (int socket : {1, 3, 4}) {
    const fs::path file = dump / ("socket" + std::to_string(socket) + ".bin");
    // Fatal, because file_size throws on a missing file.
    ASSERT_TRUE(fs::exists(file)) << file << "\n" << r.out << r.err;
    // One block of this record is 32 pages of 528 bytes, 16,896 bytes in all.
    EXPECT_EQ(fs::file_size(file) % (32 * (512 + 16)), 0u) << file;
  }
  EXPECT_FALSE(fs::exists(dump / "socket2.bin"));
}

struct FailCase {
  const char* name;
  sim::SocketFail fail;
  const char* text;
};

class RunnerFailText : public testing::TestWithParam<FailCase> {};

// Calls the formatter directly, so these rows need no job and no scratch folder.
TEST_P(RunnerFailText, NamesOperationBlockAndPage) {
  EXPECT_EQ(socket_fail_text(GetParam().fail), GetParam().text);
}

using AT = AlgorithmTypes;
// For array operations the address holds the block above bit 12 and the page below it: 100 << 12 |
// 3 is 409603, printed as block 100 page 3. Id and bad-block checks print the address as it
// stands, so 0x1234 is not split into block 1 and page 564. Values are padded to four hex digits.
// The second member of each initialiser does not show in the text.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunnerFailText,
    testing::Values(
        FailCase{"Program", {AT::DEV_OP_PROGRAM, 0x4, 100u << 12 | 3, 1}, "program at block 100 page 3, value 0x0001"},
        FailCase{"Erase", {AT::DEV_OP_ERASE, 0x1, 200u << 12, 0}, "erase at block 200 page 0, value 0x0000"},
        FailCase{"Verify", {AT::DEV_OP_VERIFY, 0x8, 4095u << 12 | 63, 0xFFFF},
                 "verify at block 4095 page 63, value 0xFFFF"},
        FailCase{"ReadVerify", {AT::DEV_OP_READ_VERIFY, 0x8, 7u << 12 | 1, 2},
                 "read-verify at block 7 page 1, value 0x0002"},
        FailCase{"IdCheck", {AT::DEV_OP_IDCHECK, 0x2, 0, 0x00AD}, "idcheck, address 0x0, value 0x00AD"},
        FailCase{"BadBlock", {AT::DEV_OP_BADBLOCK, 0x2, 0x1234, 1}, "bad-block check, address 0x1234, value 0x0001"}),
    [](const testing::TestParamInfo<FailCase>& info) { return std::string(info.param.name); });

}  // namespace
