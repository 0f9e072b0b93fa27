// The cause of the failure that a Windows call just reported, for both of
// the Windows doors.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "host/host.h"

namespace ovrank {

// Never zero, so that a failure cannot pass for success.
inline ErrorCode last_error() {
  const DWORD code = ::GetLastError();
  return code != 0 ? static_cast<ErrorCode>(code) : static_cast<ErrorCode>(ERROR_GEN_FAILURE);
}

}  // namespace ovrank
