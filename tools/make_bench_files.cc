// Writes the files the benchmark measures, into the directory given:
//
//   OV.ORB         the largest database, 65535 bytes (record length 327 and
//                  130 trailing bytes), all 198 slots occupied by names of
//                  18 characters that share their first 15
//   reversed.lst   the 198 names in reverse slot order
//   unmatched.lst  198 names that no slot has
//   one_name.lst   the last slot's name on all 198 lines
//
//   make_bench_files DIR

#include <cstdio>
#include <string>
#include <vector>

#include "orb_builder.h"

namespace {

constexpr std::size_t record_length = 327;
constexpr std::size_t trailing_bytes = 130;
constexpr int slots = 198;

// The shared prefix makes every comparison of two names run to its end.
std::string name(int number) { return "SATELLITE-BENCH" + std::to_string(100 + number); }

bool write_file(const std::string& path, const std::string& bytes) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) {
    std::perror(path.c_str());
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  if (std::fclose(out) != 0 || !written) {
    std::perror(path.c_str());
    return false;
  }
  return true;
}

std::string list_of(const std::vector<int>& numbers) {
  std::string text;
  for (int n : numbers) text += name(n) + "\r\n";
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_bench_files DIR\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  ovrank::tools::OrbBuilder builder(record_length, trailing_bytes);
  std::vector<int> reversed, unmatched, one_name;
  for (int k = 0; k < slots; ++k) {
    builder.slot(k, name(k));
    reversed.push_back(slots - 1 - k);
    unmatched.push_back(slots + 100 + k);
    one_name.push_back(slots - 1);
  }
  const bool ok = write_file(dir + "OV.ORB", builder.str()) &&
                  write_file(dir + "reversed.lst", list_of(reversed)) &&
                  write_file(dir + "unmatched.lst", list_of(unmatched)) &&
                  write_file(dir + "one_name.lst", list_of(one_name));
  return ok ? 0 : 1;
}
