// The host of the platform the program was built for.
#pragma once

#ifdef _WIN32
#include "host/win32_host.h"
namespace ovrank {
using NativeHost = Win32Host;
}
#else
#include "host/posix_host.h"
namespace ovrank {
using NativeHost = PosixHost;
}
#endif
