// Reading a job file (TOML) into a sim::Job. Every key is checked: a file that names a key
// this reader does not know, gives a value of the wrong type or range, or cannot be read
// at all raises JobFileError with one message that names the file, the line and the key,
// e.g. "job.toml:12: [sockets] key \"5\": socket number outside 1 to 4". So does a job
// that could not do what it says: no operation, every socket skipped, no bad-block scheme,
// a device geometry that no device record has, an image that is missing, empty, not whole
// pages or larger than the device.
#pragma once

#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "job.h"

namespace sim {

class JobFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the reader checks beyond the file itself.
struct JobFileContext {
  // Identifiers of the registered bad-block schemes; empty: any identifier is taken.
  std::vector<u32> schemes;
};

// Reads the job file at path ("-": standard input, named "<stdin>" in messages). A relative
// image path is taken from the job file's folder (standard input: the working folder).
Job load_job_file(const std::string& path, const JobFileContext& context = {});

// Reads a job from text. name stands for the file in messages; a relative image path is
// taken from folder.
Job load_job_text(std::string_view text, const std::string& name = "job.toml",
                  const std::filesystem::path& folder = {}, const JobFileContext& context = {});

// A text of a job file as messages show it: in double quotes, with quotes, backslashes and
// control characters escaped ("\n", "\x1B"), cut after 80 characters with the full length
// named, so that no key or value reaches the terminal raw or whole.
std::string shown_text(std::string_view text);

// The operation names a job may list, in the order a host usually runs them.
std::span<const std::string_view> job_operation_names();

}  // namespace sim
