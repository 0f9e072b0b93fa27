// The program from its arguments to its exit status: the banner, where the
// database lies, its geometry, and which run this is.
#pragma once

#include <string>
#include <vector>

#include "host/host.h"

namespace ovrank {

// The doors come by value: they are two references.
int run_program(Host host, const std::vector<std::string>& arguments);

}  // namespace ovrank
