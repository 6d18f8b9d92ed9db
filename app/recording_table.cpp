/*
 * Turns the text of a recording file into plain vectors for the plot. read_recording_file loads
 * the bytes and passes them to read_recording, which has the library parse them; copy_table then
 * copies the result, so that nothing in RecordingTable depends on the library's table once that is
 * freed.
 */
#include "app/recording_table.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <sstream>

#include "orphy/orphy.h"

namespace orphy::app {
namespace {

struct TableFree {
  void operator()(orphy_file_table* table) const { orphy_file_table_free(table); }
};

std::string last_error_text() {
  // The first call only asks for the length, and the 1 makes room for the closing NUL; the second
  // fills the buffer and its result trims the text. A message of 12 characters gets 13 bytes, then
  // shrinks to 12.
  std::string text(orphy_last_error(nullptr, 0) + 1, '\0');
  text.resize(orphy_last_error(text.data(), text.size()));
  return text;
}

void copy_table(const orphy_file_table* read, RecordingTable& table) {
  std::size_t columns = 0;
  std::size_t rows = 0;
  const double* elapsed = nullptr;
  const char* first_time = nullptr;
  // Asks for the texts of row 0, so the caller must have turned away a table without rows.
  if (orphy_file_table_size(read, &columns, &rows) != ORPHY_OK ||
      orphy_file_table_elapsed(read, &elapsed) != ORPHY_OK ||
      orphy_file_table_row_texts(read, 0, &first_time, nullptr) != ORPHY_OK)
    throw std::bad_alloc();
  table.elapsed.assign(elapsed, elapsed + rows);
  table.first_time = first_time;
  for (std::size_t c = 0; c < columns; ++c) {
    orphy_file_column column{};
    const double* values = nullptr;
    if (orphy_file_table_column(read, c, &column) != ORPHY_OK || orphy_file_table_values(read, c, &values) != ORPHY_OK)
      throw std::bad_alloc();
    table.columns.push_back({column.name, column.unit});
    table.values.emplace_back(values, values + rows);
  }
}

}  // namespace

ReadResult read_recording(std::string_view text, RecordingTable& table) {
  // Cleared first, so a failed read does not leave an earlier recording's data behind.
  table = RecordingTable{};
  orphy_file_table* read = nullptr;
  std::size_t line = 0;
  if (orphy_file_read(text.data(), text.size(), &read, &line) != ORPHY_OK) return {false, line, last_error_text()};
  // Owned from here on, so the table is freed on each return and also when copy_table throws.
  const std::unique_ptr<orphy_file_table, TableFree> owned(read);
  std::size_t rows = 0;
  orphy_file_table_size(read, nullptr, &rows);
  if (rows == 0) return {false, line, "the file has a header but no row to plot"};
  copy_table(read, table);
  return {true, line, {}};
}

ReadResult read_recording_file(const std::string& path, RecordingTable& table) {
  // The name is UTF-8 on every system, whatever Windows' narrow code page.
  std::ifstream in(std::filesystem::path(std::u8string(path.begin(), path.end())), std::ios::binary);
  if (!in) return {false, 0, "cannot open " + path};
  std::ostringstream text;
  text << in.rdbuf();
  return read_recording(text.str(), table);
}

}  // namespace orphy::app
