// The class zip as another program reads it: Info-ZIP's unzip tests every
// entry's CRC and gives back each file's bytes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/class/zip_writer.h"

namespace orphy::classroom {
namespace {

namespace fs = std::filesystem;

TEST(ZipWriter, Crc32MatchesTheCheckValueOfItsPolynomial) {
  EXPECT_EQ(crc32_of("123456789"), 0xCBF43926u);
  EXPECT_EQ(crc32_of(""), 0u);
  // Fed in pieces, the same.
  EXPECT_EQ(crc32_of("6789", crc32_of("12345")), crc32_of("123456789"));
}

TEST(ZipWriter, UnzipReadsBackEveryFileWhole) {
  const fs::path folder = fs::temp_directory_path() / ("orphy-zip-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const auto [time, date] = dos_time_of(1765790401);
  ZipWriter zip(time, date);
  std::string binary(70000, '\0');
  for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 7 + i / 256);
  const std::vector<std::pair<std::string, std::string>> files{
      {"bench-01.csv", "elapsed (s),time,A0 (V),status\n0.0,2026-12-15T10:20:01.000+01:00,2.5,\n"},
      {"empty.csv", ""},
      {"binary.bin", binary}};
  std::string bytes;
  for (const auto& [name, text] : files) bytes += zip.add(name, text);
  bytes += zip.finish();
  const fs::path archive = folder / "class.zip";
  std::ofstream(archive, std::ios::binary) << bytes;

  ASSERT_EQ(std::system(("unzip -tq '" + archive.string() + "' > /dev/null").c_str()), 0);
  ASSERT_EQ(std::system(("unzip -q -d '" + (folder / "out").string() + "' '" + archive.string() + "'").c_str()), 0);
  for (const auto& [name, text] : files) {
    std::ifstream in(folder / "out" / name, std::ios::binary);
    std::ostringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), text) << name;
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace orphy::classroom
