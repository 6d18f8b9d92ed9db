/*
 * Makes a pseudo-terminal pair and plays its far end for the tests. The constructor opens both
 * ends; after that bytes move through the master and line settings through the slave. hang_up()
 * closes both ends and runs again from the destructor.
 */
#include "tests/unit/serial/pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace orphy::testing {

PtyPair::PtyPair() {
  std::array<char, 128> name{};
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, name.data(), nullptr, nullptr) != 0) return;
  // master_receive() reads until nothing is left; without O_NONBLOCK its last read would block
  // instead of failing with EAGAIN.
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  master_ = master;
  slave_ = slave;
  slave_path_ = name.data();
}

PtyPair::~PtyPair() { hang_up(); }

termios PtyPair::line() const {
  termios t{};
  tcgetattr(slave_, &t);
  return t;
}

void PtyPair::set_line(const termios& t) { tcsetattr(slave_, TCSANOW, &t); }

void PtyPair::master_send(const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // One write may take only part of the bytes, so sent marks where the next starts.
    const ssize_t n = write(master_, bytes.data() + sent, bytes.size() - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
      return;
    } else {
      pollfd writable{master_, POLLOUT, 0};
      poll(&writable, 1, 100);
    }
  }
}

std::string PtyPair::master_receive(double seconds) {
  std::string got;
  pollfd readable{master_, POLLIN, 0};
  if (poll(&readable, 1, static_cast<int>(seconds * 1000)) <= 0) return got;
  // The pseudo-terminal hands data over in bursts; take until it pauses.
  do {
    std::array<char, 4096> buffer;
    for (ssize_t n; (n = read(master_, buffer.data(), buffer.size())) > 0;)
      got.append(buffer.data(), static_cast<std::size_t>(n));
  } while (poll(&readable, 1, 20) > 0 && (readable.revents & POLLIN));
  return got;
}

void PtyPair::hang_up() {
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
  // With both at -1 a second call closes nothing, so a descriptor number the system has reused
  // stays open.
  slave_ = master_ = -1;
}

double process_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace orphy::testing
