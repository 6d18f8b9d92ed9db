// A pseudo-terminal for the port to open by its slave's path, with the
// master playing the box.
#pragma once

#include <termios.h>

#include <string>

namespace orphy::testing {

class PtyPair {
 public:
  PtyPair();   // ok() tells whether it worked
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool ok() const { return master_ >= 0; }
  const std::string& slave_path() const { return slave_path_; }

  // The slave's settings as seen through the test's own slave descriptor.
  termios line() const;
  void set_line(const termios& t);

  void master_send(const std::string& bytes);
  // What has reached the master, waiting up to `seconds` for the first byte.
  std::string master_receive(double seconds = 1.0);

  // The far end goes away: the master and the test's slave are closed.
  void hang_up();

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slave_path_;
};

// CPU time this process has used, user and system, in seconds.
double process_cpu_seconds();

}  // namespace orphy::testing
