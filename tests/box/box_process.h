// orphy-box as the tests run it: a process of its own, linked inside a
// temporary folder, with its output, transcript and state file at hand.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace orphy::box_tests {

struct Finished {
  int exit_code = -1;  // -1 when it did not end by itself in time
  std::string out;
  std::string err;
};

// Runs the box with exactly these arguments until it ends (5 s at most).
Finished run_box_to_end(const std::vector<std::string>& args);

class RunningBox {
 public:
  // Adds --link, --transcript and --state in its own folder to `options`.
  explicit RunningBox(std::vector<std::string> options = {}, bool quiet = true);
  ~RunningBox();
  RunningBox(const RunningBox&) = delete;
  RunningBox& operator=(const RunningBox&) = delete;

  bool ready() const { return ready_; }
  const std::string& why_not_ready() const { return problem_; }
  const std::string& folder() const { return folder_; }
  const std::string& link() const { return link_; }
  const std::string& slave_path() const { return slave_path_; }

  std::string transcript() const;
  std::string state() const;
  // What the box has printed so far (waits up to `seconds` for more).
  std::string output(double seconds = 0.0);

  void signal(int number);
  // Waits up to 5 s for the box to end; its exit code, or -1.
  int wait_for_end();

 private:
  std::string folder_;
  std::string link_;
  std::string slave_path_;
  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  bool ready_ = false;
  std::string problem_;
  std::string printed_;
};

std::string read_file(const std::string& path);

}  // namespace orphy::box_tests
