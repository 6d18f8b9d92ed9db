// `orphy record`: a recording streamed to its sinks.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/row_sink.h"
#include "app/run_setup_options.h"

namespace orphy::app {

struct RecordRequest {
  std::string port;
  std::vector<std::string> channels;
  bool raw = false;
  std::string every;                  // as typed: "0.5", "500ms"
  std::optional<unsigned long> samples;
  std::optional<std::string> duration; // as typed: "10m"
  bool continuous = false;            // until SIGINT or SIGTERM
  std::string output;                 // "" or "-": standard output
  bool overwrite = false;             // an output file that holds bytes may be replaced
  orphy_file_format format = ORPHY_FILE_CSV;
  std::string plot;                   // "" for none
  RunSetupRequest run_setup;          // --setup, --calibrate, --trigger, --at, --keep-volts
  // Sinks beside the file and the messages (the live view adds its own).
  std::vector<std::unique_ptr<RowSink>> extra_sinks;
};

int run_record(RecordRequest& request);

}  // namespace orphy::app
