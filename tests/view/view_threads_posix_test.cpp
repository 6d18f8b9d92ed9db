// The server's threads as Linux shows them, and clients that hold raw
// connections open.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/view/server_threads.h"
#include "tests/view/view_fixture.h"

namespace orphy::view {
namespace {

using testing::ViewFixture;

// Clients that connect and never finish their request hold the server's
// threads only for its time limit, and the recording appends all along.
TEST(ViewAccess, StuckClientsNeitherStopTheRecordingNorTheServer) {
  ViewFixture fixture;
  std::vector<int> stuck;
  for (int i = 0; i < server_threads * 2; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(fixture.view.port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const char partial[] = "GET /rows?from=0 HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    ASSERT_GT(write(fd, partial, sizeof partial - 1), 0);
    stuck.push_back(fd);
  }
  fixture.append(0, 20000);
  EXPECT_EQ(fixture.view.store().count(), 20000u);

  auto client = fixture.client();
  client.set_read_timeout(request_seconds_limit * 4 + 5);
  const auto res = client.Get("/rows?from=19999");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_NE(res->body.find("\"next\":20000"), std::string::npos);
  for (const int fd : stuck) close(fd);
}

struct ThreadFacts {
  int nice = 0;
  unsigned long long blocked_signals = 0;  // bit n - 1 for signal n
};

// The nice value and blocked signals of each thread of this process.
std::vector<ThreadFacts> thread_facts() {
  std::vector<ThreadFacts> threads;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    ThreadFacts facts;
    std::ifstream stat(task.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 19 && fields >> field; ++i) {
      if (i == 19) facts.nice = std::stoi(field);
    }
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("SigBlk:")) facts.blocked_signals = std::stoull(line.substr(7), nullptr, 16);
    }
    threads.push_back(facts);
  }
  return threads;
}

// Pages never take the processor from a sample, and a signal meant to end
// the recording never lands in a server thread.
TEST(ViewAccess, ServerThreadsGiveWayToTheRecording) {
  const int own = getpriority(PRIO_PROCESS, 0);
  ViewFixture fixture;
  ASSERT_TRUE(fixture.client().Get("/meta"));
  int lowered = 0;
  for (const ThreadFacts& thread : thread_facts()) {
    if (thread.nice != std::min(own + server_niceness, 19)) continue;
    ++lowered;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
      EXPECT_TRUE(thread.blocked_signals & (1ull << (signal - 1))) << "signal " << signal;
  }
  EXPECT_EQ(lowered, server_threads + 1) << "the workers and the listener";
  EXPECT_EQ(getpriority(PRIO_PROCESS, 0), own) << "the calling thread keeps its priority";
  sigset_t mine;
  pthread_sigmask(SIG_SETMASK, nullptr, &mine);
  EXPECT_FALSE(sigismember(&mine, SIGINT)) << "the calling thread keeps its signals";
}

}  // namespace
}  // namespace orphy::view
