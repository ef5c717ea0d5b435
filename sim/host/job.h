// One job of the simulated programmer: the board it runs on, the sockets' devices and
// faults, the image, the operations and the job's options and special features. The job
// runner fills it from a job file; tests fill it in directly.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "board_config.h"
#include "nandtypes.h"

namespace sim {

// A whole text as a number, decimal or 0x hexadecimal; nothing when it is not one (the
// job's FPGA names and the special-feature values share it).
std::optional<u32> parse_number(std::string_view text);

enum class JobType {
  program = 1,  // JobTypeGet answers 1
  read = 2,     // JobTypeGet answers 2
};

// How an image file lays out its bytes.
enum class ImageLayout {
  page,  // pages of main and spare bytes, block after block (what NAND dump tools write)
  main,  // main bytes only: each page gets erased spare bytes, the last one 0xFF padding
};

// Where the image comes from. With a file name the file is read in its layout; with random
// set, `blocks` blocks of the job's geometry are generated: main bytes from the seed, spare
// bytes erased (0xFF). Otherwise `bytes` holds the image itself (tests); an empty image is
// allowed there.
struct ImageSource {
  std::string file;
  ImageLayout layout = ImageLayout::page;
  bool pad = false;  // a page-layout file may end inside a page (the rest reads 0xFF)
  bool random = false;
  u32 seed = 1;
  u32 blocks = 0;
  std::vector<u8> bytes;
};

// A special feature's value: a number or a text, as the job gives it.
using FeatureValue = std::variant<u32, std::string>;

struct Job {
  // [board] and [sockets]: board type, FPGA kind, the device in every populated socket
  // (this build's device by default) and the fault plan. board.sockets is indexed by DUT
  // index 0..3; the host numbers the same sockets 4 - index.
  BoardConfig board;
  // [device]: the device record (device_catalog.h) whose geometry board.device holds; the
  // job runner makes the module's records describe it. Empty: the records stay as they
  // are (tests that patch them themselves).
  std::string device_record;

  // [job]
  ImageSource image;
  std::optional<u32> blocks;          // image blocks of every request; default: the image
                                      // size rounded up to whole blocks
  JobType type = JobType::program;
  std::vector<std::string> operations;  // idcheck, blankcheck, erase, program, verify, read,
                                        // program-verify, read-verify
  bool byte_swap = false;
  u32 work_space = 1u << 20;          // bytes of the host work space
  u32 host_memory = 64u << 20;        // bytes of host memory the module may hold at once (MemAlloc)
  int read_socket = 0;                // host numbering 1..4; 0: the lowest-numbered active
  bool stop_on_fail = false;

  // [special_features]: exact key text -> value.
  std::map<std::string, FeatureValue, std::less<>> special_features;

  const BoardConfig& board_config() const { return board; }
  const NandGeometry& geometry() const { return board.device; }
  SocketSetup& socket(int dut) { return board.sockets[static_cast<std::size_t>(dut)]; }
  const SocketSetup& socket(int dut) const { return board.sockets[static_cast<std::size_t>(dut)]; }

  // DUT mask of the sockets that take part (neither skipped); bit i = DUT i.
  u8 participating_duts() const;
  // The DUT index the job reads from: read_socket when set, else the lowest-numbered host
  // socket (the highest DUT index) that takes part; -1 when none does.
  int read_dut() const;
};

// FPGA kinds as a job names them:
//   "standard"            version 0x0008 ("standard-0xVVVV" names another version)
//   "x16-tsop"            version 0xF019
//   "accelerated-N"       version 0xF111, revision N
//   "accelerated-f110-N"  version 0xF110, revision N
//   "streaming-N"         version 0xF112, revision N
// nullopt when the text names none of them.
std::optional<FpgaConfig> parse_fpga(std::string_view text);
// The job's name of an FPGA configuration (parse_fpga's inverse).
std::string fpga_name(const FpgaConfig& fpga);

}  // namespace sim
