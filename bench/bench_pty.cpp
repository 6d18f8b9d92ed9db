/*
 * Opens a pseudo-terminal pair and holds both ends until destruction, with writes and draining
 * done on the master.
 */
#include "bench/bench_pty.h"

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace orphy::bench {

BenchPty::BenchPty() {
  std::array<char, 128> name{};
  if (openpty(&master_, &slave_, name.data(), nullptr, nullptr) != 0) {
    // Makes ok() false and keeps the destructor from closing anything.
    master_ = slave_ = -1;
    return;
  }
  slave_path_ = name.data();
}

BenchPty::~BenchPty() {
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
}

bool BenchPty::send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = write(master_, bytes.data(), bytes.size());
    if (sent > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    } else if (!(sent < 0 && errno == EINTR)) {
      return false;
    }
  }
  return true;
}

void BenchPty::discard_received() {
  const int flags = fcntl(master_, F_GETFL);
  // Without this the last read would block once the buffer is empty. The old flags are restored
  // afterwards because send expects blocking writes.
  fcntl(master_, F_SETFL, flags | O_NONBLOCK);
  char buffer[256];
  while (read(master_, buffer, sizeof buffer) > 0) {
  }
  fcntl(master_, F_SETFL, flags);
}

}  // namespace orphy::bench
