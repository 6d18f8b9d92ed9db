// The export directory of each build, read straight from the file and held
// against the one export table.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "exports/export_table_rows.h"
#include "tests/win32/host_support.h"

namespace orphy::host_test {
namespace {

// A PE image file, read through RVAs.
class PeFile {
 public:
  // Walks from the DOS header to the NT headers and on to the section table. Each failed check
  // returns early and leaves valid_ false; a file that cannot be opened gives no bytes and fails
  // the first one. Callers test valid() before they rely on the other methods.
  explicit PeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    bytes_.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (bytes_.size() < 0x40 || u16(0) != 0x5A4D) return;
    const std::uint32_t nt = u32(0x3C);
    if (u32(nt) != 0x00004550) return;
    // The 4-byte signature is followed by the 20-byte file header, and the optional header starts
    // right after that.
    const std::uint32_t file_header = nt + 4;
    const std::uint16_t section_count = u16(file_header + 2);
    const std::uint16_t optional_size = u16(file_header + 16);
    optional_ = file_header + 20;
    // The fixed offsets 28, 96 and 100 used below fit the PE32 layout; the 64-bit form places
    // these fields elsewhere.
    if (u16(optional_) != 0x10B) return;  // PE32
    // The section table follows the optional header, whose length is read from the file header and
    // not assumed.
    const std::uint32_t sections = optional_ + optional_size;
    for (std::uint16_t i = 0; i < section_count; ++i) {
      const std::uint32_t at = sections + 40u * i;
      Section s;
      // A name of 8 characters fills its field with no zero after it, so the length has to be
      // bounded.
      s.name.assign(bytes_.data() + at, strnlen(bytes_.data() + at, 8));
      s.virtual_size = u32(at + 8);
      s.rva = u32(at + 12);
      s.raw_size = u32(at + 16);
      s.raw_offset = u32(at + 20);
      s.characteristics = u32(at + 36);
      sections_.push_back(s);
    }
    valid_ = true;
  }

  bool valid() const { return valid_; }
  std::uint32_t image_base() const { return u32(optional_ + 28); }
  // Directory entries are 8 bytes each, the RVA first and the size 4 bytes later: index 0 is read
  // at 96 and 100, index 1 at 104 and 108.
  std::uint32_t directory_rva(int index) const { return u32(optional_ + 96 + 8u * index); }
  std::uint32_t directory_size(int index) const { return u32(optional_ + 100 + 8u * index); }

  std::uint16_t u16_at(std::uint32_t rva) const { return u16(offset_of(rva)); }
  std::uint32_t u32_at(std::uint32_t rva) const { return u32(offset_of(rva)); }
  std::string text_at(std::uint32_t rva) const {
    const std::uint32_t at = offset_of(rva);
    return at < bytes_.size() ? std::string(bytes_.data() + at, strnlen(bytes_.data() + at, bytes_.size() - at))
                              : std::string();
  }
  // The section holding rva, or an empty name.
  std::string section_of(std::uint32_t rva) const {
    for (const Section& s : sections_) {
      // The virtual size counts here, because an address can belong to a section without having
      // bytes in the file; offset_of() needs the raw size instead.
      if (rva >= s.rva && rva < s.rva + s.virtual_size) return s.name;
    }
    return {};
  }
  bool executable(std::uint32_t rva) const {
    for (const Section& s : sections_) {
      // This bit of the characteristics marks a section whose memory may be executed.
      if (rva >= s.rva && rva < s.rva + s.virtual_size) return (s.characteristics & 0x20000000u) != 0;
    }
    return false;
  }

 private:
  struct Section {
    std::string name;
    std::uint32_t virtual_size, rva, raw_size, raw_offset, characteristics;
  };
  // Turns an RVA into a file offset: with a section at RVA 0x1000 stored at 0x400, 0x1010 becomes
  // 0x410. An address with no bytes in the file gives the file's size, which makes u16() and u32()
  // return 0 and text_at() an empty string.
  std::uint32_t offset_of(std::uint32_t rva) const {
    for (const Section& s : sections_) {
      if (rva >= s.rva && rva < s.rva + s.raw_size) return rva - s.rva + s.raw_offset;
    }
    return static_cast<std::uint32_t>(bytes_.size());
  }
  std::uint16_t u16(std::uint32_t at) const {
    if (at + 2 > bytes_.size()) return 0;
    std::uint16_t v;
    // Copied bytewise, since a field can lie at an unaligned offset.
    std::memcpy(&v, bytes_.data() + at, 2);
    return v;
  }
  std::uint32_t u32(std::uint32_t at) const {
    if (at + 4 > bytes_.size()) return 0;
    std::uint32_t v;
    std::memcpy(&v, bytes_.data() + at, 4);
    return v;
  }

  std::vector<char> bytes_;
  std::vector<Section> sections_;
  // File offset of the optional header, from which the image base and the directories are read.
  std::uint32_t optional_ = 0;
  bool valid_ = false;
};

// The parameter is the number in the module's file name; one run checks one build.
class ExportDirectory : public ::testing::TestWithParam<int> {};

TEST_P(ExportDirectory, MatchesTheExportTable) {
  const int port = GetParam();
  const std::string module_name = "sondrel_orphy" + std::to_string(port) + ".exe";
  const PeFile pe(program_folder() + "\\" + module_name);
  ASSERT_TRUE(pe.valid()) << module_name << " is no 32-bit PE file";

  const std::uint32_t directory = pe.directory_rva(0);
  ASSERT_NE(directory, 0u) << "no export directory";
  EXPECT_EQ(pe.u32_at(directory + 0), 0u) << "characteristics";
  EXPECT_EQ(pe.u32_at(directory + 4), 0u) << "time stamp";
  EXPECT_EQ(pe.u16_at(directory + 8), 0u) << "major version";
  EXPECT_EQ(pe.u16_at(directory + 10), 0u) << "minor version";
  EXPECT_EQ(pe.text_at(pe.u32_at(directory + 12)), module_name);
  EXPECT_EQ(pe.u32_at(directory + 16), 1u) << "ordinal base";
  const std::uint32_t function_count = pe.u32_at(directory + 20);
  const std::uint32_t name_count = pe.u32_at(directory + 24);
  ASSERT_EQ(function_count, export_table::rows.size());
  ASSERT_EQ(name_count, export_table::rows.size());
  // The two checks above compare the file with the table; this fixed number also catches a row
  // added to or dropped from the table itself.
  EXPECT_EQ(function_count, 59u);
  const std::uint32_t functions = pe.u32_at(directory + 28);
  const std::uint32_t names = pe.u32_at(directory + 32);
  const std::uint32_t name_ordinals = pe.u32_at(directory + 36);

  // The address table: every ordinal leads into code; rows naming the same
  // entry point share its address, different entry points never do.
  std::map<std::string, std::uint32_t> address_of_target;
  std::set<std::uint32_t> addresses;
  for (const auto& row : export_table::rows) {
    // The address table is indexed from 0 while the ordinal base is 1, so ordinal 1 is entry 0.
    const std::uint32_t address = pe.u32_at(functions + 4 * (row.ordinal - 1));
    SCOPED_TRACE(row.ordinal);
    EXPECT_NE(address, 0u);
    EXPECT_TRUE(pe.executable(address)) << "ordinal " << row.ordinal << " points into " << pe.section_of(address);
    // emplace keeps an address already stored for the target, so at->second is the one from its
    // first row and each later row is compared with that.
    const auto [at, inserted] = address_of_target.emplace(row.target, address);
    EXPECT_EQ(at->second, address);
    addresses.insert(address);
  }
  // If two targets shared an address, the set would hold fewer entries than the map.
  EXPECT_EQ(addresses.size(), address_of_target.size());

  // The name table: sorted by bytes, each (name, ordinal) of the table once.
  std::vector<std::pair<std::string, unsigned>> listed;
  for (std::uint32_t i = 0; i < name_count; ++i) {
    // Names and name ordinals are parallel arrays. The second holds 16-bit indexes into the
    // address table, not ordinals, so the base of 1 is added back.
    listed.emplace_back(pe.text_at(pe.u32_at(names + 4 * i)), pe.u16_at(name_ordinals + 2 * i) + 1u);
  }
  for (std::size_t i = 1; i < listed.size(); ++i) {
    // Equal neighbours are allowed because some names are exported twice. The order itself
    // matters, since a lookup by name searches this table by halves.
    EXPECT_LE(std::strcmp(listed[i - 1].first.c_str(), listed[i].first.c_str()), 0)
        << listed[i - 1].first << " listed before " << listed[i].first;
  }
  using NamedOrdinals = std::multiset<std::pair<std::string, unsigned>>;
  NamedOrdinals expected;
  for (const auto& row : export_table::rows) expected.emplace(row.name, row.ordinal);
  // Multisets compare without regard to order but keep duplicates, so a pair listed twice would
  // not pass for one.
  EXPECT_EQ(NamedOrdinals(listed.begin(), listed.end()), expected);

  std::map<std::string, std::set<unsigned>> ordinals_of;
  for (const auto& [name, ordinal] : listed) ordinals_of[name].insert(ordinal);
  // Four names have two ordinals each, as listed below, so the 59 entries carry 59 - 4 = 55
  // different names.
  EXPECT_EQ(ordinals_of.size(), 55u);
  using Ordinals = std::set<unsigned>;
  EXPECT_EQ(ordinals_of["rsa"], Ordinals({40, 43}));
  EXPECT_EQ(ordinals_of["rsad"], Ordinals({39, 42}));
  EXPECT_EQ(ordinals_of["rsb"], Ordinals({38, 41}));
  EXPECT_EQ(ordinals_of["stdrsad"], Ordinals({14, 21}));
  EXPECT_EQ(ordinals_of.count("stdrsa"), 0u);
}

TEST(ExportDirectories, DifferOnlyInTheModuleName) {
  const auto directory_bytes = [](int port) {
    const PeFile pe(program_folder() + "\\sondrel_orphy" + std::to_string(port) + ".exe");
    const std::uint32_t directory = pe.directory_rva(0);
    std::string fields;
    // The name field at offset 12 is left out, as it leads to the module name that differs between
    // builds. The function addresses are not compared either.
    for (std::uint32_t at : {0u, 4u, 16u, 20u, 24u}) fields += std::to_string(pe.u32_at(directory + at)) + " ";
    const std::uint32_t names = pe.u32_at(directory + 32);
    const std::uint32_t name_ordinals = pe.u32_at(directory + 36);
    for (std::uint32_t i = 0; i < pe.u32_at(directory + 24); ++i) {
      // The stored index is used as it is; both sides of the comparison come from this function,
      // so the ordinal base does not matter.
      fields += pe.text_at(pe.u32_at(names + 4 * i)) + "=" + std::to_string(pe.u16_at(name_ordinals + 2 * i)) + " ";
    }
    return fields;
  };
  const std::string first = directory_bytes(1);
  ASSERT_FALSE(first.empty());
  for (int port = 2; port <= 5; ++port) EXPECT_EQ(directory_bytes(port), first) << port;
}

INSTANTIATE_TEST_SUITE_P(EveryBuild, ExportDirectory, ::testing::Values(1, 2, 3, 4, 5));

}  // namespace
}  // namespace orphy::host_test
