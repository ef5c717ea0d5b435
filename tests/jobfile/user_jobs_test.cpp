// Job files as users write them, run through nandjob with the real module on the small
// device records: the exit status, the message, and the files left behind. The devices'
// contents are checked through the dumps, decoded here from the dump layout (pages of
// main and spare bytes, block after block) and compared with image files the tests write.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "device_catalog.h"
#include "job_run.h"
#include "runner.h"

namespace fs = std::filesystem;

namespace {

struct Result {
  int status;
  std::string out;
  std::string err;
};

std::string replace_all(std::string text, std::string_view what, const std::string& with) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

std::vector<u8> file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& path, const std::vector<u8>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// Seeded bytes that differ from byte to byte and are never a whole erased word.
std::vector<u8> pattern(std::size_t size, u32 seed) {
  std::vector<u8> bytes(size);
  u32 x = 0x9E3779B9u ^ seed;
  for (u8& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<u8>(x & 0x7F);
  }
  return bytes;
}

class UserJobs : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("nandjob-user-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs nandjob with the arguments; "DIR" in the job text and the arguments is the test's
  // scratch folder.
  Result nandjob(const std::string& job_text, std::vector<std::string> args = {}) {
    const fs::path job = dir_ / "job.toml";
    std::ofstream(job, std::ios::binary) << replace_all(job_text, "DIR", dir_.string());
    args.insert(args.begin(), {"nandjob", "run", job.string()});
    std::vector<char*> argv;
    for (std::string& a : args) {
      a = replace_all(a, "DIR", dir_.string());
      argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::ostringstream out;
    std::ostringstream err;
    const int status = nandjob_main(static_cast<int>(args.size()), argv.data(), out, err);
    return {status, out.str(), err.str()};
  }

  // Every file in the scratch folder tree, by relative path, the job file aside.
  std::vector<std::string> files() const {
    std::vector<std::string> list;
    for (const auto& e : fs::recursive_directory_iterator(dir_))
      if (e.is_regular_file() && e.path().filename() != "job.toml" && e.path().filename() != "marked.bin")
        list.push_back(fs::relative(e.path(), dir_).string());
    std::sort(list.begin(), list.end());
    return list;
  }

  fs::path dir_;
};

// ---- One row per case a user met: status, message, files left ----

struct UserCase {
  const char* name;
  const char* job;       // after the device and scheme lines
  const char* args;      // space-separated extra arguments
  int status;
  const char* message;   // in stdout or stderr
  const char* files;     // every file left in DIR, sorted, space-separated
  const char* absent = "";  // texts, '|'-separated, that standard output must not hold
};

class UserJobCase : public UserJobs, public testing::WithParamInterface<UserCase> {};

TEST_P(UserJobCase, StatusMessageAndFilesLeft) {
  const UserCase& c = GetParam();
  // An earlier run's dumps, and a plain file to misuse as a folder.
  fs::create_directories(dir_ / "dump");
  write_bytes(dir_ / "dump" / "socket2.bin", {1, 2, 3});
  write_bytes(dir_ / "afile", {0});
  // An image whose block 1 page 0 carries a bad-block mark in its spare bytes (x8-512: 512
  // main and 16 spare bytes a page, 32 pages a block; the mark byte follows the main bytes).
  std::vector<u8> marked = pattern(3 * 32 * 528, 7);
  for (std::size_t p = 0; p < 3 * 32; ++p) std::fill_n(marked.begin() + static_cast<std::ptrdiff_t>(p * 528 + 512), 16, u8{0xFF});
  marked[32 * 528 + 512 + 5] = 0x00;  // block 1, page 0: the x8-512 record's mark byte
  write_bytes(dir_ / "marked.bin", marked);
  // A read-back file of an earlier run, for the rows that name it.
  if (std::string_view(c.args).find("old-read.bin") != std::string_view::npos) write_bytes(dir_ / "old-read.bin", {4, 5});
  std::vector<std::string> args;
  std::istringstream words(c.args);
  for (std::string w; words >> w;) args.push_back(w);
  const Result r = nandjob(std::string("[device]\nrecord = \"x8-512\"\n") + c.job, args);
  EXPECT_EQ(r.status, c.status) << r.out << r.err;
  const std::string message = replace_all(c.message, "DIR", dir_.string());
  EXPECT_TRUE(r.out.find(message) != std::string::npos || r.err.find(message) != std::string::npos)
      << message << "\n--- out\n" << r.out << "--- err\n" << r.err;
  std::string left;
  for (const std::string& f : files()) left += (left.empty() ? "" : " ") + f;
  EXPECT_EQ(left, c.files);
  std::istringstream absent(c.absent);
  for (std::string text; std::getline(absent, text, '|');)
    EXPECT_EQ(r.out.find(text), std::string::npos) << text << "\n--- out\n" << r.out;
}

constexpr const char* kScheme = "[special_features]\n\"Bad block handling type\" = 1\n";

#define JOB(text) text "[special_features]\n\"Bad block handling type\" = 1\n"

// A QMP job (scheme 26) of one partition, blocks 0 to 9 with 8 data blocks; the other 15
// slots unused. Socket 2 has four bad blocks in it, two more than its reserve.
std::string qmp_job() {
  std::string text = "[sockets]\n2 = { bad_blocks = [3, 4, 5, 6] }\n[job]\nimage = { random = 1, blocks = 4 }\n"
                     "operations = [\"erase\", \"program\"]\n[special_features]\n\"Bad block handling type\" = 26\n"
                     "\"QMP Partition 1 Start\" = 0\n\"QMP Partition 1 End\" = 9\n\"QMP Partition 1 Length\" = 8\n";
  for (int n = 2; n <= 16; ++n) {
    const std::string slot = "\"QMP Partition " + std::to_string(n);
    text += slot + " Start\" = \"0xFFFFFFFF\"\n" + slot + " End\" = 0\n" + slot + " Length\" = 0\n";
  }
  return text;
}
const std::string kQmpJob = qmp_job();
// Every socket has a bad block 0: the skip scheme fails all four at power-up.
#define ALL_BLOCK0_BAD \
  "[sockets]\n1 = { bad_blocks = [0] }\n2 = { bad_blocks = [0] }\n3 = { bad_blocks = [0] }\n4 = { bad_blocks = [0] }\n"
std::string dotted_key(int parts) {
  std::string key = "a";
  for (int i = 1; i < parts; ++i) key += ".a";
  return key;
}
const std::string kDottedKey = "[job]\n" + dotted_key(40) + " = 1\n";
const std::string kLongValue = "[job]\noperations = [\"idcheck\"]\ntype = \"" + std::string(120, 'x') + "\"\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, UserJobCase,
    testing::Values(
        // The skip scheme keeps "BB: max allowed" (80) blocks back: 48 of the 128 take data.
        UserCase{"ImageLargerThanTheSchemePrograms",
                 JOB("[job]\nimage = { random = 1, blocks = 50 }\noperations = [\"erase\", \"program\"]\n"), "", 1,
                 "nandjob: 2 of the image's blocks were not programmed (image blocks 48 to 49)", "afile dump/socket2.bin"},
        UserCase{"ReadOfAnEmptySocket",
                 "[sockets]\n3 = { empty = true }\n"
                 JOB("[job]\nimage = { random = 1, blocks = 2 }\noperations = [\"idcheck\", \"read\"]\nread_socket = 3\n"),
                 "--read DIR/read.bin", 1,
                 "nandjob: read: socket 3 failed before the read (idcheck, address 0x0, value 0x00AD); nothing was read "
                 "back",
                 "afile dump/socket2.bin"},
        UserCase{"ReadOfASocketFailedByErase",
                 "[sockets]\n1 = { erase_fail = [0] }\n"
                 JOB("[job]\nimage = { random = 1, blocks = 2 }\noperations = [\"erase\", \"read\"]\nread_socket = 1\n"),
                 "--read DIR/read.bin", 1, "read: socket 1 failed before the read (erase at block 0 page 0, value 0x00C0)",
                 "afile dump/socket2.bin"},
        UserCase{"ReadOfAGoodSocket",
                 "[sockets]\n1 = { erase_fail = [0] }\n"
                 JOB("[job]\nimage = { random = 1, blocks = 2 }\noperations = [\"erase\", \"read\"]\nread_socket = 2\n"),
                 "--read DIR/read.bin", 1, "read back: DIR/read.bin (33792 bytes)", "afile dump/socket2.bin read.bin"},
        UserCase{"SchemeRuleNamesItsReason", "[sockets]\n2 = { bad_blocks = [0] }\n" JOB("[job]\noperations = [\"idcheck\"]\n"),
                 "", 1, "socket 2: FAIL (read at block 0 page 0, value 0x0001): Block 0 is bad on Skt2\n",
                 "afile dump/socket2.bin"},
        UserCase{"TooManyBadBlocks",
                 "[sockets]\n1 = { bad_blocks = [1, 2, 3, 4] }\n[job]\noperations = [\"idcheck\"]\n"
                 "[special_features]\n\"Bad block handling type\" = 1\n\"BB: max allowed\" = 3\n",
                 "", 1, "socket 1: FAIL (read at block 0 page 0, value 0x0001): To many bad blocks on Skt1, need:5 blocks\n",
                 "afile dump/socket2.bin"},
        UserCase{"WriteProtectedDevice", "[sockets]\n4 = { write_protect = true }\n" JOB("[job]\noperations = [\"erase\"]\n"),
                 "", 1, "socket 4: FAIL (erase at block 0 page 0, value 0x00C0): the device is write-protected\n",
                 "afile dump/socket2.bin"},
        UserCase{"DeviceThatStaysBusy", "[sockets]\n3 = { slow_busy = 100 }\n" JOB("[job]\noperations = [\"erase\"]\n"), "",
                 1, "socket 3: FAIL (read at block 0 page 0, value 0x0000): time-out: the device stayed busy\n",
                 "afile dump/socket2.bin"},
        UserCase{"ProgramThatDoesNotStick",
                 "[sockets]\n2 = { program_no_stick = [[1, 2]] }\n"
                 JOB("[job]\nimage = { random = 1, blocks = 2 }\noperations = [\"erase\", \"program\", \"verify\"]\n"),
                 "", 1, "socket 2: FAIL (verify at block 1 page 2, value 0x0040): Verify blk 1 page 2 - fail Skt2",
                 "afile dump/socket2.bin"},
        UserCase{"MisspelledKey",
                 "[job]\noperations = [\"idcheck\"]\n[special_features]\n\"Bad block handling type\" = 1\n"
                 "\"BB: max alowed\" = 3\n",
                 "", 0, "nandjob: warning: special feature \"BB: max alowed\" was never read\n", "afile dump/socket2.bin"},
        UserCase{"SchemeNotRegistered", "[job]\noperations = [\"idcheck\"]\n[special_features]\n\"Bad block handling type\" = 7\n",
                 "--dump DIR/out", 2, "[special_features] key \"Bad block handling type\": no registered scheme has the "
                 "identifier 7", "afile dump/socket2.bin"},
        // The dump folder: checked before the job, refused with the system's reason.
        UserCase{"DumpFolderIsAFile", JOB("[job]\noperations = [\"idcheck\"]\n"), "--dump DIR/afile", 2,
                 "nandjob: --dump: DIR/afile is a file, not a folder\n", "afile dump/socket2.bin"},
        UserCase{"DumpFolderBelowAFile", JOB("[job]\noperations = [\"idcheck\"]\n"), "--dump DIR/afile/dump", 2,
                 "nandjob: --dump: cannot write in DIR/afile/dump: Not a directory\n", "afile dump/socket2.bin"},
        UserCase{"ReadFileIsAFolder", JOB("[job]\nimage = { random = 1, blocks = 1 }\noperations = [\"read\"]\n"),
                 "--read DIR/dump", 2, "nandjob: --read: DIR/dump is a folder\n", "afile dump/socket2.bin"},
        // A socket that is empty now leaves no dump of an earlier run behind.
        UserCase{"DumpOfAnEarlierRunGoes", "[sockets]\n2 = { empty = true }\n" JOB("[job]\noperations = [\"idcheck\"]\n"),
                 "--dump DIR/dump", 1, "dump: removed DIR/dump/socket2.bin of an earlier run",
                 "afile dump/socket1.bin dump/socket3.bin dump/socket4.bin"},
        // Why a socket failed: the scheme's line for it, whichever way it numbers the socket.
        UserCase{"PartitionLineNumbersTheSocketItsWay", kQmpJob.c_str(), "", 1,
                 "socket 2: FAIL (read at block 0 page 0, value 0x0001): Not enough blocks in partition 0 on SKT 2\n",
                 "afile dump/socket2.bin"},
        UserCase{"EmptySocketAnswersNothing", "[sockets]\n3 = { empty = true }\n" JOB("[job]\noperations = [\"idcheck\"]\n"),
                 "", 1, "socket 3: FAIL (idcheck, address 0x0, value 0x00AD): no device answered\n",
                 "afile dump/socket2.bin"},
        UserCase{"WrongMakerId", "[sockets]\n2 = { id_words = [0xEC, 0x73] }\n" JOB("[job]\noperations = [\"idcheck\"]\n"),
                 "", 1, "socket 2: FAIL (idcheck, address 0x0, value 0x00AD): ID 0x00EC, expected 0x00AD\n",
                 "afile dump/socket2.bin"},
        UserCase{"VerifyAfterProgrammingFindsAPageThatDidNotStick",
                 "[sockets]\n2 = { program_no_stick = [[1, 2]] }\n[job]\nimage = { random = 1, blocks = 2 }\n"
                 "operations = [\"erase\", \"program\"]\n[special_features]\n\"Bad block handling type\" = 1\n"
                 "\"Verify After Programming\" = 1\n",
                 "", 1, "socket 2: FAIL (program at block 1 page 2, value 0x00C0): the verify after programming read "
                 "back a page that differs from the image", "afile dump/socket2.bin"},
        // The image-mark stop names the block and page, also when -q hides the event log;
        // block 0 was already written.
        UserCase{"ImageMarkStopNamesItsPage", JOB("[job]\nimage = \"DIR/marked.bin\"\noperations = [\"erase\", \"program\"]\n"),
                 "-q --dump DIR/dump", 2,
                 "nandjob: the algorithm's last event-log line before it: Datafile has invalid bad block mark: blk=1, "
                 "page=0\n", "afile dump/socket1.bin dump/socket2.bin dump/socket3.bin dump/socket4.bin",
                 "event:|dump:"},
        // -q: the result lines, no note that points to the hidden event log.
        UserCase{"QuietLeavesOutTheStopNote", ALL_BLOCK0_BAD JOB("[job]\noperations = [\"idcheck\"]\n"), "-q", 1,
                 "socket 4: FAIL (read at block 0 page 0, value 0x0001): Block 0 is bad on Skt4\n", "afile dump/socket2.bin",
                 "see eventlog|ended with"},
        UserCase{"VerboseListsTheBadBlocksFound",
                 "[sockets]\n1 = { bad_blocks = [12, 40] }\n" JOB("[job]\noperations = [\"idcheck\"]\n"), "-v", 0,
                 "socket 1: bad blocks 12, 40\nsocket 2: no bad blocks\n", "afile dump/socket2.bin"},
        // --json: the document alone on standard output, the messages on standard error.
        UserCase{"JsonOfAStoppedJobIsTheDocumentAlone",
                 ALL_BLOCK0_BAD JOB("[job]\noperations = [\"idcheck\"]\nstop_on_fail = true\n"),
                 "--json", 1, "{\"socket\": 1, \"result\": \"fail\", \"operation\": \"read\", \"block\": 0, \"page\": 0, "
                 "\"value\": 1, \"bad_blocks\": [0], \"reason\": \"Block 0 is bad on Skt1\"}",
                 "afile dump/socket2.bin", "power-up: ended"},
        UserCase{"JsonOfARefusedJob", "[job]\noperations = [\"idcheck\"]\n[special_features]\n\"Bad block handling type\" = 7\n",
                 "--json", 2, "{\n  \"status\": \"error\",\n  \"message\": \"", "afile dump/socket2.bin"},
        UserCase{"JsonKeepsMessagesOnStandardError",
                 JOB("[job]\nimage = { random = 1, blocks = 50 }\noperations = [\"erase\", \"program\"]\n"), "--json", 1,
                 "nandjob: 2 of the image's blocks were not programmed", "afile dump/socket2.bin",
                 "nandjob: 2 of the image's"},
        // Outputs: a read-back file of an earlier run goes when this run reads nothing back.
        UserCase{"FailedReadRemovesAnEarlierReadBack",
                 "[sockets]\n3 = { empty = true }\n"
                 JOB("[job]\nimage = { random = 1, blocks = 2 }\noperations = [\"idcheck\", \"read\"]\nread_socket = 3\n"),
                 "--read DIR/old-read.bin", 1, "DIR/old-read.bin not written (the file of an earlier run is removed)",
                 "afile dump/socket2.bin"},
        // A job that ends at set-up names no unread key: it was never asked for.
        UserCase{"SetUpErrorNamesNoUnreadKey",
                 "[job]\noperations = [\"idcheck\"]\n[special_features]\n\"Bad block handling type\" = 26\n"
                 "\"BB: max alowed\" = 3\n",
                 "", 2, "nandjob: the job ended before its operations ran; 1 special feature(s) were not asked for\n",
                 "afile dump/socket2.bin"},
        // Hostile job files: refused with a message, values cut, control characters escaped.
        UserCase{"KeyOfTooManyParts", kDottedKey.c_str(), "", 2, "a key or table header of more than 32 dotted parts",
                 "afile dump/socket2.bin"},
        UserCase{"LongValueIsCut", kLongValue.c_str(),
                 "", 2, "x\" (cut; 120 bytes in all): expected program or read", "afile dump/socket2.bin"},
        UserCase{"ControlCharactersOfAKeyAreEscaped",
                 JOB("[job]\noperations = [\"idcheck\"]\n") "\"BB:\\u001b[31m\" = 1\n", "", 0,
                 "nandjob: warning: special feature \"BB:\\x1B[31m\" was never read\n", "afile dump/socket2.bin"}),
    [](const testing::TestParamInfo<UserCase>& info) { return std::string(info.param.name); });

#undef ALL_BLOCK0_BAD
#undef JOB

// ---- The devices hold the image ----

struct RecordRun {
  const char* record;
  bool byte_swap;
};

class UserJobDevice : public UserJobs, public testing::WithParamInterface<RecordRun> {};

// Every device record a job can name runs end to end: the dies hold the image file, the
// dump shows it in the image file's byte order also when the job swaps 16-bit words, and
// the read gives it back.
TEST_P(UserJobDevice, DumpAndReadAreTheImageFile) {
  const sim::DeviceRecord& rec = *sim::find_device_record(GetParam().record);
  const std::size_t page = rec.main_bytes + rec.spare_bytes;
  const u32 blocks = 3;
  std::vector<u8> image = pattern(blocks * rec.pages_per_block * page, 3);
  for (std::size_t p = 0; p < blocks * rec.pages_per_block; ++p)  // erased spare bytes: no marks
    std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(p * page + rec.main_bytes), rec.spare_bytes, u8{0xFF});
  write_bytes(dir_ / "image.bin", image);
  const Result r = nandjob(std::string("[device]\nrecord = \"") + std::string(rec.name) + "\"\n" + kScheme +
                               "[job]\nimage = \"DIR/image.bin\"\noperations = [\"erase\", \"program\", \"verify\", "
                               "\"read\"]\nbyte_swap = " + (GetParam().byte_swap ? "true" : "false") + "\n",
                           {"--dump", "DIR/dump", "--read", "DIR/read.bin", "-q"});
  ASSERT_EQ(r.status, NANDJOB_PASSED) << r.out << r.err;
  for (int socket = 1; socket <= 4; ++socket)
    EXPECT_EQ(file_bytes(dir_ / "dump" / ("socket" + std::to_string(socket) + ".bin")), image) << "socket " << socket;
  EXPECT_EQ(file_bytes(dir_ / "read.bin"), image);
}

INSTANTIATE_TEST_SUITE_P(Records, UserJobDevice,
                         testing::Values(RecordRun{"x16-4096-256", false}, RecordRun{"x16-4096-256", true},
                                         RecordRun{"x8-512", false}, RecordRun{"x8-2048", false},
                                         RecordRun{"x16-512", true}, RecordRun{"x16-2048", false},
                                         RecordRun{"x8-512-1024", false}),
                         [](const testing::TestParamInfo<RecordRun>& info) {
                           std::string name = std::string(info.param.record) + (info.param.byte_swap ? "_swapped" : "");
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// A file of main bytes only: each page gets erased spare bytes, the last page is padded
// with 0xFF; the read gives the main bytes back in the file's layout.
// Image blocks beyond what the scheme programs are lost only when they hold data: erased
// blocks (a reserve or table area the image file carries blank) are no data, while one
// written block among them is counted and named.
TEST_F(UserJobs, OnlyImageBlocksHoldingDataCountAsNotProgrammed) {
  // x8-512: 528-byte pages, 32 pages a block; the skip scheme programs 128 - 80 = 48 blocks.
  constexpr std::size_t kBlockBytes = 528 * 32;
  std::vector<u8> image(kBlockBytes * 52, 0xFF);
  for (std::size_t i = 0; i < kBlockBytes * 48; ++i)
    if (i % 528 < 512) image[i] = static_cast<u8>(i * 7 + 3);  // main bytes; spare bytes stay erased
  write_bytes(dir_ / "image.bin", image);
  const std::string job =
      std::string("[job]\nimage = \"DIR/image.bin\"\noperations = [\"erase\", \"program\"]\n") + kScheme;
  Result r = nandjob("[device]\nrecord = \"x8-512\"\n" + job);
  EXPECT_EQ(r.status, NANDJOB_PASSED) << r.out << r.err;
  EXPECT_EQ(r.err.find("not programmed"), std::string::npos) << r.err;

  image[kBlockBytes * 50 + 17] = 0x00;  // image block 50 now holds data
  write_bytes(dir_ / "image.bin", image);
  r = nandjob("[device]\nrecord = \"x8-512\"\n" + job);
  EXPECT_EQ(r.status, NANDJOB_FAILED) << r.out << r.err;
  EXPECT_NE(r.err.find("nandjob: 1 of the image's blocks were not programmed (image blocks 50 to 50)"),
            std::string::npos)
      << r.err;

  image[kBlockBytes * 48] = 0x00;  // and image block 48: two blocks with an erased one between
  write_bytes(dir_ / "image.bin", image);
  r = nandjob("[device]\nrecord = \"x8-512\"\n" + job);
  EXPECT_NE(r.err.find("nandjob: 2 of the image's blocks were not programmed (image blocks 48 to 50, but for erased "
                       "ones)"),
            std::string::npos)
      << r.err;
}

TEST_F(UserJobs, MainOnlyImageGetsErasedSpareBytes) {
  const std::size_t main = 512, spare = 16, pages = 32;
  const std::vector<u8> boot = pattern(3 * main + 100, 5);  // three and a bit pages
  write_bytes(dir_ / "boot.bin", boot);
  const Result r = nandjob(std::string("[device]\nrecord = \"x8-512\"\n") + kScheme +
                               "[job]\nimage = { file = \"boot.bin\", layout = \"main\" }\n"
                               "operations = [\"erase\", \"program\", \"verify\", \"read\"]\n",
                           {"--dump", "DIR/dump", "--read", "DIR/read.bin"});
  ASSERT_EQ(r.status, NANDJOB_PASSED) << r.out << r.err;
  const std::vector<u8> dump = file_bytes(dir_ / "dump" / "socket1.bin");
  ASSERT_EQ(dump.size(), pages * (main + spare));  // one block holds data
  for (std::size_t p = 0; p < pages; ++p) {
    for (std::size_t b = 0; b < main + spare; ++b) {
      const std::size_t at = p * main + b;
      const u8 expected = b < main && at < boot.size() ? boot[at] : u8{0xFF};
      ASSERT_EQ(dump[p * (main + spare) + b], expected) << "page " << p << " byte " << b;
    }
  }
  std::vector<u8> expected_read = boot;
  expected_read.resize(pages * main, 0xFF);  // the block read, main bytes only
  EXPECT_EQ(file_bytes(dir_ / "read.bin"), expected_read);
}

// ---- Outputs that cannot be completed ----

// A dump folder on a file system too small for the dumps: the job cannot end well, and no
// file is left under its final name, nor a temporary one.
TEST_F(UserJobs, FullFileSystemLeavesNoFileUnderItsFinalName) {
  const fs::path small = dir_ / "small";
  fs::create_directories(small);
  if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=48k") != 0)
    GTEST_SKIP() << "cannot mount a small file system here (not root?)";
  // Two blocks of 16,896 bytes a socket: the second socket's dump does not fit.
  const Result r = nandjob(std::string("[device]\nrecord = \"x8-512\"\n") + kScheme +
                               "[job]\nimage = { random = 1, blocks = 2 }\noperations = [\"erase\", \"program\"]\n",
                           {"--dump", "DIR/small/dump"});
  std::vector<std::string> left;
  for (const auto& e : fs::recursive_directory_iterator(small)) left.push_back(e.path().filename().string());
  ::umount(small.c_str());
  EXPECT_EQ(r.status, NANDJOB_CANNOT_RUN) << r.out << r.err;
  EXPECT_NE(r.err.find("socket2.bin: No space left on device"), std::string::npos) << r.err;
  // The first dump, complete, and the folder; nothing partial.
  EXPECT_EQ(left, (std::vector<std::string>{"dump", "socket1.bin"}));
}

// Ctrl-C to the process while a job runs: the job ends as stopped and no dump is written;
// the dumps of an earlier run are removed, so that none is taken for this run's.
TEST_F(UserJobs, InterruptLeavesNoDump) {
  fs::create_directories(dir_ / "dump");
  write_bytes(dir_ / "dump" / "socket1.bin", {1, 2, 3});
  const fs::path job = dir_ / "job.toml";
  // The whole device, blank-checked: seconds of work, long enough to be interrupted.
  std::ofstream(job) << kScheme << "[job]\nimage = { random = 1, blocks = 4 }\n"
                                    "operations = [\"blankcheck\", \"erase\", \"program\"]\n";
  int out_pipe[2];
  ASSERT_EQ(::pipe(out_pipe), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::dup2(out_pipe[1], STDOUT_FILENO);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    ::close(out_pipe[0]);
    std::string dump = (dir_ / "dump").string();
    std::string path = job.string();
    char run[] = "run", opt[] = "--dump", prog[] = "nandjob";
    char* argv[] = {prog, run, path.data(), opt, dump.data(), nullptr};
    const int status = nandjob_main(5, argv);
    std::fflush(stdout);
    ::_exit(status);
  }
  ::close(out_pipe[1]);
  // The job has started when its first event-log line arrives.
  std::string seen;
  char buf[256];
  while (seen.find("event: ") == std::string::npos) {
    const ssize_t n = ::read(out_pipe[0], buf, sizeof buf);
    if (n <= 0) break;
    seen.append(buf, static_cast<std::size_t>(n));
  }
  ::kill(child, SIGINT);
  for (ssize_t n; (n = ::read(out_pipe[0], buf, sizeof buf)) > 0;) seen.append(buf, static_cast<std::size_t>(n));
  ::close(out_pipe[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << seen;
  EXPECT_EQ(WEXITSTATUS(status), NANDJOB_STOPPED) << seen;
  EXPECT_NE(seen.find("job stopped\n"), std::string::npos) << seen;
  EXPECT_EQ(files(), std::vector<std::string>{}) << seen;
}

}  // namespace
