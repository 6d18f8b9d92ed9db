/*
 * Parses the text of a recording into columns of numbers, line by line. The first line that is
 * neither blank nor a comment must be the header; it fixes the separator, the decimal mark, the
 * channels and the number of cells, and every later line is held to these. Reading stops at the
 * first problem and reports its line and reason. The table is filled along the way, so after a
 * failure it may hold part of a row, with lists of unequal length, and must not be used.
 */
#include "lib/recording/file_table.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace orphy::recording {
namespace {

// Stands for an empty cell. Since read_number refuses a written "nan", NaN in the values has no
// other meaning.
constexpr double no_value = std::numeric_limits<double>::quiet_NaN();

// One line split into cells, quotes understood ("a""b" is a"b).
bool split_cells(std::string_view line, char separator, std::vector<std::string>& cells, std::string& why) {
  cells.clear();
  std::string cell;
  bool quoted = false;
  bool was_quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c != '"') {
        cell += c;
      } else if (i + 1 < line.size() && line[i + 1] == '"') {
        cell += '"';
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == '"' && cell.empty() && !was_quoted) {
      quoted = was_quoted = true;
    } else if (c == separator) {
      cells.push_back(std::move(cell));
      // A string that was moved from has unspecified contents, so it is emptied before reuse.
      cell.clear();
      was_quoted = false;
    } else {
      cell += c;
    }
  }
  if (quoted) {
    why = "a quoted cell is not closed";
    return false;
  }
  // No separator follows the last cell, so it is added here. A line that ends in a separator thus
  // gets an empty last cell, which is how a row without a status arrives.
  cells.push_back(std::move(cell));
  return true;
}

// Far beyond anything the box measures or a recording lasts; the plot's
// arithmetic stays exact within it.
constexpr double largest_magnitude = 1e15;

enum class NumberRead { ok, not_a_number, too_large };

NumberRead read_number(std::string_view text, char decimal, double& value) {
  // The length limit also keeps the copy below within the buffer.
  if (text.empty() || text.size() > 64) return NumberRead::not_a_number;
  char buffer[65];
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // In a file with decimal commas a point is an error, so "1.5" is refused there while "1,5"
    // reads as 1.5.
    if (c == '.' && decimal != '.') return NumberRead::not_a_number;
    buffer[i] = c == decimal ? '.' : c;
  }
  const auto [end, error] = std::from_chars(buffer, buffer + text.size(), value);
  if (error == std::errc::result_out_of_range) return NumberRead::too_large;
  // from_chars stops at the first character it cannot use; unless that is the end of the text, as
  // it is not in "12V", the cell is no number.
  if (error != std::errc{} || end != buffer + text.size()) return NumberRead::not_a_number;
  if (std::isnan(value)) return NumberRead::not_a_number;
  // "inf" parses without an error and is turned away here as too large.
  return std::abs(value) <= largest_magnitude ? NumberRead::ok : NumberRead::too_large;
}

std::string number_problem(NumberRead read) {
  return read == NumberRead::too_large ? " is beyond 1e15 in size" : " is not a number";
}

// "A0 (V)" -> A0, V; "B2" -> B2.
FileColumn column_from_label(const std::string& label) {
  // The last " (" counts, so "flow (in) (l/s)" gives the name "flow (in)" and the unit "l/s". For
  // "A0 (V)" open is 2 and the unit has 6 - 2 - 3 = 1 character. Empty brackets fail the size test
  // and stay in the name.
  const std::size_t open = label.rfind(" (");
  if (open != std::string::npos && label.size() > open + 3 && label.back() == ')')
    return {label.substr(0, open), label.substr(open + 2, label.size() - open - 3)};
  return {label, ""};
}

std::string quoted(std::string_view text) {
  // Long cells are cut to 40 bytes to keep the message short.
  std::string shown(text.substr(0, 40));
  if (text.size() > 40) shown += "...";
  return "'" + shown + "'";
}

// Holds what the header settled while the rows are read. It fills the caller's table through a
// reference, so the table must outlive it.
class Reader {
 public:
  explicit Reader(FileTable& table) : table_(table) {}

  ReadResult run(std::string_view text);

 private:
  ReadResult fail(std::string why) const { return {false, line_number_, std::move(why)}; }
  bool header(std::string_view line, std::string& why);
  bool row(std::string_view line, std::string& why);
  void keep_text(std::string_view text) {
    // Offsets are kept rather than pointers, because texts may move as it grows.
    table_.text_starts.push_back(table_.texts.size());
    table_.texts += text;
    table_.texts += '\0';
  }

  FileTable& table_;
  std::size_t line_number_ = 0;
  char separator_ = ',';
  char decimal_ = '.';
  std::size_t cell_count_ = 0;
  bool has_status_ = false;
  std::vector<std::string> cells_;
};

bool Reader::header(std::string_view line, std::string& why) {
  const std::string_view first = elapsed_label;
  // The separator is not known yet, so the first label is compared as raw text. The size test
  // makes sure that a character follows it, which is then taken as the separator.
  if (line.substr(0, first.size()) != first || line.size() == first.size()) {
    why = "not a recording of orphy record: the first column is not '" + std::string(first) + "'";
    return false;
  }
  separator_ = line[first.size()];
  if (separator_ != ',' && separator_ != ';' && separator_ != '\t') {
    why = "the first column is followed by " + quoted(line.substr(first.size(), 1)) + ", not , ; or a tab";
    return false;
  }
  // The same pairing as in style_of: semicolons go with decimal commas.
  decimal_ = separator_ == ';' ? ',' : '.';
  if (!split_cells(line, separator_, cells_, why)) return false;
  if (cells_.size() < 3 || cells_[1] != time_label) {
    why = "the header wants 'elapsed (s)', 'time' and at least one channel";
    return false;
  }
  has_status_ = cells_.back() == status_label;
  // With the five cells elapsed, time, A0 (V), B2 and status, 5 - 2 - 1 leaves two channels. Three
  // cells that end in status pass the size test above but leave none.
  const std::size_t channels = cells_.size() - 2 - (has_status_ ? 1 : 0);
  if (channels == 0) {
    why = "the header names no channel";
    return false;
  }
  for (std::size_t i = 0; i < channels; ++i) table_.columns.push_back(column_from_label(cells_[2 + i]));
  // One empty list per channel, so that rows can append by index.
  table_.values.assign(channels, {});
  cell_count_ = cells_.size();
  return true;
}

bool Reader::row(std::string_view line, std::string& why) {
  if (!split_cells(line, separator_, cells_, why)) return false;
  if (cells_.size() != cell_count_) {
    why = std::to_string(cells_.size()) + " cells where the header has " + std::to_string(cell_count_);
    return false;
  }
  double elapsed = 0;
  if (const NumberRead read = read_number(cells_[0], decimal_, elapsed); read != NumberRead::ok) {
    why = "the elapsed time " + quoted(cells_[0]) + number_problem(read);
    return false;
  }
  // Equal times are accepted; only a step back is refused.
  if (!table_.elapsed.empty() && elapsed < table_.elapsed.back()) {
    why = "the elapsed time goes back (" + cells_[0] + " after a later one)";
    return false;
  }
  table_.elapsed.push_back(elapsed);
  keep_text(cells_[1]);
  // Without a status column an empty text is stored, because the lookup by 2r and 2r + 1 needs two
  // texts for each row.
  keep_text(has_status_ ? std::string_view(cells_.back()) : std::string_view());
  for (std::size_t i = 0; i < table_.columns.size(); ++i) {
    const std::string& cell = cells_[2 + i];
    double value = no_value;
    if (cell.empty()) {
      table_.values[i].push_back(value);
      continue;
    }
    if (const NumberRead read = read_number(cell, decimal_, value); read != NumberRead::ok) {
      why = "the value " + quoted(cell) + " of " + table_.columns[i].name + number_problem(read);
      return false;
    }
    table_.values[i].push_back(value);
  }
  return true;
}

ReadResult Reader::run(std::string_view text) {
  bool header_read = false;
  while (!text.empty()) {
    ++line_number_;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without LF is still read, and the text is then used up, which ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Skipped lines have been counted already, so a reported number matches the line in the file.
    if (line.empty() || line.front() == '#') continue;
    std::string why;
    if (!(header_read ? row(line, why) : header(line, why))) return fail(why);
    header_read = true;
  }
  if (!header_read) {
    // An empty text never enters the loop, and line numbers start at 1.
    line_number_ = std::max<std::size_t>(line_number_, 1);
    return fail("the file is empty");
  }
  return {true, line_number_, {}};
}

}  // namespace

ReadResult read_file_table(std::string_view text, FileTable& table) {
  table = FileTable{};
  return Reader(table).run(text);
}

}  // namespace orphy::recording
