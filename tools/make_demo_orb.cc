// Writes a sample orbital database for trying ovrank out: 150-byte records
// (a file of 30005 bytes), well-known satellites in most slots, a few empty
// slots between them, and the rest of the 198 slots empty.
//
// The bytes after each name look like orbital elements (little-endian
// doubles), but they are made up: ovrank never reads them, it only moves
// them, so any plausible bytes serve.
//
//   make_demo_orb [FILE]     (FILE defaults to OV.ORB; an existing file is replaced)

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "orb_builder.h"

namespace {

constexpr std::size_t record_length = 150;

struct Satellite {
  const char* name;
  double inclination;  // degrees
  double mean_motion;  // revolutions per day
};

// nullptr leaves the slot empty.
const Satellite satellites[] = {
    {"ISS (ZARYA)", 51.64, 15.50},  {"HST", 28.47, 15.17},
    {"NOAA 15", 98.56, 14.26},      {"NOAA 18", 98.88, 14.13},
    {"NOAA 19", 99.05, 14.13},      {nullptr, 0, 0},
    {"METEOR-M 2", 98.62, 14.21},   {"METOP-B", 98.69, 14.21},
    {"METOP-C", 98.70, 14.21},      {"SUOMI NPP", 98.73, 14.20},
    {"TERRA", 98.09, 14.58},        {"AQUA", 98.22, 14.60},
    {nullptr, 0, 0},                {"LANDSAT 8", 98.22, 14.57},
    {"GOES 16", 0.05, 1.00},        {"AO-7", 101.99, 12.54},
    {"UO-11", 97.72, 15.11},        {"AO-27", 98.15, 14.32},
    {"FO-29", 98.53, 13.53},        {nullptr, 0, 0},
    {nullptr, 0, 0},                {"SO-50", 64.56, 14.82},
    {"AO-73", 97.48, 15.07},        {"AO-91", 97.58, 14.84},
    {"AO-92", 97.49, 15.32},        {"IO-86", 6.00, 14.76},
    {"RS-44", 82.52, 12.80},        {"PO-101", 97.47, 14.95},
    {nullptr, 0, 0},                {"CAS-4A", 43.02, 15.40},
    {"XW-2A", 98.62, 14.98},        {"LILACSAT-2", 97.45, 15.25},
    {"TIANGONG", 41.47, 15.61},     {"ENVISAT", 98.15, 14.38},
    {"SENTINEL-2A", 98.57, 14.31},  {"JASON-3", 66.04, 12.81},
};

// A double goes into the file byte by byte, least significant first.
void put_double(std::uint8_t* at, double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  for (int i = 0; i < 8; ++i) at[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

void put_u16(std::uint8_t* at, unsigned value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

void fill_elements(std::uint8_t* slot, int k, const Satellite& s) {
  put_double(slot + 24, 26350.5 + k * 0.125);                   // epoch
  put_double(slot + 32, s.inclination);
  put_double(slot + 40, (k * 37) % 360 + 0.25);                 // ascending node
  put_double(slot + 48, 0.0001 + (k % 7) * 0.0002);             // eccentricity
  put_double(slot + 56, (k * 71) % 360 + 0.5);                  // argument of perigee
  put_double(slot + 64, (k * 113) % 360 + 0.75);                // mean anomaly
  put_double(slot + 76, s.mean_motion);
  put_double(slot + 84, 0.00001 * (k % 5));                     // decay
  put_u16(slot + 132, 20000 + 100 * k);                         // orbit number
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fprintf(stderr, "usage: make_demo_orb [FILE]\n");
    return 2;
  }
  const std::string path = argc == 2 ? argv[1] : "OV.ORB";

  ovrank::tools::OrbBuilder builder(record_length);
  int k = 0;
  for (const Satellite& s : satellites) {
    if (s.name) {
      builder.slot(k, s.name);
      fill_elements(builder.slot_bytes(k), k, s);
    }
    ++k;
  }

  const std::vector<std::uint8_t>& bytes = builder.bytes();
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) {
    std::perror(path.c_str());
    return 1;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  if (std::fclose(out) != 0 || !written) {
    std::perror(path.c_str());
    return 1;
  }
  return 0;
}
