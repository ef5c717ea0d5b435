// `nandjob schemes`: lists the bad-block schemes registered in this build.
#pragma once

#include <iosfwd>

// Writes the listing to out; answers the exit status of the command.
int nandjob_list_schemes(std::ostream& out);
