// `nandjob schemes`: lists the bad-block schemes registered in this build.
#pragma once

#include <iosfwd>
#include <vector>

#include "nandtypes.h"

// Writes the listing to out; answers the exit status of the command.
int nandjob_list_schemes(std::ostream& out);

// The identifiers of the registered schemes, in registry order.
std::vector<u32> registered_scheme_ids();
