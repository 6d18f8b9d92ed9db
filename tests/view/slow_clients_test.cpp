// Clients that trickle their request, or only connect, cannot keep a page
// from being served: each is cut when its request's time runs out, those
// beyond the bound are turned away at once, and a client without the
// token is refused on its request line. Loopback only, a few clients,
// each sending at most a dozen bytes.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "tests/view/view_fixture.h"

namespace orphy::view {
namespace {

using testing::ViewFixture;
using testing::connect_loopback;
using testing::raw_exchange;
using testing::status_of;

constexpr int most_bytes_sent = 12;  // far fewer than any request below

struct Trickle {
  bool connected = false;
  bool cut = false;      // the server closed the connection
  int bytes_sent = 0;
  std::string answer;    // whatever the server sent before closing
};

// Sends `request` one byte a second until the server closes the connection
// or most_bytes_sent have gone.
Trickle trickle(int port, std::string request) {
  Trickle result;
  const int fd = connect_loopback(port);
  if (fd < 0) return result;
  result.connected = true;
  for (int i = 0; i < most_bytes_sent && !result.cut; ++i) {
    if (send(fd, &request[static_cast<std::size_t>(i)], 1, MSG_NOSIGNAL) != 1) {
      result.cut = true;
      break;
    }
    ++result.bytes_sent;
    const auto second_later = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (auto now = std::chrono::steady_clock::now(); now < second_later; now = std::chrono::steady_clock::now()) {
      pollfd p{fd, POLLIN, 0};
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(second_later - now);
      if (poll(&p, 1, static_cast<int>(wait.count())) <= 0) continue;
      char buffer[512];
      const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0) {
        result.cut = true;
        break;
      }
      result.answer.append(buffer, static_cast<std::size_t>(got));
    }
  }
  close(fd);
  return result;
}

TEST(SlowClients, AreCutAndAPageIsStillServed) {
  ViewFixture fixture(ListenAddress{"0.0.0.0", 0});
  fixture.append(0, 10);
  const std::string with_token = "GET " + fixture.path("rows?from=0") + " HTTP/1.1\r\nHost: h\r\n\r\n";
  const std::string without = "GET /rows?from=0 HTTP/1.1\r\nHost: h\r\n\r\n";
  std::vector<std::future<Trickle>> slow;
  for (int i = 0; i < server_threads * 2; ++i)
    slow.push_back(std::async(std::launch::async, trickle, fixture.view.port(), i % 2 ? with_token : without));
  // Time for them to take every thread.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  auto client = fixture.client();
  client.set_read_timeout(15);
  const auto res = client.Get(fixture.path("rows?from=0"));
  ASSERT_TRUE(res) << httplib::to_string(res.error());
  EXPECT_EQ(res->status, 200);
  EXPECT_NE(res->body.find("\"next\":10"), std::string::npos);

  for (auto& future : slow) {
    const Trickle t = future.get();
    ASSERT_TRUE(t.connected);
    EXPECT_TRUE(t.cut) << "still open after " << t.bytes_sent << " bytes";
    EXPECT_LT(t.bytes_sent, most_bytes_sent);
    // A request that never arrived whole is never answered as if it had.
    EXPECT_EQ(t.answer.find("200 OK"), std::string::npos) << t.answer;
  }
}

// The request line is enough to refuse: the client gets 403 while its
// headers are still to come.
TEST(SlowClients, AWrongTokenIsRefusedBeforeTheHeaders) {
  ViewFixture fixture(ListenAddress{"0.0.0.0", 0});
  std::string wrong = fixture.view.token();
  wrong.back() = wrong.back() == '0' ? '1' : '0';
  const struct {
    std::string line;
    int status;
  } cases[] = {
      {"GET /" + wrong + "/meta HTTP/1.1\r\n", 403},
      {"GET /meta HTTP/1.1\r\n", 403},
      {"GET /" + fixture.view.token() + "/meta HTTP/1.1\r\n", 400},  // right: its headers never come
  };
  for (const auto& c : cases) {
    const std::string answer = raw_exchange(fixture.view.port(), c.line);
    EXPECT_EQ(status_of(answer), c.status) << c.line << answer;
  }
}

TEST(SlowClients, ConnectionsBeyondTheBoundAreTurnedAwayAtOnce) {
  ViewFixture fixture;
  std::vector<int> idle;
  for (std::size_t i = 0; i < open_connections_limit + 4; ++i) {
    const int fd = connect_loopback(fixture.view.port());
    ASSERT_GE(fd, 0);
    idle.push_back(fd);
  }
  for (std::size_t i = open_connections_limit; i < idle.size(); ++i) {
    std::string answer;
    char buffer[512];
    for (ssize_t got; (got = recv(idle[i], buffer, sizeof buffer, 0)) > 0;)
      answer.append(buffer, static_cast<std::size_t>(got));
    EXPECT_EQ(status_of(answer), 503) << "connection " << i << ": " << answer;
  }
  for (const int fd : idle) close(fd);

  // The places come back as the workers see those connections close; a page
  // that met 503 asks again, and must then be served.
  auto client = fixture.client();
  client.set_read_timeout(15);
  int status = 0;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  do {
    const auto res = client.Get("/meta");
    ASSERT_TRUE(res);
    status = res->status;
    if (status == 503) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (status == 503 && std::chrono::steady_clock::now() < give_up);
  EXPECT_EQ(status, 200);
}

}  // namespace
}  // namespace orphy::view
