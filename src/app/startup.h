// The program from its arguments to its exit status: the banner, where the
// database lies, its geometry, and which run this is.
#pragma once

#include <string>
#include <vector>

#include "host/host.h"

namespace ovrank {

// The doors come by value: they are two references.
int run_program(Host host, const std::vector<std::string>& arguments);

// A standard descriptor that is closed could not be given the null device:
// its number could go to a data file, so the program does not run at all.
int refuse_without_null_device(Host host, ErrorCode cause);

}  // namespace ovrank
