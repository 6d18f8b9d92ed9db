// One orphy-box for one case: started with its options, linked where the
// program under test opens its port, stopped (links removed) at the end.
// Its transcript and state files live in a folder of their own.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace orphy::e2e {

class SimulatedBox {
 public:
  // Starts orphy-box linked at `link` and waits (with a time limit) for its
  // ready line. `options` are extra command-line options of the box.
  SimulatedBox(std::string link, std::vector<std::string> options);
  ~SimulatedBox();
  SimulatedBox(const SimulatedBox&) = delete;
  SimulatedBox& operator=(const SimulatedBox&) = delete;

  bool ready() const { return ready_; }
  const std::string& problem() const { return problem_; }  // why it is not ready

  // Every byte the box has received so far. Pushes a marker through the line
  // first and waits for it, so all that a finished program wrote is in.
  std::string received();
  // The box's state file ("level=..." and "bits=..." lines), empty before any
  // set command.
  std::string state() const;
  // Folder of the box's files, for messages.
  const std::string& folder() const { return folder_; }

 private:
  void stop();

  std::string link_;
  std::string folder_;
  std::string transcript_path_;
  std::string state_path_;
  pid_t pid_ = -1;
  int out_fd_ = -1;
  bool ready_ = false;
  std::string problem_;
  std::string log_;
};

// Files read back for checks.
std::string read_file(const std::string& path);

}  // namespace orphy::e2e
