/*
 * Offers a recording's rows as delimited tables and as a plot, under names built from its id. A
 * requested name is matched by taking off that base and comparing the rest with the suffixes in
 * table_kinds, which the list of names reads too, so a format added there is both listed and
 * served. Tables are passed to the store's download, while the plot is built whole in memory
 * within the request.
 */
#include "app/lab/lab_downloads.h"

#include "app/recording_download.h"
#include "app/recording_table.h"
#include "app/svg_plot.h"
#include "app/view/store_download.h"

namespace orphy::lab {
namespace {

std::string base_name(int id) { return "recording-" + std::to_string(id); }

// The function returned refers to the recording without owning it, so it must not outlive it. That
// suits send_plot, which is done with it before returning.
app::RowNotes notes_of(const LabRecording& recording) {
  return [&recording](std::uint64_t tick) { return recording.note(tick); };
}

struct Kind {
  const char* suffix;
  orphy_file_format format;
};
constexpr Kind table_kinds[] = {
    {".csv", ORPHY_FILE_CSV},
    {".tsv", ORPHY_FILE_TSV},
    {"-semicolon.csv", ORPHY_FILE_CSV_SEMICOLON},
};

// The plot is drawn from the rows as the csv file holds them, as `orphy
// plot` draws it from the file.
void send_plot(const LabRecording& recording, httplib::Response& res) {
  const auto store = recording.store();
  const auto facts = store->facts();
  const auto format = app::download_format(ORPHY_FILE_CSV, base_name(recording.id()), notes_of(recording));
  const auto writer = format.open(*facts);
  std::string text;
  writer->header(text);
  // Read once, so the number of pieces is fixed even if the recording is still adding rows.
  const std::uint64_t count = store->count();
  for (std::uint64_t from = 0; from < count; from += view::download_rows_per_piece)
    for (const app::Row& row : store->rows(from, view::download_rows_per_piece)) writer->row(text, row);
  app::RecordingTable table;
  const app::ReadResult read = app::read_recording(text, table);
  if (!read.ok) {
    res.status = 500;
    res.set_content("the plot cannot be drawn: " + read.why + "\n", "text/plain; charset=utf-8");
    return;
  }
  res.set_header("Content-Disposition", "attachment; filename=\"" + base_name(recording.id()) + ".svg\"");
  res.set_content(app::render_svg(table, base_name(recording.id())), "image/svg+xml");
}

}  // namespace

std::vector<std::string> download_names(int recording_id) {
  std::vector<std::string> names;
  for (const Kind& kind : table_kinds) names.push_back(base_name(recording_id) + kind.suffix);
  names.push_back(base_name(recording_id) + ".svg");
  return names;
}

bool serve_recording_file(const std::shared_ptr<LabRecording>& recording, std::string_view name,
                          httplib::Response& res) {
  const std::string base = base_name(recording->id());
  if (!name.starts_with(base)) return false;
  // For recording 3, "recording-3.tsv" leaves ".tsv". "recording-31.csv" passes the prefix test
  // too, but leaves "1.csv", which matches no suffix and is refused.
  const std::string_view suffix = name.substr(base.size());
  for (const Kind& kind : table_kinds) {
    if (suffix != kind.suffix) continue;
    // The download may outlive the request's hold on the recording: it keeps its own.
    auto format = std::make_shared<view::DownloadFormat>(
        app::download_format(kind.format, base, [recording](std::uint64_t tick) { return recording->note(tick); }));
    format->file_name = std::string(name);
    view::send_store_download(std::shared_ptr<const view::RowStore>(recording->store()), format, res);
    return true;
  }
  if (suffix != ".svg") return false;
  send_plot(*recording, res);
  return true;
}

}  // namespace orphy::lab
