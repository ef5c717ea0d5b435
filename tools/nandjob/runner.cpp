// Command line of the job runner.
#include "runner.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>

#include "job_file.h"
#include "job_run.h"
#include "schemes.h"

int nandjob_main(int argc, char** argv) { return nandjob_main(argc, argv, std::cout, std::cerr); }

int nandjob_main(int argc, char** argv, std::ostream& out, std::ostream& err) {
  CLI::App app("Runs NAND programming jobs on the simulated gang programmer.", "nandjob");
  app.require_subcommand(1);

  std::string job_path;
  RunOptions options;
  CLI::App* run = app.add_subcommand("run", "Run one job file");
  run->add_option("job", job_path, "Job file (TOML)")->required()->type_name("JOB.toml");
  run->add_option("--dump", options.dump_dir, "Write each populated socket's device to DIR/socket1.bin .. socket4.bin")
      ->type_name("DIR");
  run->add_option("--read", options.read_file, "Write the image read back to FILE")->type_name("FILE");
  CLI::App* schemes = app.add_subcommand("schemes", "List the registered bad-block schemes");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e, out, err);
    return code == 0 ? NANDJOB_PASSED : NANDJOB_CANNOT_RUN;
  }

  if (schemes->parsed()) return nandjob_list_schemes(out);

  sim::Job job;
  try {
    job = sim::load_job_file(job_path);
  } catch (const sim::JobFileError& e) {
    err << "nandjob: " << e.what() << '\n';
    return NANDJOB_CANNOT_RUN;
  }
  options.progress = &out == &std::cout && ::isatty(STDOUT_FILENO) != 0;
  install_stop_handler();
  const int status = run_job(job, options, out, err);
  remove_stop_handler();
  return status;
}
