// nandjob: runs a job file on the simulated gang programmer.
#include "runner.h"

int main(int argc, char** argv) { return nandjob_main(argc, argv); }
