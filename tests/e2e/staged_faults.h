// Faults around a run that the harness alone does not stage: standard output
// closed, left without a reader or on a terminal that has hung up, and the
// port held by another process.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/e2e/driver_run.h"

namespace orphy::e2e {

enum class BrokenOutput {
  closed,            // no standard output at all
  reader_gone,       // a pipe whose reader has already closed it
  hung_up_terminal,  // a terminal whose other side has gone
};

// Runs sondrel_orphy<port> as run_driver does (point locale), with standard
// output broken as `how`; `out` stays empty.
ChildResult run_with_broken_output(Platform platform, int port, BrokenOutput how,
                                   const std::vector<std::string>& args);

// Another process holding the port at `path` the way a program that owns it
// does (open, flock, TIOCEXCL), until destroyed.
class PortHolder {
 public:
  explicit PortHolder(const std::string& path);
  ~PortHolder();
  PortHolder(const PortHolder&) = delete;
  PortHolder& operator=(const PortHolder&) = delete;

  bool holding() const { return holding_; }
  const std::string& problem() const { return problem_; }

 private:
  pid_t pid_ = -1;
  int release_fd_ = -1;
  bool holding_ = false;
  std::string problem_;
};

}  // namespace orphy::e2e
