// A pseudo-terminal pair for in-process benchmarks: the driver's port opens
// the slave by its path, the benchmark plays the box on the master.
#pragma once

#include <string>
#include <string_view>

namespace orphy::bench {

class BenchPty {
 public:
  BenchPty();  // ok() tells whether it worked
  ~BenchPty();
  BenchPty(const BenchPty&) = delete;
  BenchPty& operator=(const BenchPty&) = delete;

  bool ok() const { return master_ >= 0; }
  const std::string& slave_path() const { return slave_path_; }

  // Writes every byte to the master (blocking); false if the line refused.
  bool send(std::string_view bytes);
  // Discards whatever the driver has written.
  void discard_received();

 private:
  int master_ = -1;
  int slave_ = -1;  // kept open so the master never sees a hang-up
  std::string slave_path_;
};

}  // namespace orphy::bench
