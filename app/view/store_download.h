// A recording's rows as a file to download, written piece by piece so that
// one request never builds the whole file in memory.
#pragma once

#include <httplib.h>

#include <memory>

#include "app/view/download_format.h"
#include "app/view/row_store.h"

namespace orphy::view {

// Rows the download writes per piece it hands to the server.
inline constexpr std::size_t download_rows_per_piece = 1000;

// The rows stored so far, in `format`, as an attachment named as the format
// says. Both are kept alive for as long as the server writes. 503 before
// the recording has begun.
void send_store_download(std::shared_ptr<const RowStore> store, std::shared_ptr<const DownloadFormat> format,
                         httplib::Response& res);

}  // namespace orphy::view
