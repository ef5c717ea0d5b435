// What a job came to, per socket and as a whole, and the two ways the job runner tells it:
// result lines for people, one JSON document for programs (--json).
#pragma once

#include <array>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim_host.h"

struct SocketResult {
  enum class State { passed, failed, not_finished, skipped };
  int socket = 0;  // host numbering, 1 to 4
  State state = State::not_finished;
  std::optional<sim::SocketFail> fail;  // the first failure the algorithm reported
  std::string runner_fail;              // else the runner's reason ("verify ended with result 5")
  std::string why;                      // the host's words for the failure (SimHost::fail_reason)
  std::optional<std::vector<u32>> bad_blocks;  // the device blocks found bad at power-up
};

struct JobReport {
  int status = 0;  // NandjobStatus
  std::array<SocketResult, 4> sockets;  // by host socket, 1 first
  std::vector<std::string> events;      // the event log
  std::string error;                    // what ended the job early (an algorithm error)
  std::string error_line;               // the algorithm's event-log line before its error
  bool stopped = false;
  u32 image_blocks = 0;                 // image blocks of the job's requests
  u32 unprogrammed = 0;                 // image blocks holding data that a program left out
  u32 first_unprogrammed = 0;
  u32 last_unprogrammed = 0;
  std::string read_problem;             // why no read-back file was written
  std::size_t findings = 0;             // checker findings
  std::string first_finding;
  std::vector<std::string> unread_features;  // keys the module never asked for in a whole job
  u32 unasked_features = 0;             // keys not asked for when the job ended early
  u64 device_time_ns = 0;
  std::vector<std::pair<std::string, u64>> op_times_ns;  // operations that took time, in order
};

// The name of an operation in results: "program", "read-verify", "set-up".
std::string_view op_name(AlgorithmTypes::DEV_OP_E op);

// The reason a socket failed, from the first failure the algorithm reported for it:
// "program at block 100 page 3, value 0x0001" (addresses are block << 12 | page), or
// "idcheck, address 0x0, value 0x0001" for the operations that name no page.
std::string socket_fail_text(const sim::SocketFail& fail);

// "socket 2: FAIL (program at block 5 page 3, value 0x00C0): the device is write-protected"
std::string result_line(const SocketResult& result);

std::string time_text(u64 ns);

// The JSON document of the report: status, the outcome per socket, the image blocks not
// programmed, the checker findings, the simulated times and the event log.
void write_json(const JobReport& report, std::ostream& out);

// The JSON document of a job that could not run: status "error" and the message.
void write_json_error(const std::string& message, std::ostream& out);

// "socket 1: bad blocks 12, 400" or "socket 2: no bad blocks" (empty without a list).
std::string bad_blocks_line(const SocketResult& result);
