// The simulated host's answers: socket failures and states, block selection, image
// windows, memory accounting, read phases, byte swap, special features and job facts.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstring>

#include "FlashAlg64.h"
#include "device_records.h"
#include "harness.h"
#include "nand_package.h"
#include "request_windows.h"
#include "simclock.h"

namespace sim {
namespace {

using test::Rig;
using test::RigOptions;
using test::small_job;
using Op = AlgorithmTypes::DEV_OP_E;

// Calls the host's methods directly, as a flash algorithm would, and compares the answers with the
// FPGA's registers and the host's own records. Most tests adjust a small job, build a rig from it
// and work on rig.host(); the job has to be complete before the rig is built. With this option no
// module is loaded, so nothing but the test changes registers or allocates host memory. The image
// test that programs four devices loads the module and runs its algorithm. Socket state shows both
// in the host's answers and in the socket register, so several tests check the two together.
constexpr RigOptions host_only{.load_module = false};

// Goes over the bus to the rig's board, so a rig must exist when this is called.
u16 socket_reg() { return hw::Reg16(fpga_reg_address(fpga_reg::socket)).read(); }
u16 mode_reg() { return hw::Reg16(fpga_reg_address(fpga_reg::mode)).read(); }
// Moves bits 12 to 15 down, so bit n of the result stands for DUT n.
u8 active_bits() { return static_cast<u8>(socket_reg() >> 12); }

// ---- SocketFailSet ----

struct FailCase {
  const char* name;
  u8 skipped;                  // DUTs left out of the job
  bool stop_on_fail;
  std::vector<u8> masks;       // SocketFailSet calls in order
  // One answer for each mask, so both lists must have the same length. False means that the
  // operation has to end: no socket is left, or the job stops at the first failure.
  std::vector<bool> answers;   // expected answers
  u8 active_after;             // REG_SOCKET bits 12-15 at the end
};

class SocketFail : public ::testing::TestWithParam<FailCase> {};

TEST_P(SocketFail, AnswersAndActiveBits) {
  const FailCase& c = GetParam();
  Job job = small_job();
  job.stop_on_fail = c.stop_on_fail;
  // Bit n of the mask is DUT n. The flags go into the job before the rig is built from it.
  for (int dut = 0; dut < 4; ++dut) job.socket(dut).skip = (c.skipped >> dut) & 1;
  Rig rig(job, host_only);
  EXPECT_EQ(active_bits(), 0xF & ~c.skipped);
  // Each call gets an address of its own, 0x1000 + i, so the records below can be matched to their
  // calls.
  for (std::size_t i = 0; i < c.masks.size(); ++i)
    EXPECT_EQ(rig.host().SocketFailSet(AlgorithmTypes::DEV_OP_PROGRAM, c.masks[i], 0x1000 + i, 0xAB), c.answers[i])
        << "call " << i;
  EXPECT_EQ(active_bits(), c.active_after);
  EXPECT_EQ(rig.host().active_duts(), c.active_after);
  // Each call leaves a record, even one whose mask names no socket.
  ASSERT_EQ(rig.socket_fails().size(), c.masks.size());
  for (std::size_t i = 0; i < c.masks.size(); ++i) {
    EXPECT_EQ(rig.socket_fails()[i].duts, c.masks[i]);  // recorded as passed
    EXPECT_EQ(rig.socket_fails()[i].addr, 0x1000 + i);
    EXPECT_EQ(rig.socket_fails()[i].value, 0xABu);
    EXPECT_EQ(rig.socket_fails()[i].op, AlgorithmTypes::DEV_OP_PROGRAM);
  }
}

// Only the low four bits count. In the 0x1E, 0xE1 case the first call fails DUTs 1 to 3 and DUT 0
// goes on, so the answer is true; the second fails DUT 0 and the answer is false. With stop on
// fail, one real failure answers false while three sockets are still active, but a mask with upper
// bits alone does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, SocketFail,
    ::testing::Values(
        FailCase{"one_of_four", 0, false, {0b0001}, {true}, 0b1110},
        FailCase{"one_by_one_to_the_last", 0, false, {0b0001, 0b0010, 0b0100, 0b1000},
                 {true, true, true, false}, 0},
        FailCase{"all_at_once", 0, false, {0b1111}, {false}, 0},
        FailCase{"same_socket_twice", 0, false, {0b0100, 0b0100}, {true, true}, 0b1011},
        FailCase{"upper_bits_are_no_sockets", 0, false, {0xF0}, {true}, 0xF},
        FailCase{"upper_bits_ignored_low_bits_count", 0, false, {0x1E, 0xE1}, {true, false}, 0},
        FailCase{"empty_mask", 0, false, {0}, {true}, 0xF},
        FailCase{"last_of_two_taking_part", 0b0011, false, {0b0100, 0b1000}, {true, false}, 0},
        FailCase{"stop_on_fail_at_once", 0, true, {0b0001}, {false}, 0b1110},
        FailCase{"stop_on_fail_ignores_upper_bits", 0, true, {0x30}, {true}, 0b1110 | 0b0001}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SocketState, FailedSocketStaysOffWhateverIsWritten) {
  Rig rig(small_job(), host_only);
  SimHost& host = rig.host();
  host.SocketFailSet(AlgorithmTypes::DEV_OP_ERASE, 0b0010, 0, 0);
  // Asks for all four sockets, as gang mode does. The failed one must drop out of the register
  // although its bit is written as 1.
  hw::Reg16(fpga_reg_address(fpga_reg::socket)).write(0xF000);  // the algorithm's gang mode
  EXPECT_EQ(active_bits(), 0b1101);
  host.SocketStateSet(SKT_STATE_ACTIVE, 3);  // host socket 3 = DUT 1
  EXPECT_EQ(active_bits(), 0b1101);
  EXPECT_EQ(host.SocketStateGet(3), SKT_STATE_OFF);
}

TEST(SocketState, HostNumberingAndActiveBits) {
  Rig rig(small_job(), host_only);
  SimHost& host = rig.host();
  // Host sockets count from 1 and run against the DUT numbers: host socket s is DUT 4 - s.
  for (int s = 1; s <= 4; ++s) EXPECT_EQ(host.SocketStateGet(s), SKT_STATE_ACTIVE) << s;
  host.SocketStateSet(SKT_STATE_OFF, 1);  // DUT 3, bit 15
  EXPECT_EQ(socket_reg() & 0xF000, 0x7000);
  EXPECT_EQ(host.SocketStateGet(1), SKT_STATE_OFF);
  host.SocketStateSet(SKT_STATE_OFF, 4);  // DUT 0, bit 12
  EXPECT_EQ(socket_reg() & 0xF000, 0x6000);
  // An off state set by the host can be taken back, unlike one caused by a failure.
  host.SocketStateSet(SKT_STATE_ACTIVE, 1);
  EXPECT_EQ(socket_reg() & 0xF000, 0xE000);
  EXPECT_EQ(host.SocketStateGet(1), SKT_STATE_ACTIVE);
  EXPECT_EQ(host.active_duts(), 0b1110);
  // Sockets outside 1..4 change nothing and read as off.
  host.SocketStateSet(SKT_STATE_OFF, 0);
  host.SocketStateSet(SKT_STATE_OFF, 5);
  EXPECT_EQ(socket_reg() & 0xF000, 0xE000);
  EXPECT_EQ(host.SocketStateGet(5), SKT_STATE_OFF);
}

TEST(SocketState, SkippedSocketIsOffFromTheStart) {
  Job job = small_job();
  job.socket(2).skip = true;  // host socket 2
  Rig rig(job, host_only);
  EXPECT_EQ(active_bits(), 0b1011);
  EXPECT_EQ(rig.host().SocketStateGet(2), SKT_STATE_OFF);
  // Skipping works like a failure here: a later request to activate the socket has no effect.
  rig.host().SocketStateSet(SKT_STATE_ACTIVE, 2);
  EXPECT_EQ(active_bits(), 0b1011);
}

// ---- Block selection ----

TEST(BlockEnable, SetTakesEffectAtOncePerOperation) {
  Rig rig(small_job(), host_only);
  SimHost& host = rig.host();
  // Blocks that were not set are enabled for both operations, whatever their number.
  for (u32 b : {0u, 5u, 255u, 100000u}) {
    EXPECT_TRUE(host.BlockEnableGet(BLOCK_OP_ERASE, b));
    EXPECT_TRUE(host.BlockEnableGet(BLOCK_OP_PROGRAM, b));
  }
  host.BlockEnableSet(BLOCK_OP_PROGRAM, 5, false);
  EXPECT_FALSE(host.BlockEnableGet(BLOCK_OP_PROGRAM, 5));  // before any commit
  // The two operations have separate selections, and the neighbours of block 5 stay as they were.
  EXPECT_TRUE(host.BlockEnableGet(BLOCK_OP_ERASE, 5));
  EXPECT_TRUE(host.BlockEnableGet(BLOCK_OP_PROGRAM, 4));
  EXPECT_TRUE(host.BlockEnableGet(BLOCK_OP_PROGRAM, 6));
  host.BlockEnableSet(BLOCK_OP_ERASE, 100000, false);
  EXPECT_FALSE(host.BlockEnableGet(BLOCK_OP_ERASE, 100000));
  EXPECT_EQ(host.block_enable_commits(), 0u);
  // The commit is only counted. Blocks can be changed before and after it, and each change shows
  // at once.
  host.BlockEnableCommit();
  host.BlockEnableSet(BLOCK_OP_PROGRAM, 5, true);
  EXPECT_TRUE(host.BlockEnableGet(BLOCK_OP_PROGRAM, 5));
  EXPECT_EQ(host.block_enable_commits(), 1u);
}

// ---- Image ----

TEST(Image, BytesBeyondTheImageReadErasedAndOutsideTheWindowFail) {
  Job job = small_job(0);
  // Turns the generated image off so that the five bytes given here are the whole image.
  job.image.random = false;
  job.image.bytes = {1, 2, 3, 4, 5};
  job.blocks = 2;
  Rig rig(job, host_only);
  SimHost& host = rig.host();
  const u64 bb = block_bytes(job.geometry());
  // The image the requests hand over: the job's two blocks.
  EXPECT_EQ(host.JobInfoGet(JOB_INFO_IMAGE_SIZE), std::to_string(2 * bb));
  EXPECT_EQ(host.image_blocks(), 2u);

  std::vector<u8> buf(8, 0);
  // The host takes the address of the pointer. The checks below look at buf itself, so the bytes
  // must arrive in the caller's buffer.
  u8* p = buf.data();
  // From offset 2 the image still has 3, 4 and 5. The other five bytes are filled with 0xFF, and
  // they count in the returned 8 because they lie inside the job's blocks.
  EXPECT_EQ(host.ImageBufGet(2, &p, 8), 8u);
  EXPECT_EQ(buf, (std::vector<u8>{3, 4, 5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));

  // The job's blocks end at 2 blocks: a read across the end gets what lies inside.
  std::fill(buf.begin(), buf.end(), 0);
  EXPECT_EQ(host.ImageBufGet(2 * bb - 3, &p, 8), 3u);
  // A start at the very end has no bytes left and returns 0 instead of raising an error.
  EXPECT_EQ(host.ImageBufGet(2 * bb, &p, 8), 0u);

  // With a request window of block 1 only, block 0 is refused.
  auto windows = host.request_windows(1, 1);
  ASSERT_EQ(windows.size(), 1u);
  host.begin_request(windows[0]);
  EXPECT_EQ(host.ImageBufGet(0, &p, 8), 0u);
  // A read that starts one byte before the window is refused whole, though seven of its bytes lie
  // inside. A read is cut short at the end of the range, not at its start.
  EXPECT_EQ(host.ImageBufGet(bb - 1, &p, 8), 0u);
  EXPECT_EQ(host.ImageBufGet(bb, &p, 8), 8u);
  // Block 1 is past the five image bytes, so it reads as erased.
  EXPECT_EQ(buf, std::vector<u8>(8, 0xFF));
  host.end_request();
  // Ending the request lifts the window, and block 0 can be read again.
  EXPECT_EQ(host.ImageBufGet(0, &p, 8), 8u);
  EXPECT_EQ(buf[0], 1u);
}

TEST(Image, RequestWindowsOfAtMost64Blocks) {
  Job job = small_job(3, 7);
  job.board.device.blocks = 4096;
  // 130 blocks split into windows of 64, 64 and 2, so the last one is a short one.
  job.blocks = 130;
  Rig rig(job, host_only);
  const u64 bb = block_bytes(job.geometry());
  const auto windows = rig.host().request_windows();
  ASSERT_EQ(windows.size(), 3u);
  const u32 starts[] = {0, 64, 128};
  const u32 counts[] = {64, 64, 2};
  for (std::size_t i = 0; i < 3; ++i) {
    const ImagePageInfo& info = windows[i].info;
    EXPECT_EQ(info.start_blk, starts[i]);
    EXPECT_EQ(info.num_blks, counts[i]);
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    const u64 offset = static_cast<u64>(info.data_offset_hi) << 32 | info.data_offset_lo;
    EXPECT_EQ(offset, starts[i] * bb);
    // end_data_p points at the last byte and not past it, hence the + 1.
    EXPECT_EQ(static_cast<u64>(info.end_data_p - info.beg_data_p + 1), counts[i] * bb);
    EXPECT_EQ(info.data_source, 1u);
    EXPECT_EQ(info.stream_pos_hi, 0xFFFFFFFFu);
    EXPECT_EQ(info.stream_pos_lo, 0xFFFFFFFFu);
  }
  // The first window holds the image; past its 3 blocks everything is erased.
  const auto& img = rig.host().image().bytes();
  ASSERT_EQ(img.size(), 3 * bb);
  // Compares the first three of this window's 64 blocks, which is all the image has.
  EXPECT_EQ(0, std::memcmp(windows[0].info.beg_data_p, img.data(), img.size()));
  EXPECT_EQ(windows[0].data[3 * bb], 0xFFu);
  EXPECT_EQ(windows[2].data.back(), 0xFFu);
}

// The devices' pages refer to the host's image until they differ: a job that programs
// its image into four sockets holds no second copy of it.
TEST(Image, ProgrammedDevicesReferToTheImagesBytes) {
  constexpr u32 kBlocks = 6;
  Job job = small_job(kBlocks, 21);
  job.special_features["Bad block handling type"] = 1u;
  job.socket(2).bad_blocks = {1};  // its image blocks 1 to 5 lie one block further on
  Rig rig(test::cut_records(job, kBlocks));
  ASSERT_TRUE(rig.connected());
  // The cast goes down in two steps, first to FlashAlg and then to FlashAlg64. It is not checked
  // at run time, so the job must be one for which the module creates a FlashAlg64.
  auto& alg = static_cast<FlashAlg64&>(static_cast<FlashAlg&>(*rig.algorithm()));
  SimHost& host = rig.host();
  // The operation is set before each phase, and programming runs between power up and power down.
  // Set-up and shutdown run under DEV_OP_NONE.
  host.set_current_op(Op::DEV_OP_NONE);
  alg.Initialize();
  alg.PowerUp();
  host.set_current_op(Op::DEV_OP_PROGRAM);
  ASSERT_EQ(test::run_windows(host, host.request_windows(), [&](RequestWindow& w) { return alg.Program(w.info); }), 0);
  host.set_current_op(Op::DEV_OP_NONE);
  alg.PowerDown();

  const NandGeometry& g = job.geometry();
  const u8* image = host.image().bytes().data();
  const PageStore& store = rig.board().socket(0)->store();
  u64 image_pages = 0;
  for (int dut = 0; dut < 4; ++dut)
    for (u32 k = 0; k < kBlocks; ++k)
      for (u32 page = 0; page < g.pages_per_block; ++page) {
        // On DUT 2 block 1 is bad, so image block 1 is in block 2 and so on up to image block 5 in
        // block 6. The other DUTs hold image block k in block k.
        const u32 block = dut == 2 && k >= 1 ? k + 1 : k;
        const u64 at = (static_cast<u64>(k) * g.pages_per_block + page) * g.page_bytes();
        // Compares addresses and not contents: a page with the right bytes in a copy of its own
        // would not count. The result of the comparison adds 0 or 1.
        image_pages += rig.board().socket(dut)->device_page(block, page).data() == image + at;
      }
  EXPECT_EQ(image_pages, 4u * kBlocks * g.pages_per_block);
  EXPECT_EQ(store.stats().shared_pages, kBlocks * g.pages_per_block);
  // Less than one block is held in all, while a copy of the image would take six.
  EXPECT_LT(store.stats().bytes_held, block_bytes(g)) << "no copy of the image beside the marks";
}

TEST(Image, StreamingBoardMarksMassStorage) {
  Job job = small_job(1);
  // The kind of FPGA alone changes the data source of the windows; the rest of the job is the
  // usual one.
  job.board.fpga = *parse_fpga("streaming-2");
  Rig rig(job, host_only);
  const auto windows = rig.host().request_windows();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].info.data_source, DATA_SOURCE_MASS_STORAGE);
}

TEST(Image, GeneratedImageHasSeededMainAndErasedSpareBytes) {
  NandGeometry g;
  // The first argument is the seed: equal seeds must give equal images, and a different one a
  // different image.
  const Image a = Image::generate(3, 2, g);
  const Image b = Image::generate(3, 2, g);
  const Image c = Image::generate(4, 2, g);
  ASSERT_EQ(a.size(), 2 * block_bytes(g));
  EXPECT_EQ(a.bytes(), b.bytes());
  EXPECT_NE(a.bytes(), c.bytes());
  for (u32 page = 0; page < 2 * g.pages_per_block; ++page) {
    const u8* p = a.bytes().data() + static_cast<u64>(page) * g.page_bytes();
    // In each page the spare bytes follow the main bytes, so they start at g.main_bytes.
    for (u32 i = 0; i < g.spare_bytes; ++i) ASSERT_EQ(p[g.main_bytes + i], 0xFF) << page;
    u32 ff = 0;
    for (u32 i = 0; i < g.main_bytes; ++i) ff += p[i] == 0xFF;
    // Random bytes are 0xFF once in 256, and the limit allows four times that. For a main area of
    // 2,048 bytes about 8 are expected and fewer than 32 accepted.
    EXPECT_LT(ff, g.main_bytes / 64) << page;  // random, not erased
  }
}

TEST(Image, UnreadableFileThrows) {
  ImageSource s;
  // A path that cannot be opened must raise an error and not give an empty image.
  s.file = "/nonexistent/image.bin";
  EXPECT_THROW(Image::from_source(s, NandGeometry{}), std::runtime_error);
}

// ---- Memory ----

TEST(HostMemory, AccountingAndLeakReport) {
  Rig rig(small_job(), host_only);
  SimHost& host = rig.host();
  void* a = host.MemAlloc(100);
  void* b = host.MemAlloc(16384);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Blocks must be aligned to 16 bytes.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b) % 16, 0u);
  // The sum of the sizes asked for, 100 + 16,384, with no allowance for bookkeeping or alignment.
  EXPECT_EQ(host.memory().bytes_in_use, 16484u);
  EXPECT_EQ(host.memory().blocks_in_use, 2u);
  EXPECT_NE(host.leak_report(), "");
  host.MemFree(a);
  int not_ours = 0;
  // A pointer the host did not hand out is counted and otherwise ignored. Freeing null is allowed,
  // so the two calls leave one bad free.
  host.MemFree(&not_ours);
  host.MemFree(nullptr);
  EXPECT_EQ(host.memory().bytes_in_use, 16384u);
  EXPECT_EQ(host.memory().bad_frees, 1u);
  host.MemFree(b);
  EXPECT_EQ(host.memory().blocks_in_use, 0u);
  // The peak keeps the highest sum reached and does not fall when blocks are given back.
  EXPECT_EQ(host.memory().peak_bytes, 16484u);
  // The bad free still shows in the report.
  EXPECT_NE(host.leak_report().find("did not hand out"), std::string::npos);
  // All blocks are back, yet the bad free alone makes the rig fail. The failure is caught here.
  EXPECT_NONFATAL_FAILURE(rig.finish(), "did not hand out");
}

TEST(HostMemory, FailureInjection) {
  Rig rig(small_job(), host_only);
  SimHost& host = rig.host();
  // The two injections work side by side: this one refuses the second allocation whatever its
  // size, and the next one refuses sizes above 4,096, with 4,096 itself still granted.
  host.fail_allocation(2);
  host.fail_allocations_above(4096);
  void* first = host.MemAlloc(10);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(host.MemAlloc(10), nullptr);    // the second allocation
  void* third = host.MemAlloc(4096);
  EXPECT_NE(third, nullptr);
  EXPECT_EQ(host.MemAlloc(4097), nullptr);  // above the limit
  // Refused requests count as allocations too: four calls, two refused, two blocks in use.
  EXPECT_EQ(host.memory().allocations, 4u);
  EXPECT_EQ(host.memory().refused, 2u);
  EXPECT_EQ(host.memory().blocks_in_use, 2u);
  // Both blocks have to go back, or the rig would report them as leaks.
  host.MemFree(first);
  host.MemFree(third);
}

// The job's host memory bounds what the module holds at once: an allocation past it
// answers null, and memory given back can be taken again.
TEST(HostMemory, AllocationPastTheJobsHostMemoryAnswersNull) {
  Job job = small_job();
  EXPECT_EQ(job.host_memory, 64u << 20);
  // Room for exactly two blocks of 4,096 bytes, so that even a single further byte is refused.
  job.host_memory = 8192;
  Rig rig(job, host_only);
  SimHost& host = rig.host();
  void* a = host.MemAlloc(4096);
  void* b = host.MemAlloc(4096);
  EXPECT_NE(a, nullptr);
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(host.MemAlloc(1), nullptr);
  EXPECT_EQ(host.memory().refused, 1u);
  host.MemFree(a);
  // With one block back, 4,096 bytes are free: 4,097 is still too much, and 4,096 fits again.
  EXPECT_EQ(host.MemAlloc(4097), nullptr);
  a = host.MemAlloc(4096);
  EXPECT_NE(a, nullptr);
  host.MemFree(a);
  host.MemFree(b);
}

TEST(HostMemory, LeakFailsTheRig) {
  Rig rig(small_job(), host_only);
  // The pointer is dropped on purpose, so the block cannot be freed before the rig's final check.
  rig.host().MemAlloc(64);
  EXPECT_NONFATAL_FAILURE(rig.finish(), "1 host memory block(s) of 64 bytes not freed");
}

TEST(HostMemory, WorkSpaceOfTheJobsSize) {
  Job job = small_job();
  job.work_space = 4096;
  Rig rig(job, host_only);
  void* space = nullptr;
  EXPECT_EQ(rig.host().WorkSpaceGet(&space), 4096u);
  ASSERT_NE(space, nullptr);
  // Writes the whole area, to show that all of the reported size can be used.
  std::memset(space, 0, 4096);
  EXPECT_EQ(rig.host().memory().blocks_in_use, 0u);  // the host's, not the algorithm's
}

// ---- Read phases and byte swap ----

struct PhaseCase {
  int read_socket;  // job's read_socket (0: default)
  u8 skipped;
  // The DUT expected to be read, counted from 0, while read_socket is a host socket counted from
  // 1.
  u32 read_dut;
};

class ReadPhase : public ::testing::TestWithParam<PhaseCase> {};

TEST_P(ReadPhase, GangForSetUpSingleOnTheReadSocket) {
  Job job = small_job();
  job.read_socket = GetParam().read_socket;
  for (int dut = 0; dut < 4; ++dut) job.socket(dut).skip = (GetParam().skipped >> dut) & 1;
  Rig rig(job, host_only);
  // The sockets that must come back when the phase returns to gang.
  const u8 taking_part = 0xF & ~GetParam().skipped;
  // Phase 2 sets bit 0x200 of the mode register, puts the DUT's number in bits 8 and 9 of the
  // socket register and leaves only that socket active.
  rig.host().ReadPhaseSet(2);
  EXPECT_EQ(mode_reg() & 0x200, 0x200);
  EXPECT_EQ((socket_reg() >> 8) & 3, GetParam().read_dut);
  EXPECT_EQ(active_bits(), 1u << GetParam().read_dut);
  // Phase 1 has to undo all of this and bring back each socket that takes part. The second change
  // to phase 2 shows that the switch can be repeated.
  rig.host().ReadPhaseSet(1);
  EXPECT_EQ(mode_reg() & 0x200, 0);
  EXPECT_EQ(active_bits(), taking_part);
  rig.host().ReadPhaseSet(2);
  EXPECT_EQ(mode_reg() & 0x200, 0x200);
  EXPECT_EQ(active_bits(), 1u << GetParam().read_dut);
}

// Host socket 4 is DUT 0 and host socket 2 is DUT 2. With read_socket 0 the lowest host socket
// taking part is used: socket 1, which is DUT 3, or socket 2 if that one is skipped.
INSTANTIATE_TEST_SUITE_P(Sockets, ReadPhase,
                         ::testing::Values(PhaseCase{0, 0, 3},        // host socket 1
                                           PhaseCase{0, 0b1000, 2},   // socket 1 skipped: socket 2
                                           PhaseCase{4, 0, 0},
                                           PhaseCase{2, 0b0001, 2}),
                         [](const auto& info) {
                           return "socket" + std::to_string(info.param.read_socket) + "_skipped" +
                                  std::to_string(info.param.skipped);
                         });

TEST(ReadPhase, DefaultReadSocketIsTheLowestNumberedStillActive) {
  Rig rig(small_job(), host_only);
  SimHost& host = rig.host();
  EXPECT_EQ(host.read_dut(), 3);
  // The default follows the failures: once DUT 3 has failed, the next host socket, DUT 2, becomes
  // the one to read.
  host.SocketFailSet(AlgorithmTypes::DEV_OP_IDCHECK, 0b1000, 0, 0);  // host socket 1
  EXPECT_EQ(host.read_dut(), 2);
  // A DUT set here takes precedence over the default, which would be DUT 2 at this point.
  host.set_read_dut(0);  // fixed by the runner for the whole read
  host.ReadPhaseSet(2);
  EXPECT_EQ((socket_reg() >> 8) & 3, 0);
  EXPECT_EQ(active_bits(), 0b0001);
}

TEST(ReadPhase, GangPhaseLeavesFailedSocketsOut) {
  Rig rig(small_job(), host_only);
  rig.host().SocketFailSet(AlgorithmTypes::DEV_OP_READ, 0b0100, 0, 0);
  rig.host().ReadPhaseSet(2);
  // The single phase had switched the other sockets off. Going back must rebuild the set from
  // those that have not failed, not switch all four on.
  rig.host().ReadPhaseSet(1);
  EXPECT_EQ(active_bits(), 0b1011);
}

TEST(ByteSwap, OptionSetsTheSocketRegisterBit) {
  for (bool swap : {false, true}) {
    Job job = small_job();
    job.byte_swap = swap;
    Rig rig(job, host_only);
    // The option is bit 11, just below the four active bits, in a register that the socket and
    // phase calls change too.
    EXPECT_EQ((socket_reg() & 0x800) != 0, swap);
    EXPECT_EQ(rig.host().JobOptionGet(JOB_OPTION_BYTE_SWAP), swap);
    // An option number the host does not know answers false.
    EXPECT_FALSE(rig.host().JobOptionGet(7));
    rig.host().ReadPhaseSet(2);  // the phases keep the bit
    rig.host().ReadPhaseSet(1);
    EXPECT_EQ((socket_reg() & 0x800) != 0, swap);
  }
}

// ---- Special features, job facts, errors ----

TEST(SpecialFeatures, ExactKeyNumberOrText) {
  Job job = small_job();
  // A value is stored as a number or as text. Text that reads as a number also answers SFValueGet,
  // with "80" taken as decimal and "0x1F" as hexadecimal, 31.
  job.special_features = {{"Bad block handling type", 1u},
                          {"BB: max allowed", std::string("80")},
                          {"Hex", std::string("0x1F")},
                          {"Name", std::string("boot")}};
  Rig rig(job, host_only);
  SimHost& host = rig.host();
  u32 v = 12345;
  EXPECT_TRUE(host.SFValueGet("Bad block handling type", &v));
  EXPECT_EQ(v, 1u);
  EXPECT_TRUE(host.SFValueGet("BB: max allowed", &v));
  EXPECT_EQ(v, 80u);
  EXPECT_TRUE(host.SFValueGet("Hex", &v));
  EXPECT_EQ(v, 0x1Fu);
  // A marker value, so that the three failed lookups below can be seen to leave the variable
  // alone.
  v = 12345;
  EXPECT_FALSE(host.SFValueGet("Name", &v));  // text that is no number
  EXPECT_FALSE(host.SFValueGet("bad block handling type", &v));  // keys are exact
  EXPECT_FALSE(host.SFValueGet("BB: max allowed ", &v));
  EXPECT_EQ(v, 12345u);  // written only when present

  char* text = nullptr;
  EXPECT_TRUE(host.SFStringGet("Name", &text));
  EXPECT_STREQ(text, "boot");
  // A stored number can be asked for as text and comes back in decimal.
  EXPECT_TRUE(host.SFStringGet("Bad block handling type", &text));
  EXPECT_STREQ(text, "1");
  // Reset for the same reason: a missing key must not write the pointer.
  text = nullptr;
  EXPECT_FALSE(host.SFStringGet("Missing", &text));
  EXPECT_EQ(text, nullptr);
}

TEST(JobFacts, TypeImageSizeOperationAndAbort) {
  Job job = small_job(2);
  job.type = JobType::read;
  Rig rig(job, host_only);
  SimHost& host = rig.host();
  EXPECT_EQ(host.JobTypeGet(), 2);
  EXPECT_EQ(std::string(host.JobInfoGet(JOB_INFO_IMAGE_SIZE)), std::to_string(2 * block_bytes(job.geometry())));
  // Even a number without a special meaning here gives a text that is not empty.
  EXPECT_NE(std::string(host.JobInfoGet(0x13)), "");
  EXPECT_EQ(host.CurOpInfoGet()[0], AlgorithmTypes::DEV_OP_NONE);
  // Delays are charged to the operation current at the time, so it is set before them: 3 ms and 7
  // us add up to 3,007,000 ns.
  host.set_current_op(AlgorithmTypes::DEV_OP_PROG_VERIFY);
  EXPECT_EQ(host.CurOpInfoGet()[0], AlgorithmTypes::DEV_OP_PROG_VERIFY);
  host.DelayMS(3);
  host.DelayUS(7);
  EXPECT_EQ(host.op_time_ns(AlgorithmTypes::DEV_OP_PROG_VERIFY), 3'007'000u);

  // Two checks still answer 0, and the third reports the abort.
  host.abort_after_checks(2);
  EXPECT_EQ(host.SysEvtChk(), 0);
  EXPECT_EQ(host.SysEvtChk(), 0);
  EXPECT_NE(host.SysEvtChk(), 0);
}

TEST(JobFacts, AbortFlagStopsAtOnce) {
  Rig rig(small_job(), host_only);
  EXPECT_EQ(rig.host().SysEvtChk(), 0);
  rig.host().request_abort();
  EXPECT_NE(rig.host().SysEvtChk(), 0);
}

TEST(Errors, ExceptionThrowRaisesHostError) {
  Rig rig(small_job(), host_only);
  try {
    rig.host().ExceptionThrow(553, 120, "stdnand", "wrong FPGA version");
    // Reached only if ExceptionThrow returns, which it must not do: callers rely on it to leave
    // the function.
    FAIL() << "returned";
  } catch (const HostError& e) {
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.line, 120u);
    EXPECT_EQ(e.file, "stdnand");
    EXPECT_EQ(e.text(), "error 553 at stdnand line 120: wrong FPGA version");
  }
  try {
    // A null message becomes an empty one, and the text then ends after the line number without
    // the colon.
    rig.host().ExceptionThrow(39, 7, "LM_Phapi", nullptr);
  } catch (const HostError& e) {
    EXPECT_EQ(e.message, "");
    EXPECT_EQ(e.text(), "error 39 at LM_Phapi line 7");
  }
}

TEST(EventLog, CapturedAndPassedOn) {
  Rig rig(small_job(), host_only);
  std::vector<std::string> live;
  // The callback gets each line as it is posted, while the rig keeps its own list. Both must end
  // up equal and in the same order.
  rig.host().on_event([&](const std::string& line) { live.push_back(line); });
  rig.host().EvtLogPost("first");
  rig.host().EvtLogPost("second");
  EXPECT_EQ(rig.event_log(), (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(live, rig.event_log());
  // The search matches part of a line: "cond" is found in "second".
  EXPECT_TRUE(rig.event_log_contains("cond"));
}

// ---- Supplies, pins, addresses ----

TEST(HostHardware, CallsLoggedInOrderAndForwardedToTheBoard) {
  Rig rig(small_job(), host_only);
  SimHost& host = rig.host();
  host.Supply2Set(180, false);
  host.Supply1Set(330, true);
  host.NandPinsSet(16, PIN_60, PIN_61, PIN_62, PIN_63);
  host.PinModeSet(PIN_60, 4, true);
  host.PinSet(PIN_20, 1, 0, 0);
  host.PowerStateSet(true);
  host.BBScanStateSet(1);
  host.LegacyModeSet(0);
  // The log writes plain numbers: PIN_60 appears as 96, which is 0x60, PIN_20 as 32, and true and
  // false as 1 and 0.
  EXPECT_EQ(rig.hw_calls(), (std::vector<std::string>{
                                "Supply2Set(180, 0)", "Supply1Set(330, 1)", "NandPinsSet(16, 96, 97, 98, 99)",
                                "PinModeSet(96, 4, 1)", "PinSet(32, 1, 0, 0)", "PowerStateSet(1)",
                                "BBScanStateSet(1)", "LegacyModeSet(0)"}));
  const Board& b = rig.board();
  EXPECT_EQ(b.supply(1), 330u);
  EXPECT_EQ(b.supply(2), 180u);
  EXPECT_TRUE(b.powered());
  EXPECT_EQ(b.pin_level(PIN_20), 1);
  // A pin that was not set answers -1, which tells it apart from a pin driven low.
  EXPECT_EQ(b.pin_level(PIN_21), -1);
  EXPECT_EQ(b.pin_mode(PIN_60), 4);
  EXPECT_TRUE(b.pin_active_low(PIN_60));
  EXPECT_EQ(b.nand_pins()[2], static_cast<u32>(PIN_62));
  EXPECT_TRUE(b.power_state());
  EXPECT_EQ(b.bb_scan_state(), 1);
  // Supply 1 at 0 is enough to make the board count as unpowered, although supply 2 is still at
  // 180.
  host.Supply1Set(0, true);
  EXPECT_FALSE(b.powered());
  EXPECT_TRUE(host.PinValidChk(PIN_20));
  EXPECT_FALSE(host.PinValidChk(PIN_EMPTY));
}

TEST(HostHardware, AddressesOfTheFpgaBlock) {
  Rig rig(small_job(), host_only);
  SimHost& host = rig.host();
  EXPECT_EQ(host.BaseAddrGet(), 0xFA400000u);
  // The single-socket port shares the base address. The gang port and the two compare registers
  // follow in steps of two bytes, as they are 16 bits wide.
  EXPECT_EQ(host.SingleSktBaseAddrGet(), 0xFA400000u);
  EXPECT_EQ(host.GangSktBaseAddrGet(), 0xFA400002u);
  EXPECT_EQ(host.CompareValueAddrGet(), 0xFA400004u);
  EXPECT_EQ(host.CompareMaskAddrGet(), 0xFA400006u);
  // A register's address is the base + 0x400 + 4 * id: id 6 gives offset 0x418, and id 26 gives
  // 0x400 + 0x68 = 0x468.
  EXPECT_EQ(host.RegAddrGet(6), 0xFA400418u);
  EXPECT_EQ(host.RegAddrGet(26), 0xFA400468u);
  // LM_Phapi's scope register: (address of REG_SOCKET & 0xFFFF0000) + 0xC.
  EXPECT_EQ((host.RegAddrGet(6) & 0xFFFF0000) + 0xC, fpga_scope);
  const u64 t0 = rtos::now_ns();
  // The delay moves the simulated clock by exactly the time asked for, with no cost for the call
  // itself.
  host.DelayUS(5);
  EXPECT_EQ(rtos::now_ns() - t0, 5000u);
  EXPECT_FALSE(host.MassStorageCtrl(0, nullptr, nullptr, nullptr));
}

}  // namespace
}  // namespace sim
