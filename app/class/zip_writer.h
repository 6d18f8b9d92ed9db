// A zip archive written front to back, its files stored as they are: each
// file's bytes go out as soon as they are added, only the directory waits
// for the end. No ZIP64: the class's row limits keep an archive far below
// 4 GiB.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orphy::classroom {

std::uint32_t crc32_of(std::string_view bytes, std::uint32_t crc = 0);

class ZipWriter {
public:
  // `dos_time`/`dos_date` stamp every entry (MS-DOS format).
  ZipWriter(std::uint16_t dos_time, std::uint16_t dos_date) : time_(dos_time), date_(dos_date) {}

  // The local header and the file's bytes, to send now.
  std::string add(std::string_view name, std::string_view bytes);
  // The central directory and its end record.
  std::string finish() const;

private:
  struct Entry {
    std::string name;
    std::uint32_t crc;
    std::uint32_t size;
    std::uint32_t offset;
  };
  std::uint16_t time_, date_;
  std::vector<Entry> entries_;
  std::uint64_t written_ = 0;
};

// The local time `seconds_since_epoch` in MS-DOS form: {time, date}.
std::pair<std::uint16_t, std::uint16_t> dos_time_of(long long seconds_since_epoch);

}  // namespace orphy::classroom
