#include <string>
#include <vector>

#include "app/startup.h"
#include "host/native_host.h"

int main(int argc, char** argv) {
  ovrank::NativeHost host;
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return ovrank::run_program(host, arguments);
}
