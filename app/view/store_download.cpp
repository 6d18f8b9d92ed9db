/*
 * Streams the stored rows to the client while the recording may still be running. A cursor shared
 * with the content provider remembers the place between calls; each call formats one piece and
 * hands it to the sink until the end is reached.
 */
#include "app/view/store_download.h"

namespace orphy::view {

void send_store_download(std::shared_ptr<const RowStore> store, std::shared_ptr<const DownloadFormat> format,
                         httplib::Response& res) {
  const auto facts = store->facts();
  if (!facts) {
    res.status = 503;
    res.set_content("the recording has not started yet\n", "text/plain; charset=utf-8");
    return;
  }
  struct Cursor {
    std::unique_ptr<DownloadWriter> writer;
    bool header_sent = false;
    std::uint64_t next = 0;
    std::uint64_t end = 0;
  };
  auto cursor = std::make_shared<Cursor>();
  cursor->writer = format->open(*facts);
  // Fixed at the start: rows appended later are left out, so the download ends even while the
  // recording goes on.
  cursor->end = store->count();
  res.set_header("Content-Disposition", "attachment; filename=\"" + format->file_name + "\"");
  res.set_chunked_content_provider(format->content_type, [store, format, cursor](std::size_t, httplib::DataSink& sink) {
    std::string piece;
    if (!cursor->header_sent) {
      cursor->writer->header(piece);
      cursor->header_sent = true;
    }
    // With 2500 rows the pieces hold 1000, 1000 and 500; with none, the first call sends the
    // header alone and finishes.
    const auto limit = std::min<std::uint64_t>(download_rows_per_piece, cursor->end - cursor->next);
    for (const app::Row& row : store->rows(cursor->next, limit)) cursor->writer->row(piece, row);
    cursor->next += limit;
    // False makes the server give up the transfer, as the client can no longer be written to.
    if (!piece.empty() && !sink.write(piece.data(), piece.size())) return false;
    if (cursor->next >= cursor->end) sink.done();
    return true;
  });
}

}  // namespace orphy::view
