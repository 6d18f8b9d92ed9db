// The C entry points of the recording files: formats, the writer, the
// wall-time and number cells, the reader.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "lib/last_error.h"
#include "lib/recording/file_cells.h"
#include "lib/recording/file_lines.h"
#include "lib/recording/file_table.h"
#include "lib/recording/wall_time_text.h"
#include "lib/sessions/session_call.h"
#include "orphy/orphy.h"

using orphy::lib::failure;
using orphy::lib::guarded;
namespace recording = orphy::recording;

// Turns recording rows into lines of text, and the text of a whole file back into columns. A
// writer formats its header, rows and status texts one at a time into a single string it owns,
// while a table is parsed in one go and then only read. Both hand out pointers into their own
// storage, so the handle has to outlive whatever the caller still reads. The wall-time and number
// cells need no handle and are copied into a buffer of the caller's. Arguments are checked before
// a result is given, and a refusal comes back as a status with a message.
struct orphy_file_writer {
  recording::FileLines lines;
  // Backs the text given out by the header, row and status calls. The next of them on the same
  // writer changes or reallocates it, so a caller must write out or copy a row's line before
  // asking for that row's status.
  std::string line;
};

// Filled once by orphy_file_read; the accessors take it const, so the pointers they give stay good
// until orphy_file_table_free.
struct orphy_file_table {
  recording::FileTable table;
};

namespace {

// The format as the caller passed it: a C caller may pass any int, and
// loading one outside the enumeration as the enum type is undefined.
orphy_status take_format(const orphy_file_format& given, orphy_file_format& format) {
  // The copy below reads sizeof(int) bytes from the enum. Where a compiler gives enums a smaller
  // type it would read past the argument, so the build stops here instead.
  static_assert(sizeof given == sizeof(int));
  int number = 0;
  std::memcpy(&number, &given, sizeof number);
  if (number != ORPHY_FILE_CSV && number != ORPHY_FILE_TSV && number != ORPHY_FILE_CSV_SEMICOLON)
    return failure(ORPHY_ERR_ARGUMENT, "unknown file format " + std::to_string(number) +
                                           ": ORPHY_FILE_CSV, ORPHY_FILE_TSV or ORPHY_FILE_CSV_SEMICOLON");
  // Defined behaviour only because the number has just been found to be one of the three
  // enumerators; a new format must be added to that test too.
  format = static_cast<orphy_file_format>(number);
  return ORPHY_OK;
}

// The caller's row as this version knows it: fields beyond row_size are 0.
orphy_status take_row(const orphy_file_row* row, std::size_t row_size, orphy_file_row& taken) {
  if (row == nullptr) return failure(ORPHY_ERR_ARGUMENT, "row is NULL");
  if (row_size < ORPHY_FILE_ROW_MIN_SIZE)
    return failure(ORPHY_ERR_ARGUMENT, "row_size " + std::to_string(row_size) + " is below ORPHY_FILE_ROW_MIN_SIZE");
  taken = orphy_file_row{};
  // Copies the shorter of the two sizes. If the struct here had 64 bytes, a caller passing 48
  // would leave the last 16 at the zeros set above, and one passing 80 would have its last 16
  // ignored without an error.
  std::memcpy(&taken, row, row_size < sizeof taken ? row_size : sizeof taken);
  return ORPHY_OK;
}

// Gives a pointer into `text` itself, so pass only a string that outlives the call, never a local
// one. The length leaves out the closing NUL and may be declined with NULL.
orphy_status give_text(const std::string& text, const char** out, std::size_t* length) {
  *out = text.c_str();
  if (length != nullptr) *length = text.size();
  return ORPHY_OK;
}

// All or nothing: a buffer that is too small is left untouched and the message names the size
// needed. `size` counts the closing NUL, so "1.5" needs 4 bytes and a size of 3 is refused.
// Callers check `out` for NULL first.
orphy_status copy_out(const std::string& text, char* out, std::size_t size) {
  if (text.size() + 1 > size)
    return failure(ORPHY_ERR_TOO_SMALL, "the text takes " + std::to_string(text.size() + 1) + " bytes, not " +
                                            std::to_string(size));
  std::memcpy(out, text.c_str(), text.size() + 1);
  return ORPHY_OK;
}

// Guards both `columns` and `values`, which are indexed with the same number although only the
// size of `columns` is tested. The reader must therefore fill the two with one entry per column.
orphy_status check_column(const orphy_file_table* table, std::size_t column) {
  if (table == nullptr) return failure(ORPHY_ERR_ARGUMENT, "table is NULL");
  if (column >= table->table.columns.size())
    return failure(ORPHY_ERR_ARGUMENT, "no column " + std::to_string(column) + ": the table has " +
                                           std::to_string(table->table.columns.size()));
  return ORPHY_OK;
}

}  // namespace

extern "C" {

ORPHY_API orphy_status orphy_parse_file_format(const char* name, orphy_file_format* format) {
  return guarded([&] {
    if (name == nullptr || format == nullptr) return failure(ORPHY_ERR_ARGUMENT, "name or format is NULL");
    if (!recording::parse_table_format(name, *format))
      return failure(ORPHY_ERR_ARGUMENT, std::string("unknown file format '") + name + "': csv, tsv or csv-semicolon");
    return ORPHY_OK;
  });
}

ORPHY_API orphy_status orphy_file_format_name(orphy_file_format given, const char** name) {
  return guarded([&] {
    if (name == nullptr) return failure(ORPHY_ERR_ARGUMENT, "name is NULL");
    orphy_file_format format{};
    if (const orphy_status status = take_format(given, format); status != ORPHY_OK) return status;
    *name = recording::format_name(format);
    return ORPHY_OK;
  });
}

ORPHY_API orphy_status orphy_file_writer_new(orphy_file_format given, const orphy_file_column* columns,
                                             size_t column_count, double interval_seconds,
                                             orphy_file_writer** writer) {
  return guarded([&] {
    if (writer == nullptr) return failure(ORPHY_ERR_ARGUMENT, "writer is NULL");
    orphy_file_format format{};
    if (const orphy_status status = take_format(given, format); status != ORPHY_OK) return status;
    if (columns == nullptr || column_count == 0) return failure(ORPHY_ERR_ARGUMENT, "a file needs at least one column");
    // Phrased as the negation of what is allowed, so that NaN, for which every comparison is
    // false, is refused along with infinity, 0 and negative intervals.
    if (!(std::isfinite(interval_seconds) && interval_seconds > 0))
      return failure(ORPHY_ERR_ARGUMENT, "the interval must be a number of seconds above 0");
    std::vector<recording::FileColumn> taken;
    taken.reserve(column_count);
    for (std::size_t i = 0; i < column_count; ++i) {
      if (columns[i].name == nullptr || columns[i].name[0] == '\0')
        return failure(ORPHY_ERR_ARGUMENT, "column " + std::to_string(i) + " has no name");
      // A missing unit is allowed and becomes an empty one, unlike a name, which must hold at
      // least one character.
      taken.push_back({columns[i].name, columns[i].unit == nullptr ? "" : columns[i].unit});
    }
    *writer = new orphy_file_writer{recording::FileLines(format, std::move(taken), interval_seconds), {}};
    return ORPHY_OK;
  });
}

ORPHY_API void orphy_file_writer_free(orphy_file_writer* writer) {
  guarded([&] {
    // Deleting NULL does nothing, so a caller may free a writer that was never made. The last line
    // it gave out goes with it.
    delete writer;
    return ORPHY_OK;
  });
}

ORPHY_API orphy_status orphy_file_writer_header(orphy_file_writer* writer, const char** line, size_t* length) {
  return guarded([&] {
    if (writer == nullptr || line == nullptr) return failure(ORPHY_ERR_ARGUMENT, "writer or line is NULL");
    writer->lines.header(writer->line);
    return give_text(writer->line, line, length);
  });
}

ORPHY_API orphy_status orphy_file_writer_row(orphy_file_writer* writer, const orphy_file_row* row, size_t row_size,
                                             const char** line, size_t* length) {
  return guarded([&] {
    if (writer == nullptr || line == nullptr) return failure(ORPHY_ERR_ARGUMENT, "writer or line is NULL");
    orphy_file_row taken;
    if (const orphy_status status = take_row(row, row_size, taken); status != ORPHY_OK) return status;
    if (taken.values == nullptr) return failure(ORPHY_ERR_ARGUMENT, "the row's values are NULL");
    // A false result is reported as a wall time out of range, whatever caused it; if row() gains
    // another reason to refuse, it needs its own message here. `line` and `length` are not set
    // then.
    if (!writer->lines.row(writer->line, taken))
      return failure(ORPHY_ERR_ARGUMENT, "the wall time is outside years 1970 .. 9999");
    return give_text(writer->line, line, length);
  });
}

ORPHY_API orphy_status orphy_file_writer_status(orphy_file_writer* writer, const orphy_file_row* row,
                                                size_t row_size, const char** text, size_t* length) {
  return guarded([&] {
    if (writer == nullptr || text == nullptr) return failure(ORPHY_ERR_ARGUMENT, "writer or text is NULL");
    orphy_file_row taken;
    if (const orphy_status status = take_row(row, row_size, taken); status != ORPHY_OK) return status;
    // append_status adds to what is there, so without the clear the status would follow the text
    // of the call before. The row's values are not needed here and not checked.
    writer->line.clear();
    writer->lines.append_status(writer->line, taken);
    return give_text(writer->line, text, length);
  });
}

ORPHY_API orphy_status orphy_format_wall_time(double wall_seconds, char* text, size_t size) {
  return guarded([&] {
    if (text == nullptr) return failure(ORPHY_ERR_ARGUMENT, "text is NULL");
    // Formatted in a local string first, so a refused time or a short buffer leaves the caller's
    // text as it was.
    std::string formatted;
    if (!recording::append_iso_time(formatted, wall_seconds))
      return failure(ORPHY_ERR_ARGUMENT, "the wall time is outside years 1970 .. 9999");
    return copy_out(formatted, text, size);
  });
}

ORPHY_API orphy_status orphy_format_file_number(orphy_file_format given, double value, int keep_decimal,
                                                char* text, size_t size) {
  return guarded([&] {
    if (text == nullptr) return failure(ORPHY_ERR_ARGUMENT, "text is NULL");
    orphy_file_format format{};
    if (const orphy_status status = take_format(given, format); status != ORPHY_OK) return status;
    // NaN and infinity are refused rather than written as a cell; a caller with a missing value
    // has to deal with it before calling.
    if (!std::isfinite(value)) return failure(ORPHY_ERR_ARGUMENT, "the value is not a finite number");
    std::string formatted;
    recording::append_number(formatted, value, recording::style_of(format), keep_decimal != 0);
    return copy_out(formatted, text, size);
  });
}

ORPHY_API orphy_status orphy_file_read(const char* text, size_t length, orphy_file_table** table, size_t* line) {
  return guarded([&] {
    // Cleared before the argument checks, so a refused call leaves 0 and not a line number from an
    // earlier read.
    if (line != nullptr) *line = 0;
    // NULL text is accepted with length 0 and read as an empty text; NULL with any other length is
    // refused.
    if (table == nullptr || (text == nullptr && length > 0)) return failure(ORPHY_ERR_ARGUMENT, "text or table is NULL");
    // Held by a unique_ptr so that a half-filled table is freed when the parse fails or throws.
    // Only a full success releases it to the caller, who then owns it.
    auto read = std::make_unique<orphy_file_table>();
    const recording::ReadResult result =
        recording::read_file_table(std::string_view(text == nullptr ? "" : text, length), read->table);
    // Set before the result is tested, because a caller wants the line number most when the parse
    // has failed.
    if (line != nullptr) *line = result.line;
    if (!result.ok) return failure(ORPHY_ERR_ARGUMENT, result.why);
    *table = read.release();
    return ORPHY_OK;
  });
}

ORPHY_API void orphy_file_table_free(orphy_file_table* table) {
  guarded([&] {
    delete table;
    return ORPHY_OK;
  });
}

ORPHY_API orphy_status orphy_file_table_size(const orphy_file_table* table, size_t* columns, size_t* rows) {
  return guarded([&] {
    if (table == nullptr) return failure(ORPHY_ERR_ARGUMENT, "table is NULL");
    if (columns != nullptr) *columns = table->table.columns.size();
    // The rows are counted by their elapsed times, as in orphy_file_table_row_texts, so `elapsed`
    // must have one entry per row.
    if (rows != nullptr) *rows = table->table.elapsed.size();
    return ORPHY_OK;
  });
}

ORPHY_API orphy_status orphy_file_table_column(const orphy_file_table* table, size_t column, orphy_file_column* out) {
  return guarded([&] {
    if (const orphy_status status = check_column(table, column); status != ORPHY_OK) return status;
    if (out == nullptr) return failure(ORPHY_ERR_ARGUMENT, "out is NULL");
    // Both texts point into the table's own strings; the caller neither frees them nor uses them
    // after the table is freed.
    out->name = table->table.columns[column].name.c_str();
    out->unit = table->table.columns[column].unit.c_str();
    return ORPHY_OK;
  });
}

ORPHY_API orphy_status orphy_file_table_elapsed(const orphy_file_table* table, const double** elapsed) {
  return guarded([&] {
    // A table without rows is no error here, but the pointer it gives may then be NULL and must
    // not be read; orphy_file_table_size tells the count.
    if (table == nullptr || elapsed == nullptr) return failure(ORPHY_ERR_ARGUMENT, "table or elapsed is NULL");
    *elapsed = table->table.elapsed.data();
    return ORPHY_OK;
  });
}

ORPHY_API orphy_status orphy_file_table_values(const orphy_file_table* table, size_t column, const double** values) {
  return guarded([&] {
    if (const orphy_status status = check_column(table, column); status != ORPHY_OK) return status;
    if (values == nullptr) return failure(ORPHY_ERR_ARGUMENT, "values is NULL");
    *values = table->table.values[column].data();
    return ORPHY_OK;
  });
}

ORPHY_API orphy_status orphy_file_table_row_texts(const orphy_file_table* table, size_t row, const char** time,
                                                  const char** status) {
  return guarded([&] {
    if (table == nullptr) return failure(ORPHY_ERR_ARGUMENT, "table is NULL");
    const std::size_t rows = table->table.elapsed.size();
    // Also bounds the lookups below: with row < rows, 2 * row + 1 stays under 2 * rows, so
    // `text_starts` must hold two entries for each row.
    if (row >= rows)
      return failure(ORPHY_ERR_ARGUMENT, "no row " + std::to_string(row) + ": the table has " + std::to_string(rows));
    const recording::FileTable& read = table->table;
    // All cell texts lie in one string, and `text_starts` holds their offsets, time then status
    // for each row. Row 3 has its time at entry 6 and its status at entry 7. Each text must end in
    // a NUL inside `texts`, since no length is given out.
    if (time != nullptr) *time = read.texts.c_str() + read.text_starts[2 * row];
    if (status != nullptr) *status = read.texts.c_str() + read.text_starts[2 * row + 1];
    return ORPHY_OK;
  });
}

}  // extern "C"
