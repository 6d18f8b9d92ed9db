/*
 * Builds a zip archive as a run of strings that the caller sends in order, with no seeking back.
 * Each add() returns one entry's header and bytes, and records its checksum, size and offset in
 * entries_. finish() then turns those records into the directory, so it comes after the last
 * add(). written_ counts the bytes handed out so far, and the offsets hold only if every returned
 * string is sent whole and in order.
 */
#include "app/class/zip_writer.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <stdexcept>

namespace orphy::classroom {
namespace {

// Entry n is the CRC of the single byte n, worked out bit by bit at compile time, so that crc32_of
// needs one lookup per byte.
constexpr std::array<std::uint32_t, 256> crc_table() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
constexpr auto table = crc_table();

// Low byte first, whatever the machine's own byte order: 0x0403 goes out as 03 04.
void put16(std::string& out, std::uint32_t value) {
  out += static_cast<char>(value & 0xff);
  out += static_cast<char>((value >> 8) & 0xff);
}
void put32(std::string& out, std::uint32_t value) {
  put16(out, value & 0xffff);
  put16(out, value >> 16);
}

constexpr std::uint16_t version_needed = 20;
constexpr std::uint16_t utf8_names = 1u << 11;

}  // namespace

// Complementing on entry and exit lets a result be passed back as `crc` to go on with the next
// piece; empty input returns `crc` unchanged.
std::uint32_t crc32_of(std::string_view bytes, std::uint32_t crc) {
  crc = ~crc;
  for (const char byte : bytes) crc = table[(crc ^ static_cast<unsigned char>(byte)) & 0xff] ^ (crc >> 8);
  return ~crc;
}

std::string ZipWriter::add(std::string_view name, std::string_view bytes) {
  // 30 is the fixed part of the local header. The test comes before any change, so a throw leaves
  // the archive as it was.
  if (written_ + bytes.size() + name.size() + 30 > 0xfffffffful || entries_.size() >= 0xffff)
    throw std::length_error("the archive would need ZIP64");
  // The offset is taken before written_ grows: it is where this entry's header starts.
  const Entry entry{std::string(name), crc32_of(bytes), static_cast<std::uint32_t>(bytes.size()),
                    static_cast<std::uint32_t>(written_)};
  std::string out;
  put32(out, 0x04034b50);
  put16(out, version_needed);
  put16(out, utf8_names);
  put16(out, 0);  // stored
  put16(out, time_);
  put16(out, date_);
  put32(out, entry.crc);
  put32(out, entry.size);
  put32(out, entry.size);
  put16(out, static_cast<std::uint32_t>(name.size()));
  put16(out, 0);
  out += name;
  out += bytes;
  written_ += out.size();
  entries_.push_back(entry);
  return out;
}

std::string ZipWriter::finish() const {
  std::string directory;
  for (const Entry& entry : entries_) {
    put32(directory, 0x02014b50);
    put16(directory, version_needed);
    put16(directory, version_needed);
    put16(directory, utf8_names);
    put16(directory, 0);
    put16(directory, time_);
    put16(directory, date_);
    put32(directory, entry.crc);
    put32(directory, entry.size);
    put32(directory, entry.size);
    put16(directory, static_cast<std::uint32_t>(entry.name.size()));
    put16(directory, 0);  // extra
    put16(directory, 0);  // comment
    put16(directory, 0);  // disk
    put16(directory, 0);  // internal attributes
    put32(directory, 0);  // external attributes
    put32(directory, entry.offset);
    directory += entry.name;
  }
  // The end record needs the directory's size without itself, hence the copy; written_ is where
  // the directory starts.
  std::string end = directory;
  put32(end, 0x06054b50);
  put16(end, 0);
  put16(end, 0);
  put16(end, static_cast<std::uint32_t>(entries_.size()));
  put16(end, static_cast<std::uint32_t>(entries_.size()));
  put32(end, static_cast<std::uint32_t>(directory.size()));
  put32(end, static_cast<std::uint32_t>(written_));
  put16(end, 0);
  return end;
}

std::pair<std::uint16_t, std::uint16_t> dos_time_of(long long seconds_since_epoch) {
  const std::time_t t = static_cast<std::time_t>(seconds_since_epoch);
  std::tm local{};
  localtime_r(&t, &local);
  const int year = std::max(local.tm_year + 1900, 1980);
  // Seconds are kept in steps of two: 14:35:59 gives 28672 + 1120 + 29 = 29821.
  const auto time = static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
  const auto date = static_cast<std::uint16_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
  return {time, date};
}

}  // namespace orphy::classroom
