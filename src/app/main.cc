#include <string>
#include <vector>

#include "app/startup.h"
#include "host/native_host.h"

int main(int argc, char** argv) {
  // The session first: it makes the standard descriptors safe before any
  // file is opened.
  ovrank::NativeSession session;
  ovrank::NativeFileSystem files;
  if (const ovrank::ErrorCode cause = session.null_device_error())
    return ovrank::refuse_without_null_device({files, session}, cause);
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return ovrank::run_program({files, session}, arguments);
}
