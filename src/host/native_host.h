// The doors of the platform the program was built for.
#pragma once

#ifdef _WIN32
#include "host/win32_files.h"
#include "host/win32_session.h"
namespace ovrank {
using NativeFileSystem = Win32FileSystem;
using NativeSession = Win32Session;
}  // namespace ovrank
#else
#include "host/posix_files.h"
#include "host/posix_session.h"
namespace ovrank {
using NativeFileSystem = PosixFileSystem;
using NativeSession = PosixSession;
}  // namespace ovrank
#endif
