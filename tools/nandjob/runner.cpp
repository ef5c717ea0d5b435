// Command line of the job runner.
#include "runner.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "device_catalog.h"
#include "job_file.h"
#include "job_report.h"
#include "job_run.h"
#include "schemes.h"

namespace {

// Turns a command line into an exit status by listing schemes, listing device records, or loading
// a job file and passing it to run_job. CLI11 writes the parsed values straight into job_path and
// a RunOptions bound by reference, so both are declared before parsing and read only after it. A
// bad command line or job file ends with NANDJOB_CANNOT_RUN before run_job is reached.
constexpr const char* kVersion = "nandjob 1.0";
// Keep in step with the add_subcommand calls: a command missing here is refused before CLI11 sees
// it.
constexpr const char* kCommands[] = {"run", "schemes", "devices"};

// `nandjob devices`: every device record a job's [device] table may name.
int list_devices(std::ostream& out) {
  // The loop variable must stay a reference, because the default device is recognised by comparing
  // addresses and a copy would never match.
  for (const sim::DeviceRecord& r : sim::device_records()) {
    char line[200];
    std::snprintf(line, sizeof line, "%-14s %s (%u + %u words), bad-block mark at spare byte %u%s\n",
                  std::string(r.name).c_str(), r.summary().c_str(), static_cast<unsigned>(r.main_words()),
                  static_cast<unsigned>(r.spare_words()), static_cast<unsigned>(r.mark_byte()),
                  &r == &sim::build_device_record() ? ", this build's device (the default)" : "");
    out << line;
  }
  return NANDJOB_PASSED;
}

}  // namespace

int nandjob_main(int argc, char** argv) { return nandjob_main(argc, argv, std::cout, std::cerr); }

int nandjob_main(int argc, char** argv, std::ostream& out, std::ostream& err) {
  // A first word that is no option must be a command: say which ones there are.
  if (argc > 1 && argv[1][0] != '-') {
    bool known = false;
    for (const char* c : kCommands) known = known || std::strcmp(argv[1], c) == 0;
    if (!known) {
      err << "nandjob: unknown command \"" << argv[1] << "\": expected run, schemes or devices (nandjob --help)\n";
      return NANDJOB_CANNOT_RUN;
    }
  }

  CLI::App app("Runs NAND programming jobs on the simulated gang programmer.", "nandjob");
  app.require_subcommand(1);
  app.set_version_flag("--version", kVersion);

  std::string job_path;
  RunOptions options;
  CLI::App* run = app.add_subcommand("run", "Run one job file");
  run->add_option("job", job_path, "Job file (TOML); - reads it from standard input")->required()->type_name("JOB.toml");
  run->add_option("--dump", options.dump_dir, "Write each populated socket's device to DIR/socket1.bin .. socket4.bin")
      ->type_name("DIR");
  run->add_option("--read", options.read_file, "Write the image read back to FILE")->type_name("FILE");
  run->add_flag("-q,--quiet", options.quiet, "No event log and no progress line: the result lines only");
  run->add_flag("-v,--verbose", options.verbose,
                "Also the algorithm's debug channel and every finding of the board's checkers");
  run->add_flag("--json", options.json, "Write the result as one JSON document on standard output");
  CLI::App* schemes = app.add_subcommand("schemes", "List the registered bad-block schemes");
  CLI::App* devices = app.add_subcommand("devices", "List the device records a job's [device] table may name");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help and --version also arrive as exceptions; app.exit prints their text and returns 0, so
    // they count as passed. Any other CLI11 code is folded into 2.
    const int code = app.exit(e, out, err);
    return code == 0 ? NANDJOB_PASSED : NANDJOB_CANNOT_RUN;
  }

  // require_subcommand(1) lets exactly one command through, so falling past both tests means run
  // was given.
  if (schemes->parsed()) return nandjob_list_schemes(out);
  if (devices->parsed()) return list_devices(out);

  sim::Job job;
  try {
    job = sim::load_job_file(job_path, sim::JobFileContext{registered_scheme_ids()});
  } catch (const sim::JobFileError& e) {
    err << "nandjob: " << e.what() << '\n';
    // With --json the message goes to both streams, so a reader of standard output still gets a
    // document.
    if (options.json) write_json_error(e.what(), out);
    return NANDJOB_CANNOT_RUN;
  }
  // The progress line goes to the terminal on standard error, so that standard output
  // stays the job's record when it is kept in a file.
  options.progress = &err == &std::cerr && ::isatty(STDERR_FILENO) != 0;
  options.progress_out = &err;
  install_stop_handler();
  const int status = run_job(job, options, out, err);
  remove_stop_handler();
  return status;
}
