// Reading a job file (TOML) into a sim::Job. Every key is checked: a file that names a key
// this reader does not know, gives a value of the wrong type or range, or cannot be read
// at all raises JobFileError with one message that names the file, the line and the key,
// e.g. "job.toml:12: [sockets] key \"5\": socket number outside 1 to 4".
#pragma once

#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "job.h"

namespace sim {

class JobFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the job file at path. A relative image path is taken from the job file's folder.
Job load_job_file(const std::string& path);

// Reads a job from text. name stands for the file in messages; a relative image path is
// taken from folder.
Job load_job_text(std::string_view text, const std::string& name = "job.toml",
                  const std::filesystem::path& folder = {});

// The operation names a job may list, in the order a host usually runs them.
std::span<const std::string_view> job_operation_names();

}  // namespace sim
